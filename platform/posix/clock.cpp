// Clocks over clock_gettime: CLOCK_REALTIME and CLOCK_MONOTONIC are served by
// the vDSO without entering the kernel. localtime_r takes a process-wide lock
// and may consult the time-zone file, so each thread keeps the broken-down
// date of the last second it converted and only adds the sub-second part
// while the second is unchanged. A change of time zone while the process runs
// is seen at the next second a thread converts, as with localtime_r itself.
#include "platform/clock.h"

#include <time.h>

namespace vx::platform {
namespace {
struct LocalSecond {
  time_t second = static_cast<time_t>(-1);
  struct tm parts = {};
};
thread_local LocalSecond t_last;
}  // namespace

void GetLocalTime(SYSTEMTIME* out) {
  struct timespec now;
  ::clock_gettime(CLOCK_REALTIME, &now);  // cannot fail with a valid clock id
  LocalSecond& cache = t_last;
  if (now.tv_sec != cache.second) {
    if (::localtime_r(&now.tv_sec, &cache.parts) == nullptr) cache.parts = {};
    cache.second = now.tv_sec;
  }
  const struct tm& t = cache.parts;
  out->wYear = static_cast<WORD>(t.tm_year + 1900);
  out->wMonth = static_cast<WORD>(t.tm_mon + 1);
  out->wDayOfWeek = static_cast<WORD>(t.tm_wday);
  out->wDay = static_cast<WORD>(t.tm_mday);
  out->wHour = static_cast<WORD>(t.tm_hour);
  out->wMinute = static_cast<WORD>(t.tm_min);
  // A leap second (tm_sec 60) is shown as 59, as Windows never reports 60.
  out->wSecond = static_cast<WORD>(t.tm_sec > 59 ? 59 : t.tm_sec);
  out->wMilliseconds = static_cast<WORD>(now.tv_nsec / 1000000);
}

std::uint64_t MonotonicNanoseconds() {
  struct timespec now;
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::uint64_t>(now.tv_sec) * 1000000000u +
         static_cast<std::uint64_t>(now.tv_nsec);
}

std::uint64_t MonotonicMilliseconds() { return MonotonicNanoseconds() / 1000000u; }

}  // namespace vx::platform
