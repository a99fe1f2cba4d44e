/*
 * Checks Semaphore against the Windows behaviour its header lists. The cases are a release bounded
 * by the maximum, with the constructor's clamping; waits that poll, block or time out; and
 * releases from one thread waking a waiter on another, over many rounds.
 */
#include "platform/semaphore.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "platform/thread.h"

namespace vx::platform {
namespace {

TEST(SemaphoreTest, CountsUpToItsMaximum) {
  struct Case {
    LONG initial, maximum;
    LONG release;
    bool release_ok;
    LONG count_after;
  } cases[] = {
      {0, 1, 1, true, 1},   {1, 1, 1, false, 1},  // coalesces at the maximum
      {0, 3, 2, true, 2},   {2, 3, 2, false, 2},  // all or nothing
      {5, 3, 0, false, 3},                        // initial clamped; count 0 refused
      {-2, 1, 1, true, 1},  {0, 0, 1, true, 1},   // maximum below 1 taken as 1
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.initial << "/" << c.maximum << " +" << c.release);
    Semaphore s(c.initial, c.maximum);
    LONG previous = -1;
    Status st = s.Release(c.release, &previous);
    EXPECT_EQ(st.ok(), c.release_ok);
    if (!c.release_ok) {
      EXPECT_EQ(previous, -1) << "a failed release reports nothing";
    }
    EXPECT_EQ(s.CountForTesting(), c.count_after);
  }
  // A full semaphore refuses a release with EOVERFLOW, and a count of 0 is refused with EINVAL.
  Semaphore s(1, 1);
  EXPECT_EQ(s.Release().error(), EOVERFLOW);
  EXPECT_EQ(s.Release(0).error(), EINVAL);
}

TEST(SemaphoreTest, WaitTakesOneUnitOrTimesOut) {
  // Two units let two waits succeed at once, INFINITE included; then a poll and a 15 ms time-out
  // both fail.
  Semaphore s(2, 2);
  bool got = false;
  s.Wait(0, &got);
  EXPECT_TRUE(got);
  s.Wait(INFINITE, &got);
  EXPECT_TRUE(got);
  s.Wait(0, &got);
  EXPECT_FALSE(got);
  s.Wait(15, &got);
  EXPECT_FALSE(got);
  EXPECT_EQ(s.CountForTesting(), 0);
}

TEST(SemaphoreTest, ReleaseFromAnotherThreadWakesTheWaiter) {
  // The two maximum-1 semaphores alternate: the main thread waits for ack before the next release.
  // Each release therefore finds the count at 0 and cannot fail with EOVERFLOW.
  Semaphore s(0, 1);
  Semaphore ack(0, 1);
  Thread t;
  ASSERT_TRUE(t.Start([&] {
    for (int i = 0; i < 1000; ++i) {
      bool got = false;
      s.Wait(INFINITE, &got);
      ack.Release();
    }
    return 0u;
  }).ok());
  for (int i = 0; i < 1000; ++i) {
    ASSERT_TRUE(s.Release().ok());
    bool got = false;
    ack.Wait(INFINITE, &got);
  }
  bool ended = false;
  // `ended` tells whether the thread finished within the wait.
  t.Join(INFINITE, &ended);
  EXPECT_TRUE(ended);
}

}  // namespace
}  // namespace vx::platform
