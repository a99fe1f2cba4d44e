// String resources on Windows: LoadStringA on the module's string table
// (vxbase.rc for the library). The library's code linked into a program
// without that resource (the test binary) answers from the linked-in table.
#include "platform/string_table.h"

#include <windows.h>

#include <algorithm>
#include <cstring>

#include "platform/module.h"

namespace vx::platform {

int LoadResourceString(HINSTANCE module, unsigned id, char* buffer, int size) {
  if (buffer == nullptr || size < 1) return 0;
  buffer[0] = '\0';
  if (module == nullptr || id > 0xFFFF) return 0;
  // LoadStringA cuts at size - 1 and NUL-terminates, as promised.
  if (::FindResourceA(module, MAKEINTRESOURCEA(id / 16 + 1), MAKEINTRESOURCEA(6)) != nullptr)
    return ::LoadStringA(module, id, buffer, size);
  if (module != SelfModule()) return 0;
  const StringResource* end = kLibraryStrings + kLibraryStringCount;
  const StringResource* it = std::lower_bound(
      kLibraryStrings, end, id, [](const StringResource& r, unsigned v) { return r.id < v; });
  if (it == end || it->id != id) return 0;
  std::size_t n = std::min(std::strlen(it->text), static_cast<std::size_t>(size - 1));
  std::memcpy(buffer, it->text, n);
  buffer[n] = '\0';
  return static_cast<int>(n);
}

}  // namespace vx::platform
