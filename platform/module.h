// The library as a loaded module: its own handle and file path, found from
// the library itself (not from the process's executable), and its version.
#ifndef VXBASE_PLATFORM_MODULE_H
#define VXBASE_PLATFORM_MODULE_H

#include <string>

#include "platform/status.h"
#include "platform/win_types.h"

namespace vx::platform {

// The handle of the module that contains this code (the shared library, or
// the executable it is linked into). Never null once the module is loaded.
HINSTANCE SelfModule();

// The full path of `module`'s file (of this library for SelfModule()).
// Fails for a handle that is not a loaded module, and for a file whose path
// cannot be resolved. This library's own path is resolved once, when it is
// loaded, so that a later change of the current folder does not move it.
Status ModuleFileName(HINSTANCE module, std::string* path);

// Whether this library's own path could be resolved when it was loaded (the
// failure's call and error when not).
Status SelfModuleFileStatus();

// The folder of this library's file, without a trailing slash; "." when its
// path could not be resolved (see SelfModuleFileStatus).
std::string SelfModuleDirectory();

// The four numbers of the library's file version (major, minor, build,
// revision) and whether its target system is a 32-bit Windows (the version
// resource's file OS). Fixed at build time on platforms without version
// resources.
struct FileVersion {
  unsigned major, minor, build, revision;
  bool target_windows32;
};
Status ModuleFileVersion(HINSTANCE module, FileVersion* version);

// The module file name's extension for engine modules and the library
// (".so" here, ".dll" on Windows).
const char* ModuleExtension();

}  // namespace vx::platform

#endif
