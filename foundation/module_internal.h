// The library's own module handle, recorded when the library is loaded.
#ifndef VXBASE_FOUNDATION_MODULE_INTERNAL_H
#define VXBASE_FOUNDATION_MODULE_INTERNAL_H

#include <string>

#include "platform/win_types.h"

namespace vx::detail {
// Null until the library's load notification has run.
HINSTANCE ModuleHandle();

// The folder of the library's own file (settings file, entity table and
// engine modules lie beside it), without a trailing slash. When the
// library's path could not be resolved at load, says so once in the error
// log and answers "." (the current folder).
std::string LibraryFolder();

// The folder of the library's data files (entity table, engine modules and
// their pages): "vxbase" in the library's folder when there is such a
// folder, as in an installed tree (lib/vxbase/), else the library's folder
// itself, as in the build tree (where "vxbase" is the tool, a file).
std::string LibraryDataFolder();
}  // namespace vx::detail

#endif
