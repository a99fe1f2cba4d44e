/*
 * Tests the two lock classes and the platform functions beneath them. Whether a section is held is
 * always asked from a fresh thread through HeldByAnotherThread, because the section is recursive:
 * a try-enter from the holding thread itself would succeed and prove nothing. The lock tests trace
 * entry counts through Lock, Unlock, LeaveAll and the destructor, also when an exception unwinds.
 * The section tests check exclusion across four threads and the conversion to the platform record.
 */
#include "foundation/critical_section.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>
#include <type_traits>
#include <vector>

#include "platform/critical_section.h"

namespace {

// Compile-time checks that neither class can be copied, so no copy can ever own an entry twice.
static_assert(!std::is_copy_constructible_v<VXCriticalSection> &&
              !std::is_copy_assignable_v<VXCriticalSection>);
static_assert(!std::is_copy_constructible_v<VXCriticalSectionLock> &&
              !std::is_copy_assignable_v<VXCriticalSectionLock>);

// Whether another thread finds the section taken.
bool HeldByAnotherThread(VXCriticalSection& section) {
  bool entered = false;
  std::thread probe([&] {
    // Enters only if the section is free, and leaves at once so the finished probe thread never
    // keeps it held.
    entered = vx::platform::TryEnterCriticalSection(section);
    if (entered) vx::platform::LeaveCriticalSection(section);
  });
  // Joining before reading `entered` orders the probe's write before the return.
  probe.join();
  return !entered;
}

TEST(VXCriticalSectionLockTest, CountsItsOwnEntriesAndReleasesThemAll) {
  VXCriticalSection section;
  {
    VXCriticalSectionLock lock(section, true);
    EXPECT_EQ(lock.GetCount(), 1u);
    lock.Lock();
    lock.Lock();
    // One entry from the constructor plus two from Lock gives 1 + 2 = 3.
    EXPECT_EQ(lock.GetCount(), 3u);
    lock.Unlock();
    EXPECT_EQ(lock.GetCount(), 2u);
    EXPECT_TRUE(HeldByAnotherThread(section));
  }
  // The destructor left the two remaining entries, so the section is free again.
  EXPECT_FALSE(HeldByAnotherThread(section));
}

TEST(VXCriticalSectionLockTest, UnlockWithNothingHeldLeavesNothing) {
  VXCriticalSection section;
  ASSERT_TRUE(section.Lock());  // an entry made outside the lock object
  {
    VXCriticalSectionLock lock(section, false);
    EXPECT_EQ(lock.GetCount(), 0u);
    // With a count of 0, Unlock must not leave the entry made directly on the section.
    lock.Unlock();
    EXPECT_EQ(lock.GetCount(), 0u);
    EXPECT_TRUE(HeldByAnotherThread(section));
    lock.Lock();
    // LeaveAll undoes only the one entry made through `lock`.
    lock.LeaveAll();
    EXPECT_EQ(lock.GetCount(), 0u);
  }
  EXPECT_TRUE(HeldByAnotherThread(section));  // the outside entry remains
  ASSERT_TRUE(section.Unlock());
  EXPECT_FALSE(HeldByAnotherThread(section));
}

TEST(VXCriticalSectionLockTest, LockNowFalseHoldsNothingUntilLock) {
  VXCriticalSection section;
  VXCriticalSectionLock lock(section, false);
  EXPECT_FALSE(HeldByAnotherThread(section));
  lock.Lock();
  EXPECT_TRUE(HeldByAnotherThread(section));
}

TEST(VXCriticalSectionLockTest, ExceptionLeavingTheScopeReleases) {
  VXCriticalSection section;
  EXPECT_THROW(
      {
        VXCriticalSectionLock lock(section, true);
        lock.Lock();
        throw std::runtime_error("leave");
      },
      std::runtime_error);
  // Unwinding ran the destructor, which left both entries.
  EXPECT_FALSE(HeldByAnotherThread(section));
}

TEST(VXCriticalSectionTest, ExcludesOtherThreadsAndIsRecursive) {
  VXCriticalSection section;
  long counter = 0;  // deliberately not atomic: the section guards it
  constexpr int kThreads = 4, kRounds = 20000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kRounds; ++i) {
        VXCriticalSectionLock outer(section, true);
        VXCriticalSectionLock inner(section, true);  // same thread enters again
        long seen = counter;
        inner.Unlock();
        // After inner.Unlock the thread still holds one entry through `outer`, so the read and the
        // write form one critical step; the total is 4 × 20000 = 80000.
        counter = seen + 1;  // still held through `outer`
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter, long{kThreads} * kRounds);
}

TEST(VXCriticalSectionTest, PlatformRecordIsTheSectionItself) {
  VXCriticalSection section;
  CRITICAL_SECTION* record = section;
  ASSERT_TRUE(vx::platform::EnterCriticalSection(record).ok());
  EXPECT_TRUE(HeldByAnotherThread(section));
  ASSERT_TRUE(vx::platform::LeaveCriticalSection(record).ok());
  EXPECT_FALSE(HeldByAnotherThread(section));
}

TEST(PlatformCriticalSectionTest, LeavingASectionNotHeldFails) {
#if !defined(__SANITIZE_THREAD__)  // ThreadSanitizer reports the misuse itself
  VXCriticalSection section;
  EXPECT_FALSE(vx::platform::LeaveCriticalSection(section).ok());
#endif
  // Null records are refused as failures rather than entered.
  EXPECT_FALSE(vx::platform::EnterCriticalSection(nullptr).ok());
  EXPECT_FALSE(vx::platform::TryEnterCriticalSection(nullptr));
}

}  // namespace
