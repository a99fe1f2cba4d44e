// Version answers on POSIX systems: there is no Windows version to report.
// Every system this library runs on offers what "Windows 2000 or later"
// stands for in version tests (threads' code pages, Unicode conversion), so
// it answers as the NT family, version 10.0.
#include "platform/system_info.h"

namespace vx::platform {

Status GetSystemVersion(SystemVersion* version) {
  *version = SystemVersion{true, 10, 0};
  return Status::Ok();
}

}  // namespace vx::platform
