// Access lists that close an object (a mutex, a key file, the runtime
// folder) to everybody but the current user.
#ifndef VXBASE_PLATFORM_WIN32_USER_SECURITY_INTERNAL_H
#define VXBASE_PLATFORM_WIN32_USER_SECURITY_INTERNAL_H

#include <windows.h>
#include <accctrl.h>

#include <string>

#include "platform/status.h"

namespace vx::platform::detail {

// The current user's SID as text ("S-1-5-21-..."); false when the process
// token cannot be read.
bool CurrentUserSidText(std::string* sid);

// A protected descriptor with one entry: full access for the current user
// ("D:P(A;;GA;;;<SID>)"), also naming the user as the owner. Freed with
// LocalFree.
bool UserOnlyDescriptor(PSECURITY_DESCRIPTOR* sd);

// Whether the object behind `handle` (opened with READ_CONTROL) is owned by
// the current user and its access list grants nothing to anybody else but
// the system account and the administrators, who can take any file anyway.
// EACCES when it is open to others.
Status CheckUserOnly(HANDLE handle, SE_OBJECT_TYPE type);

}  // namespace vx::platform::detail

#endif
