// Files of a crash report, written from a dying process: every call is a
// handful of system calls on fixed buffers (async-signal-safe).
#ifndef VXBASE_PLATFORM_REPORT_FILE_H
#define VXBASE_PLATFORM_REPORT_FILE_H

#include <cstddef>

namespace vx::platform {

// Appends `size` bytes to the file `path` (created if missing), holding an
// exclusive lock on it meanwhile so that other writers that lock it wait,
// and closes it. False when the file cannot be opened or written.
bool AppendToReportFile(const char* path, const char* text, std::size_t size);
// Creates the folder `path` and its missing parents (private to the user).
bool MakeReportFolders(const char* path);

}  // namespace vx::platform

#endif
