#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <type_traits>
#include <vector>

#include "foundation/event_internal.h"
#include "platform/event.h"

namespace {

namespace vp = vx::platform;

static_assert(!std::is_copy_constructible_v<VXEvent> && !std::is_copy_assignable_v<VXEvent>);

// Blocks until `count` threads wait on `event` (polling a counter, no sleep).
void AwaitWaiters(const VXEvent& event, unsigned count) {
  while (vp::EventWaiterCountForTesting(event.GetHandle()) != count) std::this_thread::yield();
}

// Threads that each wait on an event without limit and record the outcome.
class Waiters {
 public:
  Waiters(VXEvent& event, int count) : m_event(event) {
    for (int i = 0; i < count; ++i)
      m_threads.emplace_back([this] {
        if (m_event.Wait(INFINITE)) ++m_released;
      });
    AwaitWaiters(event, count);
  }
  ~Waiters() { Join(); }
  void Join() {
    for (auto& t : m_threads)
      if (t.joinable()) t.join();
  }
  int released() const { return m_released; }
  // Blocks until `count` waiters have returned.
  void AwaitReleased(int count) const {
    while (m_released != count) std::this_thread::yield();
  }

 private:
  VXEvent& m_event;
  std::vector<std::thread> m_threads;
  std::atomic<int> m_released{0};
};

TEST(VXEventTest, ManualResetStaysSignalledUntilReset) {
  VXEvent event(TRUE, FALSE);
  ASSERT_NE(event.GetHandle(), nullptr);
  EXPECT_FALSE(event.Wait(0));
  ASSERT_TRUE(event.Set());
  EXPECT_TRUE(event.Wait(0));
  EXPECT_TRUE(event.Wait(0));
  EXPECT_TRUE(event.Wait(INFINITE));
  ASSERT_TRUE(event.Reset());
  EXPECT_FALSE(event.Wait(0));
}

TEST(VXEventTest, AutoResetReleasesOneWaitThenClears) {
  VXEvent event(FALSE, TRUE);  // initially signalled
  EXPECT_TRUE(event.Wait(0));
  EXPECT_FALSE(event.Wait(0));
  ASSERT_TRUE(event.Set());
  ASSERT_TRUE(event.Set());  // no count: two signals are one
  EXPECT_TRUE(event.Wait(0));
  EXPECT_FALSE(event.Wait(0));
}

TEST(VXEventTest, ClosedEventRefusesEverything) {
  VXEvent event(TRUE, TRUE);
  EXPECT_EQ(event.Close(), 1);
  EXPECT_EQ(event.GetHandle(), nullptr);
  EXPECT_EQ(event.Close(), 0);
  EXPECT_FALSE(event.Wait(0));
  EXPECT_FALSE(event.Wait(INFINITE));
  EXPECT_FALSE(event.Set());
  EXPECT_FALSE(event.Pulse());
  EXPECT_FALSE(event.Reset());
  // Create reopens.
  EXPECT_TRUE(event.Create(TRUE, FALSE));
  EXPECT_FALSE(event.Wait(0));
}

TEST(VXEventTest, TimedWaitLastsAtLeastItsTimeOut) {
  VXEvent event(TRUE, FALSE);
  for (DWORD timeout : {1u, 30u}) {
    SCOPED_TRACE(timeout);
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(event.Wait(timeout));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(timeout));
  }
}

// The thread pool's completion signal: another thread signals the handle
// through the platform while this one waits without limit.
TEST(VXEventTest, SignalledThroughItsHandleFromAnotherThread) {
  VXEvent done(TRUE, FALSE);
  HANDLE handle = done.GetHandle();
  int result = 0;
  std::thread worker([handle, &result] {
    result = 42;
    vp::SetEvent(handle);
  });
  EXPECT_TRUE(done.Wait(INFINITE));
  worker.join();
  EXPECT_EQ(result, 42);
}

TEST(VXEventTest, ManualSetReleasesEveryWaiter) {
  VXEvent event(TRUE, FALSE);
  Waiters waiters(event, 3);
  ASSERT_TRUE(event.Set());
  ASSERT_TRUE(event.Reset());  // the waiters present at Set go regardless
  waiters.Join();
  EXPECT_EQ(waiters.released(), 3);
  EXPECT_FALSE(event.Wait(0));
}

TEST(VXEventTest, AutoSetReleasesExactlyOneWaiter) {
  VXEvent event(FALSE, FALSE);
  Waiters waiters(event, 2);
  ASSERT_TRUE(event.Set());
  ASSERT_TRUE(event.Reset());  // too late to take back the release
  waiters.AwaitReleased(1);
  EXPECT_EQ(vp::EventWaiterCountForTesting(event.GetHandle()), 1u);
  EXPECT_FALSE(event.Wait(0));  // the released waiter cleared it
  ASSERT_TRUE(event.Set());
  waiters.Join();
  EXPECT_EQ(waiters.released(), 2);
}

TEST(VXEventTest, PulseReleasesPresentWaitersAndLeavesItClear) {
  {
    VXEvent manual(TRUE, FALSE);
    Waiters waiters(manual, 3);
    ASSERT_TRUE(manual.Pulse());
    waiters.Join();
    EXPECT_EQ(waiters.released(), 3);
    EXPECT_FALSE(manual.Wait(0));
  }
  {
    VXEvent automatic(FALSE, FALSE);
    Waiters waiters(automatic, 2);
    ASSERT_TRUE(automatic.Pulse());
    waiters.AwaitReleased(1);
    EXPECT_EQ(vp::EventWaiterCountForTesting(automatic.GetHandle()), 1u);
    EXPECT_FALSE(automatic.Wait(0));
    ASSERT_TRUE(automatic.Pulse());
    waiters.Join();
    EXPECT_EQ(waiters.released(), 2);
  }
  // With nobody waiting a pulse is lost, also on a signalled event.
  VXEvent idle(TRUE, TRUE);
  ASSERT_TRUE(idle.Pulse());
  EXPECT_FALSE(idle.Wait(0));
}

TEST(VXEventTest, NamedEventIsSharedWithinTheProcess) {
  VXEvent first("vxbase-test-event", TRUE, FALSE);
  VXEvent second("vxbase-test-event", FALSE, TRUE);  // opens: mode and state ignored
  ASSERT_NE(second.GetHandle(), nullptr);
  EXPECT_FALSE(second.Wait(0));
  ASSERT_TRUE(first.Set());
  EXPECT_TRUE(second.Wait(0));
  EXPECT_TRUE(second.Wait(0));  // manual reset, as the creator asked
  first.Close();
  EXPECT_TRUE(second.Wait(0));  // lives on while a handle is open
  second.Close();
  VXEvent fresh("vxbase-test-event", TRUE, FALSE);
  EXPECT_FALSE(fresh.Wait(0));
}

TEST(PlatformEventTest, ReportsOpeningAnExistingNameAndRejectsNullHandles) {
  HANDLE a = nullptr, b = nullptr;
  bool existed = true;
  ASSERT_TRUE(vp::CreateEvent(vp::EventReset::kManual, vp::EventState::kClear, "vxbase-test-x", &a,
                              &existed).ok());
  EXPECT_FALSE(existed);
  ASSERT_TRUE(vp::CreateEvent(vp::EventReset::kAuto, vp::EventState::kClear, "vxbase-test-x", &b,
                              &existed).ok());
  EXPECT_TRUE(existed);
  EXPECT_TRUE(vp::CloseEvent(a).ok());
  EXPECT_TRUE(vp::CloseEvent(b).ok());
  EXPECT_EQ(vp::WaitForEvent(nullptr, 0), vp::WaitResult::kFailed);
  EXPECT_FALSE(vp::SetEvent(nullptr).ok());
  EXPECT_FALSE(vp::CloseEvent(nullptr).ok());
}

}  // namespace
