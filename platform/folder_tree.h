// Folders that a command-line program makes for itself and removes again,
// also from an interruption handler: the folder for temporary files,
// private folders with unique names, and whole trees removed without
// following links.
#ifndef VXBASE_PLATFORM_FOLDER_TREE_H
#define VXBASE_PLATFORM_FOLDER_TREE_H

#include <string>

#include "platform/status.h"

namespace vx::platform {

// The system's folder for temporary files, without a trailing separator:
// $TMPDIR when it is an absolute path, else /tmp; GetTempPath on Windows.
std::string TemporaryFilesFolder();

// A new empty folder private to the user in `base`, named `prefix` plus a
// unique suffix.
Status CreateUniqueFolder(const std::string& base, const std::string& prefix, std::string* path);

// Makes the one folder `path`, private to the user (mode 0700); fails with
// EEXIST when something has that name already.
Status MakePrivateFolder(const std::string& path);

// Whether the file `path` forbids writing by its own mode or attributes (no
// write permission bit at all; the read-only attribute on Windows),
// whatever privileges the process has.
bool IsWriteProtected(const std::string& path);

// The process's id.
unsigned long ThisProcessId();

// Removes `path` and everything under it; a symbolic link (a junction on
// Windows) is removed, never followed. Best effort and silent. On POSIX only
// calls that are safe in a signal handler are made, and errno is kept.
void RemoveTree(const char* path);

// RemoveTree for a folder that other threads may still be writing into:
// the folder is renamed first (to `path` + "-gone"), so that nothing new is
// made in it under its name, then removed. Safe in a signal handler on
// POSIX. `path` is at most kMaxTreePath bytes.
constexpr unsigned kMaxTreePath = 4096;
void RemoveTreeInUse(const char* path);

// Removes the folders in `base` named `prefix` + a process id + "-..." whose
// process no longer runs (left by a process that was killed or crashed) and
// that belong to this user. Folders of this process are kept.
void RemoveFoldersOfEndedProcesses(const std::string& base, const std::string& prefix);

}  // namespace vx::platform

#endif
