// Debugger output on POSIX: a write(2) to standard error, retried on EINTR
// and continued after short writes. Lost output (a closed descriptor, a full
// pipe that returns an error) is dropped, as OutputDebugStringA drops text
// that no debugger reads.
#include "platform/debug_output.h"

#include <unistd.h>

#include <cerrno>

namespace vx::platform {

void OutputDebugText(const char* text, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::write(STDERR_FILENO, text, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    text += n;
    size -= static_cast<std::size_t>(n);
  }
}

}  // namespace vx::platform
