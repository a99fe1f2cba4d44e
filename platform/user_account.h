// The user the process runs as: home folder, login name and full name, as the
// account database knows them. These stand in for what a Windows system keeps
// in its registry (the registered owner) and shell folders.
#ifndef VXBASE_PLATFORM_USER_ACCOUNT_H
#define VXBASE_PLATFORM_USER_ACCOUNT_H

#include <string>

#include "platform/status.h"

namespace vx::platform {

// The login name of the process's real user. Fails when the account database
// has no entry for it.
Status UserLoginName(std::string* name);

// The user's full name: the first comma-separated field of the account's
// comment (GECOS) field, with a '&' in it replaced by the login name with
// its first letter in upper case, as finger(1) reads it. Empty when the
// account has none.
Status UserFullName(std::string* name);

// The user's home folder: $HOME when it is an absolute path, else the
// account's home folder. Never ends in '/' (except "/" itself).
Status UserHomeFolder(std::string* path);

}  // namespace vx::platform

#endif
