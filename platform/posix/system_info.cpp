#include "platform/system_info.h"

#include <sys/utsname.h>

#include <cstdio>

namespace vx::platform {

Status GetSystemVersion(SystemVersion* version) {
  struct utsname name;
  if (uname(&name) != 0) return Status::FromErrno("uname");
  unsigned major = 0, minor = 0;
  if (std::sscanf(name.release, "%u.%u", &major, &minor) < 1) return Status::Error("uname", 0);
  *version = SystemVersion{true, major, minor};
  return Status::Ok();
}

}  // namespace vx::platform
