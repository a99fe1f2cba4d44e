// GUIDs on Windows come from UuidCreate, which makes random (version 4) GUIDs.
#include "platform/uuid.h"

#include <windows.h>
#include <rpc.h>

#include <cerrno>

namespace vx::platform {

Status CreateRandomGuid(GUID* guid) {
  UUID u;
  RPC_STATUS rc = ::UuidCreate(&u);
  // RPC_S_UUID_LOCAL_ONLY is a time-based GUID: not what callers were promised.
  if (rc != RPC_S_OK) return Status::Error("UuidCreate", EIO);
  *guid = u;
  return Status::Ok();
}

}  // namespace vx::platform
