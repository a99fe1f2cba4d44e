// The user's shell folders: where per-user application data and documents
// live. On Windows these are the shell's CSIDL folders; elsewhere the XDG
// base directories stand in for them.
#ifndef VXBASE_PLATFORM_SHELL_FOLDERS_H
#define VXBASE_PLATFORM_SHELL_FOLDERS_H

#include <string>

#include "platform/status.h"

namespace vx::platform {

enum class ShellFolder {
  kAppData,       // roaming application data (CSIDL_APPDATA)
  kLocalAppData,  // local application data (CSIDL_LOCAL_APPDATA)
  kDocuments,     // the user's documents (CSIDL_PERSONAL)
};

enum class FolderCreation { kLocateOnly, kCreate };

// The folder's path, without a trailing separator. With kCreate a missing
// folder is created (with its parents, private to the user); an existing one
// is no error. Fails when the user's home cannot be determined or creation
// fails.
//
// On Windows the application-data folders are %APPDATA% and %LOCALAPPDATA%
// when the environment gives them an absolute path, else the shell's.
// Off Windows both application-data folders are the XDG data folder:
// $XDG_DATA_HOME when it is an absolute path, else $HOME/.local/share; the
// documents folder is XDG_DOCUMENTS_DIR of the user-dirs file, else
// $HOME/Documents (platform/user_folders.h). $HOME falls back to the
// password database.
Status GetShellFolder(ShellFolder folder, FolderCreation creation, std::string* path);

}  // namespace vx::platform

#endif
