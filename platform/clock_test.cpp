/*
 * Checks the two clocks against references: GetLocalTime field by field against the C library's
 * local broken-down time for the same second, and the monotonic readings for never going back.
 */
#include "platform/clock.h"

#include <time.h>

#include <gtest/gtest.h>

namespace vx::platform {
namespace {

TEST(ClockTest, LocalTimeMatchesTheCLibrary) {
  // Retried when a second boundary falls between the two readings.
  for (int attempt = 0; attempt < 5; ++attempt) {
    time_t before = ::time(nullptr);
    SYSTEMTIME st;
    vx::platform::GetLocalTime(&st);
    time_t after = ::time(nullptr);
    // Equal time() readings on both sides of the call mean every field belongs to that one second;
    // otherwise the fields could straddle a boundary and disagree.
    if (before != after) continue;
    struct tm t;
#ifdef _WIN32
    ASSERT_EQ(::localtime_s(&t, &before), 0);
#else
    ASSERT_NE(::localtime_r(&before, &t), nullptr);
#endif
    EXPECT_EQ(st.wYear, t.tm_year + 1900);
    EXPECT_EQ(st.wMonth, t.tm_mon + 1);
    EXPECT_EQ(st.wDay, t.tm_mday);
    EXPECT_EQ(st.wDayOfWeek, t.tm_wday);
    EXPECT_EQ(st.wHour, t.tm_hour);
    EXPECT_EQ(st.wMinute, t.tm_min);
    EXPECT_EQ(st.wSecond, t.tm_sec);
    EXPECT_LT(st.wMilliseconds, 1000);
    return;
  }
  FAIL() << "the clock never held still for a second";
}

TEST(ClockTest, MonotonicClockNeverGoesBack) {
  std::uint64_t last = MonotonicNanoseconds();
  for (int i = 0; i < 10000; ++i) {
    std::uint64_t now = MonotonicNanoseconds();
    ASSERT_GE(now, last);
    last = now;
  }
  // Both units come from the same monotonic clock, so a milliseconds reading should not exceed a
  // nanoseconds reading truncated to milliseconds.
  EXPECT_LE(MonotonicMilliseconds(), MonotonicNanoseconds() / 1000000u);
}

}  // namespace
}  // namespace vx::platform
