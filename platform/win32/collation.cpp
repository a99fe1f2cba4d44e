// The user's collation on Windows is lstrcmpA itself.
#include "platform/collation.h"

#include <windows.h>

namespace vx::platform {

int CompareByUserCollation(const char* a, const char* b) { return ::lstrcmpA(a, b); }

}  // namespace vx::platform
