/*
 * Exercises Thread through its whole life: Start, Join with infinite, zero and short time-outs,
 * Detach, priority changes and the start hook. Bodies that must stay running block on a
 * shared_future that the test releases by setting a promise, so the states in which Join times out
 * or Start is refused are reached without sleeping. Every test either joins or detaches each
 * thread it starts.
 */
#include "platform/thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <future>
#include <memory>

namespace vx::platform {
namespace {

TEST(ThreadTest, JoinReturnsTheExitCodeAndFreesTheObject) {
  Thread t;
  ASSERT_TRUE(t.Start([] { return 7u; }).ok());
  EXPECT_NE(t.id(), 0u);
  EXPECT_NE(t.id(), CurrentThreadId());
  bool ended = false;
  ASSERT_TRUE(t.Join(INFINITE, &ended).ok());
  EXPECT_TRUE(ended);
  EXPECT_EQ(t.ExitCode(), 7u);
  EXPECT_FALSE(t.IsStarted());
  // This second Start succeeds only because the infinite Join above reaped the first thread and
  // released its state, as IsStarted() returning false just showed.
  ASSERT_TRUE(t.Start([] { return 9u; }).ok());  // reusable after a join
  ASSERT_TRUE(t.Join(INFINITE, &ended).ok());
  EXPECT_EQ(t.ExitCode(), 9u);
}

TEST(ThreadTest, JoinTimesOutWhileTheThreadRuns) {
  std::promise<void> go;
  std::shared_future<void> started = go.get_future().share();
  Thread t;
  ASSERT_TRUE(t.Start([started] {
    started.wait();
    return 1u;
  }).ok());
  bool ended = true;
  // Join(0) only polls: the body is still blocked in started.wait(), so the call returns ok with
  // ended false; a time-out is not an error.
  ASSERT_TRUE(t.Join(0, &ended).ok());
  EXPECT_FALSE(ended);
  ASSERT_TRUE(t.Join(20, &ended).ok());
  EXPECT_FALSE(ended);
  // Start is refused while the blocked thread is still held, since Join has not reaped it.
  EXPECT_FALSE(t.Start([] { return 0u; }).ok()) << "a held thread is not replaced";
  // Releasing the body lets it return 1, so the infinite Join below ends.
  go.set_value();
  ASSERT_TRUE(t.Join(INFINITE, &ended).ok());
  EXPECT_TRUE(ended);
}

TEST(ThreadTest, JoinRefusesTheThreadItselfAndAnEmptyObject) {
  Thread empty;
  bool ended = true;
  EXPECT_EQ(empty.Join(INFINITE, &ended).error(), ESRCH);
  EXPECT_FALSE(ended);

  // The Thread is owned by a shared_ptr that its own body captures, so the body can call Join on
  // the very object that holds it.
  auto self = std::make_shared<Thread>();
  std::promise<int> result;
  std::promise<void> go;
  auto wait = go.get_future().share();
  ASSERT_TRUE(self->Start([self, &result, wait] {
    // Waiting on `go` keeps the inner Join from running until Start has returned and the object
    // holds this thread.
    wait.wait();
    bool inner = true;
    result.set_value(self->Join(INFINITE, &inner).error());
    return 0u;
  }).ok());
  go.set_value();
  // The inner Join refuses with EDEADLK instead of waiting for itself, which would hang the test.
  EXPECT_EQ(result.get_future().get(), EDEADLK);
  ASSERT_TRUE(self->Join(INFINITE, &ended).ok());
}

TEST(ThreadTest, ADetachedThreadKeepsWhatItOwns) {
  auto value = std::make_shared<std::atomic<int>>(0);
  std::promise<void> go, done;
  auto wait = go.get_future().share();
  {
    Thread t;
    ASSERT_TRUE(t.Start([value, wait, &done] {
      wait.wait();
      value->store(5);
      done.set_value();
      return 0u;
    }).ok());
    // After Detach the Thread dies at the closing brace; the body keeps `value` alive through its
    // shared_ptr copy, and `done`, captured by reference, stays valid because the test waits for
    // it below.
    t.Detach();
  }  // the owner is gone; the thread runs on
  go.set_value();
  done.get_future().wait();
  EXPECT_EQ(value->load(), 5);
}

TEST(ThreadTest, StartHookRunsFirstOnEveryThread) {
  static std::atomic<int> hooked{0};
  // `hooked` is static because the hook must be a captureless lambda to convert to the
  // ThreadStartHook function pointer.
  SetThreadStartHook([] { hooked.fetch_add(1); });
  Thread t;
  int seen = -1;
  ASSERT_TRUE(t.Start([&seen] {
    seen = hooked.load();
    return 0u;
  }).ok());
  bool ended = false;
  t.Join(INFINITE, &ended);
  SetThreadStartHook(nullptr);
  // The check is at least 1, not exactly 1, because the counter is a process-wide static.
  EXPECT_GE(seen, 1);
}

TEST(ThreadTest, LoweringThePriorityWorks) {
  std::promise<void> go;
  auto wait = go.get_future().share();
  Thread t;
  ASSERT_TRUE(t.Start([wait] {
    wait.wait();
    return 0u;
  }).ok());
  // Lowering needs no privilege, so kBelowNormal is expected to succeed while the body is held
  // blocked.
  EXPECT_TRUE(t.SetPriority(ThreadPriority::kBelowNormal).ok());
  go.set_value();
  bool ended = false;
  t.Join(INFINITE, &ended);
  // The Join above reaped the thread, so nothing is held and SetPriority fails.
  EXPECT_FALSE(t.SetPriority(ThreadPriority::kLowest).ok()) << "no thread held";
}

}  // namespace
}  // namespace vx::platform
