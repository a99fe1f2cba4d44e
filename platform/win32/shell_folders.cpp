// Shell folders on Windows: SHGetFolderPathA with the CSIDL of each folder,
// CSIDL_FLAG_CREATE when the caller asks for creation.
#include "platform/shell_folders.h"

#include <windows.h>
#include <shlobj.h>

#include <cerrno>

namespace vx::platform {

Status GetShellFolder(ShellFolder folder, FolderCreation creation, std::string* path) {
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
  while (result.size() > 3 && (result.back() == '\\' || result.back() == '/')) result.pop_back();
  *path = result;
  return Status::Ok();
}

}  // namespace vx::platform
