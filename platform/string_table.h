// String resources: texts that a module carries by number. On Windows they
// are the module's string table; elsewhere the library links its table in
// as data (see kLibraryStrings), and only the library's own module has one.
#ifndef VXBASE_PLATFORM_STRING_TABLE_H
#define VXBASE_PLATFORM_STRING_TABLE_H

#include <cstddef>

#include "platform/win_types.h"

namespace vx::platform {

struct StringResource {
  unsigned id;
  const char* text;
};

// The library's own string table, defined by the library (not the platform
// layer), sorted by id.
extern const StringResource kLibraryStrings[];
extern const std::size_t kLibraryStringCount;

// As the Windows function behaves: copies at most size - 1 characters of
// resource `id` of `module` into `buffer`, NUL-terminates, and returns the
// number of characters copied. A missing resource, another module's handle,
// a null buffer or a size below 1 give 0 (with an empty buffer when there is
// room for the NUL).
int LoadResourceString(HINSTANCE module, unsigned id, char* buffer, int size);

}  // namespace vx::platform

#endif
