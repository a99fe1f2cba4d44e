// String resources without a resource section: the library's table is
// linked-in data, looked up by binary search. Only the library's own module
// handle finds it; other modules' tables are not reachable here.
#include "platform/string_table.h"

#include <algorithm>
#include <cstring>

#include "platform/module.h"

namespace vx::platform {

int LoadResourceString(HINSTANCE module, unsigned id, char* buffer, int size) {
  if (buffer == nullptr || size < 1) return 0;
  buffer[0] = '\0';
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
