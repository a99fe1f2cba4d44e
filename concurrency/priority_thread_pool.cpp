// The pool's management thread owns a message queue with two timers (the
// idle sweep and the due check) in place of the Windows build's hidden
// window; everything that changes the ready queue, the busy map, the idle
// stack or the recurring tasks happens on it, in the handler of a message.
// Pool threads own a message queue each and get one task record per run
// task message.
//
// Where this differs from a plain reading of the window's rules, on purpose:
// - the management loop has no message cap; it ends when the close has ended
//   every thread, never because it has handled many messages;
// - a close that finds busy threads keeps the management thread running
//   until each of them has finished its task, then ends it; tasks that fall
//   due meanwhile are dropped, not started;
// - the due check hands due tasks to threads itself instead of posting them
//   back through the queue, where a Wait queued earlier would not see them;
// - a thread that does not get ready in time is never killed: it is told to
//   end as soon as it starts, and forgotten.
#include "concurrency/priority_thread_pool.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <queue>
#include <utility>
#include <vector>

#include "concurrency/priority_thread_pool_internal.h"
#include "diagnostics/log.h"
#include "foundation/event_internal.h"
#include "platform/clock.h"
#include "platform/debug_output.h"
#include "platform/event.h"
#include "platform/message_queue.h"
#include "platform/thread.h"
#include "platform/time_source.h"

namespace vp = vx::platform;
using namespace vx::pool;

namespace {

// One pending run of a task.
struct TaskRecord {
  IPoolThread* task;
  ULONG firstArgument;
  long long due;  // C time seconds
  ULONG priority;
  UINT secondArgument;
  LONG thirdArgument;
  // The order in which the record reached the management thread; 0 until
  // then. Breaks ties of due second and priority first in, first out.
  unsigned long long sequence;
};

struct RecurringRecord {
  TaskRecord record;
  UINT intervalMs;
};

// A ready task: the record with its ordering keys beside it, so that the
// heap compares without reaching into records spread over the heap memory.
struct ReadyEntry {
  long long due;
  ULONG priority;
  unsigned long long sequence;
  TaskRecord* record;  // owned by the ready queue
};

// A min-heap order: earliest due, then smallest priority, then oldest.
struct RunsLater {
  bool operator()(const ReadyEntry& a, const ReadyEntry& b) const {
    if (a.due != b.due) return a.due > b.due;
    if (a.priority != b.priority) return a.priority > b.priority;
    return a.sequence > b.sequence;
  }
};

// The handshake of a starting thread with the thread that waits for it:
// the waiter gives up after a time-out by setting `abandoned`, and a thread
// that finds it set ends at once without touching anything else.
struct StartBlock {
  PriorityThreadPool* pool = nullptr;
  VXEvent started{TRUE, FALSE};
  std::mutex mutex;
  bool ready = false;
  bool abandoned = false;

  // On the starting thread: false when the waiter gave up.
  bool Announce() {
    {
      std::lock_guard<std::mutex> lock(mutex);
      if (abandoned) return false;
      ready = true;
    }
    started.Set();
    return true;
  }
  // On the waiting thread: true when the thread got ready in time.
  bool AwaitReady(DWORD timeout_ms) {
    started.Wait(timeout_ms);
    std::lock_guard<std::mutex> lock(mutex);
    if (!ready) abandoned = true;
    return ready;
  }
};

struct PoolThreadStart : StartBlock {
  std::shared_ptr<vp::MessageQueue> queue;
};

// A pool thread as the management thread holds it.
struct Worker {
  ULONG id = 0;
  unsigned inHand = 0;  // run task messages posted to it and not yet finished
  vp::Thread thread;
  std::shared_ptr<vp::MessageQueue> queue;

  // Tells an idle thread to end and waits for it.
  void End() {
    queue->Post(vp::kMessageQuit, 0, 0);
    bool ended = false;
    thread.Join(INFINITE, &ended);
  }
};

struct IdleEntry {
  std::unique_ptr<Worker> worker;
  long long idleSince;
};

thread_local PriorityThreadPool* t_poolOfThisThread = nullptr;

constexpr unsigned long long kShortRunMicros = 50;
constexpr unsigned kShortRunDepth = 32;
constexpr size_t kWakeBelowQueued = kShortRunDepth / 4;

void LogTaskFailure(const char* what) {
  errorLog.LogError("PriorityThreadPool: a task's Run threw (%s); the task is ended", what);
}

}  // namespace

struct PriorityThreadPool::Impl {
  vp::TimeSource* time = &vp::SystemTimeSource();
  // The management thread's queue; lives as long as the pool, so that a
  // caller that read the state just before the close posts into a closed
  // queue rather than freed memory.
  std::shared_ptr<vp::MessageQueue> window;
  vp::Thread managementThread;
  // Signalled by the management thread as its last act; the handle that
  // Uninitialize gives its wait function.
  VXEvent managementEnded{TRUE, FALSE};
  // One Uninitialize at a time.
  std::mutex uninitializeLock;
};

namespace {

// The management thread's own state (the window's property on Windows).
class Manager {
 public:
  using ThreadEntry = unsigned (*)(void*);
  Manager(PriorityThreadPool* pool, vp::TimeSource* time, vp::MessageQueue* window,
          ThreadEntry poolThread)
      : m_pool(pool), m_time(time), m_window(window), m_poolThread(poolThread) {}

  ~Manager() {
    while (!m_ready.empty()) TakeFirstReady();
  }
  Manager(const Manager&) = delete;
  Manager& operator=(const Manager&) = delete;

  // Runs the message loop until the close has ended every thread.
  void Loop() {
    vp::Message message;
    while (!m_destroyed && m_window->Get(&message) == vp::GetResult::kMessage) Dispatch(message);
  }

  // After the loop: frees what the messages still queued own, answers the
  // waiters among them, ends whatever thread is left.
  void Shutdown() {
    for (const vp::Message& m : m_window->Close()) {
      if (m.id == kRunTask) delete reinterpret_cast<TaskRecord*>(m.wparam);
      if (m.id == kWaitMessage) vp::SetEvent(reinterpret_cast<HANDLE>(m.lparam));
    }
    for (auto& entry : m_busy) EndBusy(*entry.second);
    m_busy.clear();
    EndIdleThreads();
  }

  void Dispatch(const vp::Message& m) {
    std::intptr_t reply = 0;
    try {
      reply = Handle(m);
    } catch (const std::bad_alloc&) {
      // No memory for a copy of a record: that run is dropped.
      errorLog.LogError("PriorityThreadPool: out of memory, message %u dropped", m.id);
    }
    if (m.reply_slot) m_window->Reply(m, reply);
  }

 private:
  std::intptr_t Handle(const vp::Message& m) {
    switch (m.id) {
      case kRunTask:
        OnRunTask(std::unique_ptr<TaskRecord>(reinterpret_cast<TaskRecord*>(m.wparam)));
        return 1;
      case kThreadFinished:
        OnThreadFinished(static_cast<ULONG>(m.wparam), m.lparam);
        return 1;
      case kWaitMessage:
        OnWait(reinterpret_cast<HANDLE>(m.lparam));
        return 0;
      case kAddRecurring:
        return OnAddRecurring(*reinterpret_cast<const RecurringRecord*>(m.wparam));
      case kRemoveRecurring:
        OnRemoveRecurring(m.wparam);
        return 1;
      case kSnapshot:
        OnSnapshot(reinterpret_cast<ThreadSnapshot*>(m.wparam));
        return 1;
      case vp::kMessageTimer:
        OnTimer(m.wparam);
        return 0;
      case vp::kMessageClose:
        OnClose();
        return 0;
      default:
        return 0;
    }
  }

  long long Now() { return m_time->CTimeSeconds(); }

  bool Running() {
    VXCriticalSectionLock lock(*m_pool, true);
    return m_pool->GetState() == PriorityThreadPool::kRunning;
  }

  void QueueReady(std::unique_ptr<TaskRecord> record) {
    if (record->sequence == 0) record->sequence = ++m_lastSequence;
    const ReadyEntry entry{record->due, record->priority, record->sequence, record.get()};
    m_ready.push(entry);
    record.release();
  }

  bool FirstReadyIsDue() { return !m_ready.empty() && m_ready.top().due <= Now(); }

  std::unique_ptr<TaskRecord> TakeFirstReady() {
    std::unique_ptr<TaskRecord> record(m_ready.top().record);
    m_ready.pop();
    return record;
  }

  // Hands `record` to `worker`; false (the record stays with the caller)
  // when the thread's queue refused it.
  bool Hand(Worker& worker, std::unique_ptr<TaskRecord>& record) {
    if (!worker.queue->Post(kRunTask, reinterpret_cast<std::uintptr_t>(record.get()), 0)) return false;
    record.release();
    ++worker.inHand;
    return true;
  }

  void OnRunTask(std::unique_ptr<TaskRecord> record) {
    if (m_closing) return;  // the pool is closing: the run is dropped
    if (record->sequence == 0) record->sequence = ++m_lastSequence;
    if (record->due > Now()) {
      QueueReady(std::move(record));
      return;
    }
    StartRun(std::move(record));
  }

  // Hands a due record to a thread: the most recently idle one, or a new
  // one while the busy threads are fewer than the maximum. Without one the
  // record goes (back) into the ready queue and false is returned.
  bool StartRun(std::unique_ptr<TaskRecord> record) {
    std::unique_ptr<Worker> worker;
    if (!m_idle.empty()) {
      worker = std::move(m_idle.back().worker);
      m_idle.pop_back();
    } else if (m_busy.size() < m_pool->GetMaxThreadCount()) {
      worker = StartWorker();
    }
    if (worker) {
      Worker& w = *worker;
      const ULONG id = w.id;
      m_busy.emplace(id, std::move(worker));
      if (Hand(w, record)) return true;
      // A queue that refuses is that of a thread gone wrong: forget it.
      auto it = m_busy.find(id);
      EndBusy(*it->second);
      m_busy.erase(it);
    }
    QueueReady(std::move(record));
    return false;
  }

  std::unique_ptr<Worker> StartWorker() {
    auto worker = std::make_unique<Worker>();
    auto start = std::make_shared<PoolThreadStart>();
    start->pool = m_pool;
    // Not batched by the thread, so that tasks it has not started can be
    // taken back (RecallWaitingTasks).
    start->queue = std::make_shared<vp::MessageQueue>(m_time, vp::MessageQueue::Batching::kNone);
    worker->queue = start->queue;
    if (!worker->thread.Start([entry = m_poolThread, start] { return entry(start.get()); })) {
      static const char kText[] = "thread pool failed to spawn fresh thread\n";
      vp::OutputDebugText(kText, sizeof kText - 1);
      return nullptr;
    }
    if (!start->AwaitReady(kStartTimeoutMs)) {
      // Not killed: it ends by itself as soon as it runs (see StartBlock).
      worker->thread.Detach();
      return nullptr;
    }
    worker->id = static_cast<ULONG>(worker->thread.id());
    return worker;
  }

  // Ends a thread that holds no task any more.
  void EndBusy(Worker& worker) { worker.End(); }

  void EndIdleThreads() {
    while (!m_idle.empty()) {
      m_idle.back().worker->End();
      m_idle.pop_back();
    }
  }

  // How many tasks a thread may hold at once. Tasks that run long are handed
  // one at a time, each to the next thread that finishes. Tasks that run
  // only microseconds are handed several to a thread, so that it finds its
  // next task in its queue instead of sleeping through a round trip to this
  // thread for each; a task added later can then be overtaken by at most
  // that many short runs.
  unsigned Depth() const { return m_averageRunMicros < kShortRunMicros ? kShortRunDepth : 1; }

  void OnThreadFinished(ULONG id, std::intptr_t runMicros) {
    auto it = m_busy.find(id);
    if (it == m_busy.end()) return;
    Worker& w = *it->second;
    if (w.inHand > 0) --w.inHand;
    // Weighted to the latest runs: one long run makes tasks count as long.
    m_averageRunMicros =
        (m_averageRunMicros + static_cast<unsigned long long>(std::max<std::intptr_t>(runMicros, 0))) / 2;
    if (!m_closing) {
      const unsigned depth = Depth();
      // A thread about to go idle takes over the tasks still waiting behind
      // another thread's (possibly long) run.
      if (w.inHand == 0 && !FirstReadyIsDue()) RecallWaitingTasks();
      while (w.inHand < depth && FirstReadyIsDue()) {
        std::unique_ptr<TaskRecord> record = TakeFirstReady();
        if (!Hand(w, record)) {
          QueueReady(std::move(record));
          break;
        }
      }
      // Threads that a recall left idle take what is still due.
      while (!m_idle.empty() && FirstReadyIsDue() && StartRun(TakeFirstReady())) {
      }
    }
    if (w.inHand > 0) return;
    std::unique_ptr<Worker> worker = std::move(it->second);
    m_busy.erase(it);
    if (!m_closing && Running()) {
      m_idle.push_back(IdleEntry{std::move(worker), Now()});
      return;
    }
    worker->End();
    if (m_closing && m_busy.empty()) FinishClose();
  }

  // Takes the tasks that busy threads hold but have not started back into
  // the ready queue, where they keep their place (their sequence numbers).
  // A thread that had started none of them holds nothing afterwards and is
  // idle again.
  void RecallWaitingTasks() {
    for (auto it = m_busy.begin(); it != m_busy.end();) {
      Worker& worker = *it->second;
      if (worker.inHand <= 1) {
        ++it;
        continue;
      }
      m_recalled.clear();
      worker.queue->Recall(kRunTask, &m_recalled);
      for (const vp::Message& m : m_recalled) {
        --worker.inHand;
        QueueReady(std::unique_ptr<TaskRecord>(reinterpret_cast<TaskRecord*>(m.wparam)));
      }
      if (worker.inHand == 0) {
        m_idle.push_back(IdleEntry{std::move(it->second), Now()});
        it = m_busy.erase(it);
      } else {
        ++it;
      }
    }
  }

  void OnWait(HANDLE event) {
    // Only thread-finished messages (and senders, who must be answered) are
    // taken while threads are busy; everything else waits its turn.
    while (!m_busy.empty()) {
      vp::Message m;
      if (m_window->Get(&m, kThreadFinished, kThreadFinished) == vp::GetResult::kQuit) {
        m_window->Post(vp::kMessageQuit, 0, 0);  // for the main loop
        break;
      }
      Dispatch(m);
    }
    vp::SetEvent(event);
  }

  std::intptr_t OnAddRecurring(const RecurringRecord& record) {
    if (m_closing) return 0;
    // Ids count down from 0xFFFFFFFF; one still in use, 0 (the failure
    // answer) and the pool's own timer ids are skipped once the count wraps.
    DWORD id = m_lastTimerId;
    do {
      --id;
    } while (id == 0 || id == kIdleSweepTimer || id == kDueCheckTimer || m_recurring.count(id) != 0);
    m_lastTimerId = id;
    auto inserted = m_recurring.emplace(id, record);
    if (!inserted.second) return 0;
    if (!m_window->SetTimer(id, record.intervalMs)) {
      m_recurring.erase(inserted.first);
      return 0;
    }
    return static_cast<std::intptr_t>(id);
  }

  void OnRemoveRecurring(std::uintptr_t handle) {
    // A handle that does not fit a timer id is no handle of this pool.
    if (handle > 0xFFFFFFFFu) return;
    const DWORD id = static_cast<DWORD>(handle);
    if (m_recurring.erase(id) != 0) m_window->KillTimer(id);
  }

  void OnSnapshot(ThreadSnapshot* snapshot) {
    snapshot->busy.clear();
    for (const auto& entry : m_busy) snapshot->busy.push_back(entry.first);
    snapshot->idle.clear();
    for (auto it = m_idle.rbegin(); it != m_idle.rend(); ++it) snapshot->idle.push_back(it->worker->id);
    snapshot->ready = m_ready.size();
    snapshot->recurring = m_recurring.size();
  }

  void OnTimer(std::uintptr_t id) {
    if (id == kDueCheckTimer) {
      // Handed over here rather than posted back through the queue, so that
      // a Wait already queued still finds them in the ready queue. Tasks
      // that wait behind another's run on a busy thread are offered again
      // too, so that no task waits for a long run that it did not follow.
      if (!m_closing) RecallWaitingTasks();
      while (!m_closing && FirstReadyIsDue() && StartRun(TakeFirstReady())) {
      }
    } else if (id == kIdleSweepTimer) {
      const long long now = Now();
      for (size_t i = 0; i < m_idle.size();) {
        if (now - m_idle[i].idleSince > kIdleLimitSeconds) {
          m_idle[i].worker->End();
          m_idle.erase(m_idle.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
          ++i;
        }
      }
    } else if (id <= 0xFFFFFFFFu) {
      auto it = m_recurring.find(static_cast<DWORD>(id));
      if (it == m_recurring.end()) return;
      auto record = std::make_unique<TaskRecord>(it->second.record);
      PostRun(std::move(record));
    }
  }

  void PostRun(std::unique_ptr<TaskRecord> record) {
    if (m_window->Post(kRunTask, reinterpret_cast<std::uintptr_t>(record.get()), 0)) record.release();
  }

  void OnClose() {
    for (const auto& entry : m_recurring) m_window->KillTimer(entry.first);
    m_recurring.clear();
    m_window->KillTimer(kIdleSweepTimer);
    m_window->KillTimer(kDueCheckTimer);
    m_closing = true;
    // Busy threads are ended as they finish; the last one finishes the close.
    if (m_busy.empty()) FinishClose();
  }

  void FinishClose() {
    EndIdleThreads();
    m_destroyed = true;
  }

  PriorityThreadPool* m_pool;
  vp::TimeSource* m_time;
  vp::MessageQueue* m_window;
  ThreadEntry m_poolThread;
  std::priority_queue<ReadyEntry, std::vector<ReadyEntry>, RunsLater> m_ready;
  std::map<ULONG, std::unique_ptr<Worker>> m_busy;
  std::vector<IdleEntry> m_idle;  // the most recently idle at the back
  DWORD m_lastTimerId = 0;
  std::map<DWORD, RecurringRecord> m_recurring;
  std::vector<vp::Message> m_recalled;  // RecallWaitingTasks' buffer
  unsigned long long m_lastSequence = 0;
  // Of recent runs; starts as long, so that the first runs go one at a
  // time.
  unsigned long long m_averageRunMicros = 2 * kShortRunMicros;
  bool m_closing = false;    // a close was asked for
  bool m_destroyed = false;  // the close is complete: the loop ends
};

}  // namespace

// --- the pool's threads ------------------------------------------------------

unsigned PriorityThreadPool::ManagementThread(void* start) {
  auto* block = static_cast<StartBlock*>(start);
  if (block == nullptr) return 0;
  // Nothing of the pool is touched before the start is confirmed: a start
  // given up on may have a pool that is gone.
  if (!block->Announce()) return 1;
  PriorityThreadPool* pool = block->pool;
  Impl& impl = *pool->m_impl;
  {
    Manager manager(pool, impl.time, impl.window.get(), &PoolThread);
    // The queue is open until the loop ends, so the timers cannot fail.
    impl.window->SetTimer(kIdleSweepTimer, kIdleSweepPeriodMs);
    impl.window->SetTimer(kDueCheckTimer, kDueCheckPeriodMs);
    manager.Loop();
    manager.Shutdown();
  }
  impl.managementEnded.Set();
  return 1;
}

unsigned PriorityThreadPool::PoolThread(void* start) {
  auto* block = static_cast<PoolThreadStart*>(start);
  if (block == nullptr) return 0;
  PriorityThreadPool* pool = block->pool;
  vp::SetCurrentThreadPriority(vp::ThreadPriority::kLowest);  // best effort
  // As the management thread: nothing of the pool before the start is
  // confirmed.
  if (!block->Announce()) return 1;
  { VXCriticalSectionLock lock(*pool, true); }
  t_poolOfThisThread = pool;
  vp::MessageQueue& window = *pool->m_impl->window;
  vp::TimeSource& time = *pool->m_impl->time;
  const std::uintptr_t self = static_cast<std::uintptr_t>(static_cast<ULONG>(vp::CurrentThreadId()));
  vp::Message m;
  while (block->queue->Get(&m) == vp::GetResult::kMessage) {
    if (m.id != kRunTask) continue;
    auto* record = reinterpret_cast<TaskRecord*>(m.wparam);
    LONG result = -1;
    const std::uint64_t started = vp::MonotonicNanoseconds();
    try {
      result = record->task->Run(record->firstArgument, record->secondArgument, record->thirdArgument);
    } catch (const std::exception& e) {
      LogTaskFailure(e.what());
    } catch (...) {
      LogTaskFailure("an exception that is no std::exception");
    }
    if (result >= 0) {
      record->due = time.CTimeSeconds() + result;
      record->sequence = 0;  // added anew
      if (!window.Post(kRunTask, reinterpret_cast<std::uintptr_t>(record), 0)) delete record;
    } else {
      delete record;
    }
    const std::uint64_t micros = (vp::MonotonicNanoseconds() - started) / 1000;
    // With several tasks of its own still queued the thread need not wake
    // the management thread for each: it wakes it once its queue runs low
    // (always for its last task), which keeps the tasks coming.
    const auto wake = block->queue->QueuedCount() < kWakeBelowQueued ? vp::MessageQueue::Wake::kYes
                                                                     : vp::MessageQueue::Wake::kNo;
    window.Post(kThreadFinished, self, static_cast<std::intptr_t>(std::min<std::uint64_t>(micros, 0x7FFFFFFF)),
                wake);
    // The management thread may have taken this thread's waiting tasks back
    // between the count and the post, and may sleep with that message
    // unseen: a count that has run low since wakes it after all. (A take
    // after this second count happens on the management thread after the
    // post, so it sees the message before it sleeps.)
    if (wake == vp::MessageQueue::Wake::kNo && block->queue->QueuedCount() < kWakeBelowQueued)
      window.WakeOwner();
  }
  t_poolOfThisThread = nullptr;
  return 1;
}

// --- the pool's interface ----------------------------------------------------

PriorityThreadPool::PriorityThreadPool(ULONG argument)
    : m_maxThreadCount(kDefaultMaxThreads),
      m_argument(argument),
      m_managementThreadId(0),
      m_state(kNotInitialized),
      m_impl(new Impl) {}

PriorityThreadPool::~PriorityThreadPool() {
  if (GetState() == kRunning && t_poolOfThisThread != this) Uninitialize(nullptr);
  delete m_impl;
}

DWORD PriorityThreadPool::GetState() {
  VXCriticalSectionLock lock(*this, true);
  return m_state;
}

bool PriorityThreadPool::Initialize() {
  VXCriticalSectionLock lock(*this, true);
  if (m_state != kNotInitialized || m_impl->managementThread.IsStarted()) return false;
  auto block = std::make_shared<StartBlock>();
  block->pool = this;
  m_impl->window = std::make_shared<vp::MessageQueue>(m_impl->time);
  if (!m_impl->managementThread.Start([block] { return ManagementThread(block.get()); })) {
    static const char kText[] = "thread pool failed to spawn fresh thread\n";
    vp::OutputDebugText(kText, sizeof kText - 1);
    return false;
  }
  if (!block->AwaitReady(kStartTimeoutMs)) {
    // Never killed: the thread ends by itself once it runs (it finds the
    // start abandoned), and touches nothing of the pool's on the way.
    m_impl->managementThread.Detach();
    return false;
  }
  m_managementThreadId = static_cast<DWORD>(m_impl->managementThread.id());
  m_state = kRunning;
  return true;
}

bool PriorityThreadPool::AddTask(IPoolThread* task, ULONG firstArgument, ULONG priority,
                                 UINT secondArgument, LONG thirdArgument) {
  if (task == nullptr || GetState() != kRunning) return false;
  auto* record = new (std::nothrow)
      TaskRecord{task, firstArgument, m_impl->time->CTimeSeconds(), priority, secondArgument, thirdArgument, 0};
  if (record == nullptr) return false;
  if (m_impl->window->Post(kRunTask, reinterpret_cast<std::uintptr_t>(record), 0)) return true;
  delete record;
  return false;
}

void* PriorityThreadPool::AddRecurringTask(IPoolThread* task, ULONG firstArgument, ULONG priority,
                                           UINT intervalMs, UINT secondArgument, LONG thirdArgument) {
  if (task == nullptr || GetState() != kRunning) return nullptr;
  RecurringRecord record{
      TaskRecord{task, firstArgument, m_impl->time->CTimeSeconds(), priority, secondArgument, thirdArgument, 0},
      intervalMs};
  std::intptr_t id = 0;
  if (!m_impl->window->Send(kAddRecurring, reinterpret_cast<std::uintptr_t>(&record), 0, &id)) return nullptr;
  return reinterpret_cast<void*>(static_cast<std::uintptr_t>(id));
}

bool PriorityThreadPool::RemoveRecurringTask(void* handle) {
  if (GetState() != kRunning) return false;
  std::intptr_t reply = 0;
  m_impl->window->Send(kRemoveRecurring, reinterpret_cast<std::uintptr_t>(handle), 0, &reply);
  return reply != 0;
}

bool PriorityThreadPool::Wait() {
  if (t_poolOfThisThread == this || GetState() != kRunning) return false;
  VXEvent done(TRUE, FALSE);
  if (done.GetHandle() == nullptr) return false;
  if (!m_impl->window->Post(kWaitMessage, 0, reinterpret_cast<std::intptr_t>(done.GetHandle()))) return false;
  return done.Wait(INFINITE);
}

bool PriorityThreadPool::Uninitialize(WaitFunction wait) {
  if (t_poolOfThisThread == this) return false;
  std::lock_guard<std::mutex> serial(m_impl->uninitializeLock);
  Wait();
  bool hasThread;
  {
    VXCriticalSectionLock lock(*this, true);
    if (m_state == kNotInitialized || m_state == kRunning) m_state = kShuttingDown;
    hasThread = m_impl->managementThread.IsStarted();
  }
  if (hasThread) {
    m_impl->window->Post(vp::kMessageClose, 0, 0);
    (wait ? wait : &WaitForHandle)(m_impl->managementEnded.GetHandle(), INFINITE);
    // Whatever the wait function did, the thread is gone before the pool
    // says so.
    bool ended = false;
    m_impl->managementThread.Join(INFINITE, &ended);
  }
  VXCriticalSectionLock lock(*this, true);
  m_state = kShutDown;
  return true;
}

ULONG PriorityThreadPool::GetMaxThreadCount() {
  VXCriticalSectionLock lock(*this, true);
  return m_maxThreadCount;
}

ULONG PriorityThreadPool::SetMaxThreadCount(ULONG count) {
  VXCriticalSectionLock lock(*this, true);
  const ULONG previous = m_maxThreadCount;
  if (count == 0) count = kDefaultMaxThreads;
  if (count > kMaxMaxThreads) count = kMaxMaxThreads;
  m_maxThreadCount = count;
  return previous;
}

void PriorityThreadPool::GetActiveThreads(std::vector<ULONG>& ids) {
  ThreadSnapshot snapshot;
  PriorityThreadPoolInternals::Snapshot(*this, &snapshot);
  ids.swap(snapshot.busy);
}

DWORD PriorityThreadPool::WaitForHandle(HANDLE handle, DWORD timeout) {
  switch (vp::WaitForEvent(handle, timeout)) {
    case vp::WaitResult::kSignaled: return 0;
    case vp::WaitResult::kTimeout: return 258;
    case vp::WaitResult::kFailed: break;
  }
  return 0xFFFFFFFFu;
}

void PriorityThreadPoolInternals::SetTimeSource(PriorityThreadPool& pool, vp::TimeSource* time) {
  pool.m_impl->time = time ? time : &vp::SystemTimeSource();
}

bool PriorityThreadPoolInternals::Snapshot(PriorityThreadPool& pool, ThreadSnapshot* snapshot) {
  *snapshot = ThreadSnapshot();
  if (pool.GetState() != PriorityThreadPool::kRunning) return false;
  std::intptr_t reply = 0;
  pool.m_impl->window->Send(kSnapshot, reinterpret_cast<std::uintptr_t>(snapshot), 0, &reply);
  return reply != 0;
}
