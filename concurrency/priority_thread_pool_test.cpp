#include "concurrency/priority_thread_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "concurrency/priority_thread_pool_internal.h"
#include "diagnostics/log.h"
#include "platform/thread.h"
#include "platform/time_source.h"
#include "testing/test_support.h"

namespace {

using vx::pool::ThreadSnapshot;

// After 19 January 2038, when 32-bit C time seconds have overflowed.
constexpr long long kStart = (1LL << 31) + 1000;

struct RunInfo {
  ULONG first;
  UINT second;
  LONG third;
  ULONG thread;
};

// Remembers every run of the tasks that report to it; tests wait for a
// number of runs without sleeping.
class Recorder {
 public:
  void Add(const RunInfo& run) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_runs.push_back(run);
    m_changed.notify_all();
  }
  void WaitFor(size_t count) {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [&] { return m_runs.size() >= count; });
  }
  std::vector<RunInfo> Runs() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_runs;
  }
  std::vector<ULONG> Firsts() {
    std::vector<ULONG> out;
    for (const RunInfo& r : Runs()) out.push_back(r.first);
    return out;
  }
  size_t Count() { return Runs().size(); }

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::vector<RunInfo> m_runs;
};

// Records its run; then answers what `results` says for that run (the last
// entry from then on).
class RecordingTask : public IPoolThread {
 public:
  explicit RecordingTask(Recorder* recorder, std::vector<LONG> results = {-1})
      : m_recorder(recorder), m_results(std::move(results)) {}
  LONG Run(ULONG first, UINT second, LONG third) override {
    m_recorder->Add({first, second, third, static_cast<ULONG>(vx::platform::CurrentThreadId())});
    const size_t n = m_calls.fetch_add(1);
    return m_results[std::min(n, m_results.size() - 1)];
  }

 private:
  Recorder* m_recorder;
  std::vector<LONG> m_results;
  std::atomic<size_t> m_calls{0};
};

// Blocks in Run until opened: holds pool threads busy.
class GateTask : public IPoolThread {
 public:
  LONG Run(ULONG, UINT, LONG) override {
    std::unique_lock<std::mutex> lock(m_mutex);
    ++m_inside;
    m_changed.notify_all();
    m_changed.wait(lock, [&] { return m_open; });
    return -1;
  }
  void WaitInside(int count) {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [&] { return m_inside >= count; });
  }
  // False when fewer than `count` runs got inside within `seconds`.
  bool WaitInsideFor(int count, int seconds) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::seconds(seconds), [&] { return m_inside >= count; });
  }
  void Open() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_open = true;
    m_changed.notify_all();
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  int m_inside = 0;
  bool m_open = false;
};

class PriorityThreadPoolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PriorityThreadPoolInternals::SetTimeSource(m_pool, &m_clock);
    ASSERT_TRUE(m_pool.Initialize());
  }
  void TearDown() override { EXPECT_TRUE(m_pool.Uninitialize()); }

  // Moves the clock on; a Wait afterwards comes after the timer ticks that
  // fell due, and a second Wait after the runs that the ticks started.
  void Advance(std::uint64_t ms) { m_clock.Advance(ms); }
  void Settle() {
    ASSERT_TRUE(m_pool.Wait());
    ASSERT_TRUE(m_pool.Wait());
  }
  ThreadSnapshot Snapshot() {
    ThreadSnapshot snapshot;
    EXPECT_TRUE(PriorityThreadPoolInternals::Snapshot(m_pool, &snapshot));
    return snapshot;
  }

  vx::platform::ManualTimeSource m_clock{kStart};
  PriorityThreadPool m_pool;
};

TEST(PriorityThreadPoolStateTest, CallsOutsideTheRunningStateDoNothing) {
  Recorder recorder;
  RecordingTask task(&recorder);
  PriorityThreadPool pool;
  EXPECT_EQ(pool.GetState(), PriorityThreadPool::kNotInitialized);
  auto refuses = [&](const char* when) {
    SCOPED_TRACE(when);
    EXPECT_FALSE(pool.AddTask(&task, 1, 0, 0, 0));
    EXPECT_EQ(pool.AddRecurringTask(&task, 1, 0, 10, 0, 0), nullptr);
    EXPECT_FALSE(pool.RemoveRecurringTask(reinterpret_cast<void*>(0xFFFFFFFFu)));
    EXPECT_FALSE(pool.Wait());
    std::vector<ULONG> ids = {1, 2};
    pool.GetActiveThreads(ids);
    EXPECT_TRUE(ids.empty());
  };
  refuses("never initialised");
  EXPECT_TRUE(pool.Uninitialize());
  EXPECT_EQ(pool.GetState(), PriorityThreadPool::kShutDown);
  EXPECT_FALSE(pool.Initialize()) << "a pool that was shut down stays so";
  refuses("shut down");

  PriorityThreadPool used;
  ASSERT_TRUE(used.Initialize());
  EXPECT_FALSE(used.Initialize());
  EXPECT_FALSE(used.AddTask(nullptr, 0, 0, 0, 0));
  EXPECT_EQ(used.AddRecurringTask(nullptr, 0, 0, 10, 0, 0), nullptr);
  ASSERT_TRUE(used.AddTask(&task, 1, 0, 0, 0));
  EXPECT_TRUE(used.Uninitialize());
  EXPECT_EQ(recorder.Count(), 1u);
  EXPECT_TRUE(used.Uninitialize()) << "a second call";
  EXPECT_EQ(used.GetState(), PriorityThreadPool::kShutDown);
  EXPECT_FALSE(used.Initialize());
  EXPECT_FALSE(used.AddTask(&task, 1, 0, 0, 0));
}

TEST(PriorityThreadPoolStateTest, MaxThreadCountIsClamped) {
  PriorityThreadPool pool;
  struct Case {
    ULONG set;
    ULONG previous;
    ULONG now;
  } cases[] = {{7, 25, 7}, {0, 7, 25}, {5000, 25, 1000}, {1000, 1000, 1000},
               {0xFFFFFFFFu, 1000, 1000}, {1, 1000, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.set);
    EXPECT_EQ(pool.SetMaxThreadCount(c.set), c.previous);
    EXPECT_EQ(pool.GetMaxThreadCount(), c.now);
  }
}

// With one thread, tasks wait in the ready queue: earliest due second first,
// then the smaller priority value, then the order they were added.
TEST_F(PriorityThreadPoolTest, ReadyQueueOrdersByDueSecondPriorityThenArrival) {
  m_pool.SetMaxThreadCount(1);
  GateTask gate;
  ASSERT_TRUE(m_pool.AddTask(&gate, 0, 0, 0, 0));
  gate.WaitInside(1);
  Recorder recorder;
  RecordingTask task(&recorder);
  // first argument = expected position
  ASSERT_TRUE(m_pool.AddTask(&task, 3, 9, 0, 0));
  ASSERT_TRUE(m_pool.AddTask(&task, 1, 2, 0, 0));
  ASSERT_TRUE(m_pool.AddTask(&task, 2, 2, 0, 0));
  ASSERT_TRUE(m_pool.AddTask(&task, 0, 1, 0, 0));
  ASSERT_TRUE(m_pool.AddTask(&task, 4, 0xFFFFFFFFu, 0, 0));
  Advance(1000);  // a later second: runs after all of the above
  ASSERT_TRUE(m_pool.AddTask(&task, 5, 0, 0, 0));
  ASSERT_TRUE(m_pool.AddTask(&task, 6, 0, 0, 0));
  std::vector<ULONG> busy;
  m_pool.GetActiveThreads(busy);
  EXPECT_EQ(busy.size(), 1u);
  gate.Open();
  ASSERT_TRUE(m_pool.Wait());
  EXPECT_EQ(recorder.Firsts(), (std::vector<ULONG>{0, 1, 2, 3, 4, 5, 6}));
  std::set<ULONG> threads;
  for (const RunInfo& r : recorder.Runs()) threads.insert(r.thread);
  EXPECT_EQ(threads.size(), 1u) << "one pool thread ran them all";
}

TEST_F(PriorityThreadPoolTest, ArgumentsReachRunAndThreadsStayBounded) {
  m_pool.SetMaxThreadCount(3);
  GateTask gate;
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(m_pool.AddTask(&gate, 0, 0, 0, 0));
  gate.WaitInside(3);
  std::vector<ULONG> busy;
  m_pool.GetActiveThreads(busy);
  ASSERT_EQ(busy.size(), 3u);
  EXPECT_TRUE(std::is_sorted(busy.begin(), busy.end()));
  EXPECT_EQ(Snapshot().ready, 2u);
  gate.Open();
  Recorder recorder;
  RecordingTask task(&recorder);
  ASSERT_TRUE(m_pool.AddTask(&task, 0xFFFFFFFFu, 7, 0xFFFFFFFEu, -5));
  ASSERT_TRUE(m_pool.Wait());
  m_pool.GetActiveThreads(busy);
  EXPECT_TRUE(busy.empty());
  ASSERT_EQ(recorder.Count(), 1u);
  const RunInfo run = recorder.Runs()[0];
  EXPECT_EQ(run.first, 0xFFFFFFFFu);
  EXPECT_EQ(run.second, 0xFFFFFFFEu);
  EXPECT_EQ(run.third, -5);
  EXPECT_EQ(Snapshot().idle.size(), 3u);
}

// A run that answers 5 runs again once the clock has passed five seconds
// (due times beyond 2038), found by the once-a-second due check.
TEST_F(PriorityThreadPoolTest, ATaskRunsAgainAfterTheSecondsItAsksFor) {
  Recorder recorder;
  RecordingTask task(&recorder, {5, 0, -1});
  ASSERT_TRUE(m_pool.AddTask(&task, 1, 0, 2, 3));
  ASSERT_TRUE(m_pool.Wait());  // the run has finished: due 5 s from now
  ASSERT_EQ(recorder.Count(), 1u);
  for (int second = 1; second <= 4; ++second) {
    Advance(1000);
    Settle();

    ASSERT_EQ(recorder.Count(), 1u) << "second " << second;
  }
  Advance(1000);
  Settle();
  ASSERT_GE(recorder.Count(), 2u);
  // The second run answered 0: due at once.
  recorder.WaitFor(3);
  Advance(10000);
  Settle();
  EXPECT_EQ(recorder.Count(), 3u) << "a negative answer ends the task";
  for (const RunInfo& r : recorder.Runs()) EXPECT_EQ(r.third, 3);
}

TEST_F(PriorityThreadPoolTest, RecurringTasksTickUntilRemoved) {
  Recorder recorder;
  RecordingTask task(&recorder);
  void* first = m_pool.AddRecurringTask(&task, 1, 0, 2000, 0, 0);
  void* second = m_pool.AddRecurringTask(&task, 2, 0, 3000, 0, 0);
  EXPECT_EQ(first, reinterpret_cast<void*>(0xFFFFFFFFu));
  EXPECT_EQ(second, reinterpret_cast<void*>(0xFFFFFFFEu));
  Advance(2000);
  Settle();
  EXPECT_EQ(recorder.Firsts(), std::vector<ULONG>{1});
  Advance(1000);
  Settle();
  EXPECT_EQ(recorder.Firsts(), (std::vector<ULONG>{1, 2}));
  EXPECT_TRUE(m_pool.RemoveRecurringTask(first));
  EXPECT_TRUE(m_pool.RemoveRecurringTask(first)) << "stale handle";
  EXPECT_TRUE(m_pool.RemoveRecurringTask(reinterpret_cast<void*>(0x1234)));
  EXPECT_TRUE(m_pool.RemoveRecurringTask(reinterpret_cast<void*>(0x1FFFFFFFEull)))
      << "does not remove 0xFFFFFFFE";
  EXPECT_TRUE(m_pool.RemoveRecurringTask(nullptr));
  Advance(3000);
  Settle();
  EXPECT_EQ(recorder.Firsts(), (std::vector<ULONG>{1, 2, 2}));
  EXPECT_EQ(Snapshot().recurring, 1u);
}

TEST_F(PriorityThreadPoolTest, RecurringTasksAddedAndRemovedFromManyThreads) {
  Recorder recorder;
  RecordingTask task(&recorder);
  constexpr int kThreads = 6, kEach = 40;
  std::vector<std::vector<void*>> handles(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        void* h = m_pool.AddRecurringTask(&task, t, 0, 1000, 0, 0);
        EXPECT_NE(h, nullptr);
        handles[t].push_back(h);
        if (i % 2 == 1) {
          EXPECT_TRUE(m_pool.RemoveRecurringTask(handles[t][i - 1]));
        }
      }
    });
  }
  for (auto& t : threads) t.join();
  std::set<void*> distinct;
  for (const auto& list : handles) distinct.insert(list.begin(), list.end());
  EXPECT_EQ(distinct.size(), size_t{kThreads * kEach});
  EXPECT_EQ(Snapshot().recurring, size_t{kThreads * kEach / 2});
  Advance(1000);
  Settle();
  EXPECT_EQ(recorder.Count(), size_t{kThreads * kEach / 2}) << "one run per remaining task";
}

// The idle stack hands out the most recently idle thread; the sweep ends
// threads idle more than 120 seconds and keeps those idle 120.
TEST_F(PriorityThreadPoolTest, IdleThreadsAreReusedNewestFirstAndSweptAfter120Seconds) {
  GateTask gate;
  Advance(59000);
  ASSERT_TRUE(m_pool.AddTask(&gate, 0, 0, 0, 0));
  ASSERT_TRUE(m_pool.AddTask(&gate, 0, 0, 0, 0));
  gate.WaitInside(2);
  gate.Open();
  ASSERT_TRUE(m_pool.Wait());  // both idle since second 59
  const std::vector<ULONG> idle = Snapshot().idle;
  ASSERT_EQ(idle.size(), 2u);
  Advance(1000);  // second 60, an idle sweep (kept: idle 1 s)
  Recorder recorder;
  RecordingTask task(&recorder);
  ASSERT_TRUE(m_pool.AddTask(&task, 0, 0, 0, 0));
  ASSERT_TRUE(m_pool.Wait());
  ASSERT_EQ(recorder.Count(), 1u);
  EXPECT_EQ(recorder.Runs()[0].thread, idle[0]) << "the most recently idle thread";
  EXPECT_EQ(Snapshot().idle, (std::vector<ULONG>{idle[0], idle[1]}));
  Advance(60000);  // second 120: idle 61 and 60 s
  ASSERT_TRUE(m_pool.Wait());
  EXPECT_EQ(Snapshot().idle.size(), 2u);
  Advance(60000);  // second 180: idle 121 s (ended) and 120 s (kept)
  ASSERT_TRUE(m_pool.Wait());
  EXPECT_EQ(Snapshot().idle, std::vector<ULONG>{idle[0]});
}

// Runs of a few microseconds are handed to a thread several at a time; a
// task handed on behind one that then blocks must not wait for it while
// another thread is free.
TEST(PriorityThreadPoolCloseTest, TasksQueuedBehindALongRunMoveToAFreeThread) {
  class Empty : public IPoolThread {
   public:
    LONG Run(ULONG, UINT, LONG) override { return -1; }
  } empty;
  PriorityThreadPool pool;
  ASSERT_TRUE(pool.Initialize());
  pool.SetMaxThreadCount(2);
  bool together = true;
  for (int round = 0; round < 3 && together; ++round) {
    GateTask gates;
    for (int i = 0; i < 3000; ++i) ASSERT_TRUE(pool.AddTask(&empty, 0, 0, 0, 0));
    ASSERT_TRUE(pool.AddTask(&gates, 0, 0, 0, 0));
    ASSERT_TRUE(pool.AddTask(&gates, 0, 0, 0, 0));
    together = gates.WaitInsideFor(2, 10);
    gates.Open();
    ASSERT_TRUE(pool.Wait());
  }
  EXPECT_TRUE(together) << "the second blocking task waited behind the first";
  EXPECT_TRUE(pool.Uninitialize());
}

// Tasks that keep asking to run again at once are busy while the pool
// closes: Uninitialize still returns, after every thread has ended, and no
// run starts afterwards.
TEST(PriorityThreadPoolCloseTest, UninitializeEndsThreadsBusyAtTheClose) {
  Recorder recorder;
  RecordingTask again(&recorder, {0});
  {
    PriorityThreadPool pool;
    ASSERT_TRUE(pool.Initialize());
    pool.SetMaxThreadCount(4);
    for (int i = 0; i < 8; ++i) ASSERT_TRUE(pool.AddTask(&again, i, 0, 0, 0));
    recorder.WaitFor(50);
    ASSERT_TRUE(pool.Uninitialize());
  }
  const size_t runs = recorder.Count();
  // Any pool thread still running would run the task again (and touch the
  // destroyed pool, which the sanitizers report).
  PriorityThreadPool other;
  ASSERT_TRUE(other.Initialize());
  Recorder other_recorder;
  RecordingTask once(&other_recorder);
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(other.AddTask(&once, i, 0, 0, 0));
  ASSERT_TRUE(other.Uninitialize());
  EXPECT_EQ(other_recorder.Count(), 20u);
  EXPECT_EQ(recorder.Count(), runs);
}

TEST(PriorityThreadPoolCloseTest, WaitAndUninitializeWithTasksInFlight) {
  Recorder recorder;
  RecordingTask task(&recorder);
  PriorityThreadPool pool;
  ASSERT_TRUE(pool.Initialize());
  pool.SetMaxThreadCount(3);
  std::vector<std::thread> adders;
  for (int t = 0; t < 4; ++t) {
    adders.emplace_back([&, t] {
      for (int i = 0; i < 250; ++i) ASSERT_TRUE(pool.AddTask(&task, t, i % 5, 0, 0));
    });
  }
  for (auto& t : adders) t.join();
  ASSERT_TRUE(pool.Wait());
  EXPECT_EQ(recorder.Count(), 1000u);
  for (int i = 0; i < 100; ++i) ASSERT_TRUE(pool.AddTask(&task, 9, 0, 0, 0));
  static std::atomic<int> waits{0};
  waits = 0;
  // A wait function that pumps "its messages" while waiting in slices.
  auto pumping = [](HANDLE handle, DWORD) -> DWORD {
    DWORD r;
    while ((r = PriorityThreadPool::WaitForHandle(handle, 5)) == 258) ++waits;
    ++waits;
    return r;
  };
  ASSERT_TRUE(pool.Uninitialize(pumping));
  EXPECT_GE(waits.load(), 1);
  EXPECT_EQ(recorder.Count(), 1100u) << "Uninitialize waits for tasks added before it";
}

// Wait and Uninitialize on a pool thread of the same pool would wait for
// themselves: refused. The destructor of a running pool shuts it down.
TEST(PriorityThreadPoolCloseTest, SelfWaitIsRefusedAndTheDestructorShutsDown) {
  struct SelfCaller : IPoolThread {
    PriorityThreadPool* pool = nullptr;
    std::atomic<int> wait{-1}, uninit{-1};
    LONG Run(ULONG, UINT, LONG) override {
      wait = pool->Wait();
      uninit = pool->Uninitialize();
      return -1;
    }
  } task;
  Recorder recorder;
  RecordingTask again(&recorder, {0});
  {
    PriorityThreadPool pool;
    task.pool = &pool;
    ASSERT_TRUE(pool.Initialize());
    ASSERT_TRUE(pool.AddTask(&task, 0, 0, 0, 0));
    ASSERT_TRUE(pool.Wait());
    EXPECT_EQ(task.wait.load(), 0);
    EXPECT_EQ(task.uninit.load(), 0);
    EXPECT_EQ(pool.GetState(), PriorityThreadPool::kRunning);
    ASSERT_TRUE(pool.AddTask(&again, 0, 0, 0, 0));
    recorder.WaitFor(3);
  }  // no Uninitialize: the destructor does it, and ends the busy thread
}

// A task that throws is logged to the error log and ended; the pool and its
// thread carry on. Runs in a child process: it points the process's error
// log at a file of its own.
TEST(PriorityThreadPoolCloseTest, AThrowingTaskIsLoggedAndThePoolCarriesOn) {
  struct Thrower : IPoolThread {
    LONG Run(ULONG kind, UINT, LONG) override {
      if (kind == 0) throw std::runtime_error("no result page");
      throw 42;
    }
  } thrower;
  if (vxtest::IsChild()) {
    errorLog.Init(vxtest::ChildArg().c_str(), CLog::kEnabled | CLog::kErrors, nullptr);
    errorLog.Enable(true, true);
    Recorder recorder;
    RecordingTask task(&recorder);
    PriorityThreadPool pool;
    ASSERT_TRUE(pool.Initialize());
    pool.SetMaxThreadCount(1);
    ASSERT_TRUE(pool.AddTask(&thrower, 0, 0, 0, 0));
    ASSERT_TRUE(pool.AddTask(&thrower, 1, 0, 0, 0));
    ASSERT_TRUE(pool.AddTask(&task, 0, 0, 0, 0));
    ASSERT_TRUE(pool.Uninitialize());
    ASSERT_EQ(recorder.Count(), 1u);
    errorLog.Flush();
    return;
  }
  vxtest::TempDir dir;
  const std::string log = dir.File("error.log");
  ASSERT_EQ(0, vxtest::RunChild("PriorityThreadPoolCloseTest.AThrowingTaskIsLoggedAndThePoolCarriesOn", log));
  const std::string content = vxtest::ReadFile(log);
  EXPECT_NE(content.find("ERR: PriorityThreadPool: a task's Run threw (no result page)"), std::string::npos)
      << content;
  EXPECT_NE(content.find("no std::exception"), std::string::npos) << content;
}

}  // namespace
