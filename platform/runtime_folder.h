// The per-user runtime folder: where the library keeps its lock files (the
// settings file's lock, the named mutexes). Only the user may enter it, so
// nobody else can take, replace or plant a lock of the user's.
#ifndef VXBASE_PLATFORM_RUNTIME_FOLDER_H
#define VXBASE_PLATFORM_RUNTIME_FOLDER_H

#include <string>

#include "platform/status.h"

namespace vx::platform {

// The folder, created with mode 0700 when absent: $XDG_RUNTIME_DIR when it
// names such a folder, else /run/user/<uid> when it is one, else
// /tmp/vxbase-<uid>. Refused (EACCES, ENOTDIR)
// unless it is a real folder owned by the user and closed to everybody else.
// Safe to call from any thread.
Status UserRuntimeFolder(std::string* path);

// Makes UserRuntimeFolder answer `path` (checked as above) instead, for the
// whole process; "" returns to the real folder. For tests, which keep their
// locks apart from the user's.
void SetUserRuntimeFolderForTesting(const std::string& path);

}  // namespace vx::platform

#endif
