// The debugger's output channel (OutputDebugStringA). On Windows the text goes
// to an attached debugger, or nowhere; elsewhere it goes to the process's
// standard error, where a debugger or a terminal shows it.
#ifndef VXBASE_PLATFORM_DEBUG_OUTPUT_H
#define VXBASE_PLATFORM_DEBUG_OUTPUT_H

#include <cstddef>

namespace vx::platform {

// Sends `size` bytes of `text` as they are (no line break is added). Never
// fails its caller: text that cannot be delivered is dropped.
void OutputDebugText(const char* text, std::size_t size);

}  // namespace vx::platform

#endif
