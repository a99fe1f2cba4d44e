// The documents folder on Windows is the shell's "personal" folder. There is
// no user-dirs file, so its parser finds nothing here.
#include "platform/user_folders.h"

#include "platform/shell_folders.h"

namespace vx::platform {

Status LocateDocumentsFolder(std::string* path) {
  path->clear();
  return GetShellFolder(ShellFolder::kDocuments, FolderCreation::kLocateOnly, path);
}

bool ParseUserDirsDocuments(const std::string&, const std::string&, std::string*) { return false; }

}  // namespace vx::platform
