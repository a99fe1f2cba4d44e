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

// Non-Windows systems answer as the NT family, version 10.0: what version
// tests written for "Windows 2000 or later" stand for is always present.
Status GetSystemVersion(SystemVersion* version);

}  // namespace vx::platform

#endif
