// Shell folders on Windows: SHGetFolderPathA with the CSIDL of each folder,
// CSIDL_FLAG_CREATE when the caller asks for creation. The application-data
// folders follow %APPDATA% and %LOCALAPPDATA% when the process's environment
// gives them an absolute path, as the log-on sets them, so that a process
// (and the tool, for a private copy of the settings) can move them as the
// XDG variables move them elsewhere.
#include "platform/shell_folders.h"

#include <windows.h>
#include <shlobj.h>

#include <cerrno>
#include <cstdlib>

namespace vx::platform {

namespace {

bool IsAbsoluteWindowsPath(const char* p) {
  const bool drive = ((p[0] | 0x20) >= 'a' && (p[0] | 0x20) <= 'z') && p[1] == ':' && (p[2] == '\\' || p[2] == '/');
  const bool unc = (p[0] == '\\' || p[0] == '/') && (p[1] == '\\' || p[1] == '/');
  return drive || unc;
}

void TrimSeparators(std::string* path) {
  while (path->size() > 3 && (path->back() == '\\' || path->back() == '/')) path->pop_back();
}

}  // namespace

Status GetShellFolder(ShellFolder folder, FolderCreation creation, std::string* path) {
  const char* variable = folder == ShellFolder::kAppData        ? "APPDATA"
                         : folder == ShellFolder::kLocalAppData ? "LOCALAPPDATA"
                                                                : nullptr;
  const char* value = variable ? std::getenv(variable) : nullptr;
  if (value && IsAbsoluteWindowsPath(value)) {
    std::string result = value;
    TrimSeparators(&result);
    if (creation == FolderCreation::kCreate) {
      const int made = ::SHCreateDirectoryExA(nullptr, result.c_str(), nullptr);
      if (made != ERROR_SUCCESS && made != ERROR_ALREADY_EXISTS && made != ERROR_FILE_EXISTS)
        return Status::Error("SHCreateDirectoryEx", ENOENT);
    }
    *path = result;
    return Status::Ok();
  }
  int csidl = CSIDL_APPDATA;
  switch (folder) {
    case ShellFolder::kAppData: csidl = CSIDL_APPDATA; break;
    case ShellFolder::kLocalAppData: csidl = CSIDL_LOCAL_APPDATA; break;
    case ShellFolder::kDocuments: csidl = CSIDL_PERSONAL; break;
  }
  if (creation == FolderCreation::kCreate) csidl |= CSIDL_FLAG_CREATE;
  char buf[MAX_PATH];
  HRESULT hr = ::SHGetFolderPathA(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, buf);
  if (FAILED(hr)) return Status::Error("SHGetFolderPath", ENOENT);
  std::string result = buf;
  TrimSeparators(&result);
  *path = result;
  return Status::Ok();
}

}  // namespace vx::platform
