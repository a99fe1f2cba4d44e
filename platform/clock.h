// Clocks: the local wall-clock time with milliseconds, as GetLocalTime gives
// it, and a monotonic clock for time-outs.
//
// Behaviour callers rely on:
// - GetLocalTime is cheap enough to call for every log line: it costs no
//   system call in the common case (the broken-down local date is reused
//   within one second on each thread);
// - the monotonic clock never goes back and does not move when the wall
//   clock is changed; it counts from an unspecified origin.
#ifndef VXBASE_PLATFORM_CLOCK_H
#define VXBASE_PLATFORM_CLOCK_H

#include <cstdint>

#include "platform/win_types.h"

namespace vx::platform {

// The current local time (year, month 1-12, day of week 0-6 from Sunday,
// day, hour, minute, second, millisecond).
void GetLocalTime(SYSTEMTIME* time);

// Milliseconds and nanoseconds on the monotonic clock.
std::uint64_t MonotonicMilliseconds();
std::uint64_t MonotonicNanoseconds();

}  // namespace vx::platform

#endif
