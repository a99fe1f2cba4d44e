// The operating system's version, as the library's version tests read it.
#ifndef VXBASE_PLATFORM_SYSTEM_INFO_H
#define VXBASE_PLATFORM_SYSTEM_INFO_H

#include "platform/status.h"

namespace vx::platform {

struct SystemVersion {
  bool nt_family;  // true for Windows NT and later, and for every non-Windows system
  unsigned major;
  unsigned minor;
};

// Non-Windows systems answer as the NT family with the kernel's release
// numbers (uname), so version tests written for "Windows 2000 or later"
// take their modern path.
Status GetSystemVersion(SystemVersion* version);

}  // namespace vx::platform

#endif
