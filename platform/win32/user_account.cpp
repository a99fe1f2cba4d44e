// The user on Windows: GetUserNameA for the login name, the registered owner
// that Windows keeps in its registry for the full name, and the profile
// folder (SHGetFolderPathA CSIDL_PROFILE) for the home folder.
#include "platform/user_account.h"

#include <windows.h>
#include <shlobj.h>

#include <cerrno>

#include "platform/win32/win_error_internal.h"

namespace vx::platform {

Status UserLoginName(std::string* name) {
  char buf[257];
  DWORD size = sizeof buf;
  if (!::GetUserNameA(buf, &size)) return detail::LastError("GetUserName");
  *name = buf;
  return Status::Ok();
}

Status UserFullName(std::string* name) {
  name->clear();
  char buf[256];
  DWORD size = sizeof buf;
  LONG rc = ::RegGetValueA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion",
                           "RegisteredOwner", RRF_RT_REG_SZ, nullptr, buf, &size);
  if (rc == ERROR_SUCCESS) *name = buf;
  return Status::Ok();
}

Status UserHomeFolder(std::string* path) {
  char buf[MAX_PATH];
  if (FAILED(::SHGetFolderPathA(nullptr, CSIDL_PROFILE, nullptr, SHGFP_TYPE_CURRENT, buf)))
    return Status::Error("SHGetFolderPath", ENOENT);
  *path = buf;
  return Status::Ok();
}

}  // namespace vx::platform
