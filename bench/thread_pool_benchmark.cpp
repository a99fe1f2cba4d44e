// Thread pool speed against a plain pool written here as the baseline: one
// mutex, one condition variable and a priority heap, the same number of
// threads at the same (lowest) priority. Throughput: a million empty tasks
// from one submitting thread at one or five priority levels, ending when the
// pool has run them all (items are tasks, so the rate is tasks per second).
// Latency: from AddTask to the start of Run on a pool whose thread is idle.
// The pool hands every task through its management thread (three queue hops
// a task); the baseline's threads take tasks from the shared heap directly.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <queue>
#include <thread>
#include <vector>

#include "concurrency/priority_thread_pool.h"
#include "platform/thread.h"

namespace {

constexpr int kTasks = 1000000;

// The baseline: threads take the smallest (priority, sequence) from a heap.
class PlainPool {
 public:
  using Task = IPoolThread;
  explicit PlainPool(int threads) {
    for (int i = 0; i < threads; ++i) {
      m_threads.emplace_back([this] {
        vx::platform::SetCurrentThreadPriority(vx::platform::ThreadPriority::kLowest);
        Work();
      });
    }
  }
  ~PlainPool() {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_stop = true;
    }
    m_changed.notify_all();
    for (auto& t : m_threads) t.join();
  }
  void Add(Task* task, ULONG first, ULONG priority) {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_heap.push(Entry{priority, ++m_sequence, task, first});
    }
    m_changed.notify_one();
  }
  void Wait() {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_idle.wait(lock, [&] { return m_heap.empty() && m_running == 0; });
  }

 private:
  struct Entry {
    ULONG priority;
    std::uint64_t sequence;
    Task* task;
    ULONG first;
    bool operator<(const Entry& o) const {
      return priority != o.priority ? priority > o.priority : sequence > o.sequence;
    }
  };
  void Work() {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
      m_changed.wait(lock, [&] { return m_stop || !m_heap.empty(); });
      if (m_heap.empty()) return;
      Entry e = m_heap.top();
      m_heap.pop();
      ++m_running;
      lock.unlock();
      e.task->Run(e.first, 0, 0);
      lock.lock();
      if (--m_running == 0 && m_heap.empty()) m_idle.notify_all();
    }
  }
  std::mutex m_mutex;
  std::condition_variable m_changed, m_idle;
  std::priority_queue<Entry> m_heap;
  std::uint64_t m_sequence = 0;
  int m_running = 0;
  bool m_stop = false;
  std::vector<std::thread> m_threads;
};

class EmptyTask : public IPoolThread {
 public:
  LONG Run(ULONG, UINT, LONG) override { return -1; }
};

// Notes when Run starts and wakes the waiting submitter.
class StampTask : public IPoolThread {
 public:
  LONG Run(ULONG, UINT, LONG) override {
    m_started = std::chrono::steady_clock::now();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_done = true;
    m_changed.notify_one();
    return -1;
  }
  std::chrono::steady_clock::time_point WaitStarted() {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [&] { return m_done; });
    m_done = false;
    return m_started;
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  bool m_done = false;
  std::chrono::steady_clock::time_point m_started;
};

// Args: pool threads, priority levels.
void BM_ThreadPool_Throughput(benchmark::State& state) {
  const int threads = static_cast<int>(state.range(0));
  const ULONG levels = static_cast<ULONG>(state.range(1));
  PriorityThreadPool pool;
  pool.Initialize();
  pool.SetMaxThreadCount(threads);
  EmptyTask task;
  for (auto _ : state) {
    for (int i = 0; i < kTasks; ++i) pool.AddTask(&task, i, i % levels, 0, 0);
    pool.Wait();
  }
  pool.Uninitialize();
  state.SetItemsProcessed(state.iterations() * kTasks);
}
BENCHMARK(BM_ThreadPool_Throughput)->Args({1, 1})->Args({1, 5})->Args({2, 1})->Args({2, 5})
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_ThreadPool_Throughput_Baseline(benchmark::State& state) {
  const int threads = static_cast<int>(state.range(0));
  const ULONG levels = static_cast<ULONG>(state.range(1));
  PlainPool pool(threads);
  EmptyTask task;
  for (auto _ : state) {
    for (int i = 0; i < kTasks; ++i) pool.Add(&task, i, i % levels);
    pool.Wait();
  }
  state.SetItemsProcessed(state.iterations() * kTasks);
}
BENCHMARK(BM_ThreadPool_Throughput_Baseline)->Args({1, 1})->Args({1, 5})->Args({2, 1})->Args({2, 5})
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_ThreadPool_IdleLatency(benchmark::State& state) {
  PriorityThreadPool pool;
  pool.Initialize();
  pool.SetMaxThreadCount(1);
  StampTask task;
  pool.AddTask(&task, 0, 0, 0, 0);  // starts the thread, which then idles
  task.WaitStarted();
  pool.Wait();
  for (auto _ : state) {
    const auto added = std::chrono::steady_clock::now();
    pool.AddTask(&task, 0, 0, 0, 0);
    const auto started = task.WaitStarted();
    state.SetIterationTime(std::chrono::duration<double>(started - added).count());
    pool.Wait();  // the thread is idle again
  }
  pool.Uninitialize();
}
BENCHMARK(BM_ThreadPool_IdleLatency)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_ThreadPool_IdleLatency_Baseline(benchmark::State& state) {
  PlainPool pool(1);
  StampTask task;
  for (auto _ : state) {
    const auto added = std::chrono::steady_clock::now();
    pool.Add(&task, 0, 0);
    const auto started = task.WaitStarted();
    state.SetIterationTime(std::chrono::duration<double>(started - added).count());
    pool.Wait();
  }
}
BENCHMARK(BM_ThreadPool_IdleLatency_Baseline)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
