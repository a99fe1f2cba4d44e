// POSIX GUIDs: 16 bytes from getrandom(2), which blocks only until the
// kernel's random pool is first initialised at boot, then the version and
// variant bits. No MAC address or time goes in, unlike version 1 GUIDs, so
// there is no "unique only on this machine" status.
#include "platform/uuid.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace vx::platform {

Status CreateRandomGuid(GUID* guid) {
  if (guid == nullptr) return Status::Error("getrandom", EINVAL);
  std::uint8_t bytes[16];
  std::size_t done = 0;
  while (done < sizeof bytes) {
    ssize_t n = getrandom(bytes + done, sizeof bytes - done, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Status::FromErrno("getrandom");
    }
    done += static_cast<std::size_t>(n);
  }
  GUID result;
  std::memcpy(&result.Data1, bytes, 4);
  std::memcpy(&result.Data2, bytes + 4, 2);
  std::memcpy(&result.Data3, bytes + 6, 2);
  std::memcpy(result.Data4, bytes + 8, 8);
  result.Data3 = static_cast<std::uint16_t>((result.Data3 & 0x0FFF) | 0x4000);
  result.Data4[0] = static_cast<std::uint8_t>((result.Data4[0] & 0x3F) | 0x80);
  *guid = result;
  return Status::Ok();
}

}  // namespace vx::platform
