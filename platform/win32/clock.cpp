// Clocks on Windows: GetLocalTime itself, and the performance counter as the
// monotonic clock.
#include "platform/clock.h"

#include <windows.h>

namespace vx::platform {

void GetLocalTime(SYSTEMTIME* time) { ::GetLocalTime(time); }

std::uint64_t MonotonicNanoseconds() {
  static const LONGLONG frequency = [] {
    LARGE_INTEGER f;
    ::QueryPerformanceFrequency(&f);  // never fails on XP and later
    return f.QuadPart;
  }();
  LARGE_INTEGER now;
  ::QueryPerformanceCounter(&now);
  const std::uint64_t ticks = static_cast<std::uint64_t>(now.QuadPart);
  const std::uint64_t f = static_cast<std::uint64_t>(frequency);
  return ticks / f * 1000000000ull + ticks % f * 1000000000ull / f;
}

std::uint64_t MonotonicMilliseconds() { return MonotonicNanoseconds() / 1000000u; }

}  // namespace vx::platform
