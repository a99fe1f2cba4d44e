// The runtime folder on Windows: "vxbase-runtime" in the user's local
// application-data folder, which is the user's own already, else (no such
// folder) "vxbase-<the user's SID>" in the temporary folder. A folder made
// here gets a protected access list for the user alone; an existing one is
// opened without following a reparse point and refused unless it is a real
// folder owned by the user and closed to everybody else (the system account
// and the administrators aside, who can take any folder anyway).
#include "platform/runtime_folder.h"

#include <windows.h>
#include <aclapi.h>

#include <cerrno>
#include <mutex>

#include "platform/shell_folders.h"
#include "platform/win32/user_security_internal.h"
#include "platform/win32/win_error_internal.h"

namespace vx::platform {
namespace {

std::mutex& OverrideMutex() {
  static std::mutex* mu = new std::mutex;  // outlives every static object
  return *mu;
}
std::string& Override() {
  static std::string* path = new std::string;
  return *path;
}

Status CheckPrivateFolder(const std::string& path) {
  HANDLE h = ::CreateFileA(path.c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return detail::LastError("CreateFile");
  Status s;
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(h, &info))
    s = detail::LastError("GetFileInformationByHandle");
  else if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
           (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
    s = Status::Error("CreateFile", ENOTDIR);
  else
    s = detail::CheckUserOnly(h, SE_FILE_OBJECT);
  ::CloseHandle(h);
  return s;
}

std::string DefaultFolder() {
  std::string local;
  if (GetShellFolder(ShellFolder::kLocalAppData, FolderCreation::kCreate, &local).ok() && !local.empty())
    return local + "\\vxbase-runtime";
  char temp[MAX_PATH + 1];
  DWORD n = ::GetTempPathA(sizeof temp, temp);
  std::string sid;
  if (n == 0 || n > MAX_PATH || !detail::CurrentUserSidText(&sid)) return std::string();
  std::string folder(temp, n);
  if (folder.back() != '\\' && folder.back() != '/') folder += '\\';
  return folder + "vxbase-" + sid;
}

}  // namespace

Status UserRuntimeFolder(std::string* path) {
  std::string chosen;
  {
    std::lock_guard<std::mutex> lock(OverrideMutex());
    chosen = Override();
  }
  if (chosen.empty()) chosen = DefaultFolder();
  if (chosen.empty()) return Status::Error("GetTempPath", ENOENT);
  PSECURITY_DESCRIPTOR sd = nullptr;
  if (!detail::UserOnlyDescriptor(&sd)) return detail::LastError("ConvertStringSecurityDescriptorToSecurityDescriptor");
  SECURITY_ATTRIBUTES sa{sizeof sa, sd, FALSE};
  bool made = ::CreateDirectoryA(chosen.c_str(), &sa) != FALSE;
  DWORD error = ::GetLastError();
  ::LocalFree(sd);
  if (!made && error != ERROR_ALREADY_EXISTS) return Status::Error("CreateDirectory", detail::ErrnoFromWin32(error));
  Status s = CheckPrivateFolder(chosen);
  if (!s) return s;
  *path = chosen;
  return Status::Ok();
}

void SetUserRuntimeFolderForTesting(const std::string& path) {
  std::lock_guard<std::mutex> lock(OverrideMutex());
  Override() = path;
}

}  // namespace vx::platform
