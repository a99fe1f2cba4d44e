// Copying a folder tree, as the library's data backup does it.
//
// The source is whatever folder the settings name, so the copy treats it as
// outside input: it never follows a symbolic link (a link is copied as a link,
// with the same target text), never descends into the target folder (even
// when the target lies inside the source), never opens anything but regular
// files and folders (fifos, devices and sockets are skipped), and writes
// into the target only through names that are not symbolic links. A file or
// folder that cannot be read or written is skipped and the copy goes on.
#ifndef VXBASE_PLATFORM_DIRECTORY_COPY_H
#define VXBASE_PLATFORM_DIRECTORY_COPY_H

#include <cstddef>
#include <string>

#include "platform/status.h"

namespace vx::platform {

struct DirectoryCopyStats {
  std::size_t files = 0;    // regular files copied
  std::size_t links = 0;    // symbolic links recreated
  std::size_t folders = 0;  // folders created or found in the target
  std::size_t skipped = 0;  // entries left out (unreadable, not copyable, existing with fail_if_exists)
};

// Copies the content of folder `source` into folder `target`, which is
// created when absent (an existing folder is no error). Existing files of the
// target are overwritten unless `fail_if_exists` is set, in which case they
// are left and counted as skipped. Files keep their permission bits and
// modification time. Fails only when `source` cannot be opened as a folder or
// `target` cannot be created or opened as one; failures of single entries are
// counted in `stats` (may be null).
Status CopyDirectoryTree(const std::string& source, const std::string& target, bool fail_if_exists,
                         DirectoryCopyStats* stats);

}  // namespace vx::platform

#endif
