// Per-user folders that a Windows system finds through its shell (the
// documents folder). Here they come from the XDG user-folder convention.
#ifndef VXBASE_PLATFORM_USER_FOLDERS_H
#define VXBASE_PLATFORM_USER_FOLDERS_H

#include <string>

#include "platform/status.h"

namespace vx::platform {

// The user's documents folder (the shell's "personal" folder):
//   1. XDG_DOCUMENTS_DIR in the user-dirs file ($XDG_CONFIG_HOME/user-dirs.dirs,
//      or ~/.config/user-dirs.dirs when XDG_CONFIG_HOME is unset or relative),
//      when it is "$HOME/..." or an absolute path;
//   2. otherwise ~/Documents.
// Only locates it; GetShellFolder (platform/shell_folders.h) creates it on
// request. Fails when the home folder is unknown; `path` is then left empty.
Status LocateDocumentsFolder(std::string* path);

// The value of XDG_DOCUMENTS_DIR in the text of a user-dirs file, with
// "$HOME" expanded to `home`: true and `path` set for a usable entry (a
// quoted "$HOME/..." or absolute path; the last such line counts), false
// otherwise. Exposed for tests.
bool ParseUserDirsDocuments(const std::string& text, const std::string& home, std::string* path);

}  // namespace vx::platform

#endif
