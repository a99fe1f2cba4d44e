// The debugger's channel on Windows: OutputDebugStringA, which takes a
// NUL-terminated text, so the bytes are copied first.
#include "platform/debug_output.h"

#include <windows.h>

#include <string>

namespace vx::platform {

void OutputDebugText(const char* text, std::size_t size) {
  if (text == nullptr || size == 0) return;
  try {
    std::string copy(text, size);
    ::OutputDebugStringA(copy.c_str());
  } catch (...) {
    // Out of memory: the text is dropped.
  }
}

}  // namespace vx::platform
