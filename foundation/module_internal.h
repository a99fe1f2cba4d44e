// The library's own module handle, recorded when the library is loaded.
#ifndef VXBASE_FOUNDATION_MODULE_INTERNAL_H
#define VXBASE_FOUNDATION_MODULE_INTERNAL_H

#include "platform/win_types.h"

namespace vx::detail {
// Null until the library's load notification has run.
HINSTANCE ModuleHandle();
}  // namespace vx::detail

#endif
