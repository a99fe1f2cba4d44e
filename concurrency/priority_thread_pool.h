// PriorityThreadPool: runs caller-supplied tasks (IPoolThread) on a bounded
// set of pool threads, by due time and priority, with delayed re-runs and
// recurring tasks. One management thread of the pool's own does all the
// bookkeeping; callers and pool threads reach it only through its message
// queue, so the ready queue and the thread tables need no lock.
//
// Order: the task with the earliest due second runs first; among tasks due
// in the same second the smaller priority value runs first (0 is the most
// urgent), and tasks of equal due second and priority run in the order they
// reached the pool. Due times have a resolution of one second and are kept
// as 64-bit C `time` seconds. A task that cannot get a thread at once, or
// whose due time lies ahead, waits in the ready queue and is offered again
// by a due check once a second, or to the next thread that finishes.
//
// Threads: pool threads are created on demand up to the maximum thread count
// (25 by default), run at the lowest priority, are reused most recently idle
// first, and end after more than 120 idle seconds (an idle sweep runs every
// 60 seconds). Every operation may be called from any thread; Wait and
// Uninitialize refuse (false) on a pool thread of the same pool, where they
// would wait for themselves.
//
// Lifetime: the pool never deletes a task; the caller keeps it alive until
// it can no longer run (after Uninitialize at the latest). Uninitialize ends
// every pool thread before it returns, including threads that were busy when
// the pool closed (they end when their task returns); tasks not yet due and
// recurring tasks are dropped without being run.
#ifndef VXBASE_CONCURRENCY_PRIORITY_THREAD_POOL_H
#define VXBASE_CONCURRENCY_PRIORITY_THREAD_POOL_H

#include <vector>

#include "foundation/critical_section.h"
#include "platform/export.h"
#include "platform/win_types.h"

// A task. Implemented by the callers; the pool calls Run on a pool thread.
class VX_EXPORT IPoolThread {
 public:
  // Runs the task with the arguments given to AddTask or AddRecurringTask.
  // A result of 0 or more asks the pool to run the same task again, with the
  // same arguments, that many seconds after this run finished; a negative
  // result ends it. An exception that escapes Run is caught, written to
  // errorLog, and ends the task as a negative result would; the pool and its
  // thread carry on.
  virtual LONG Run(ULONG firstArgument, UINT secondArgument, LONG thirdArgument) = 0;

 protected:
  ~IPoolThread() = default;  // the pool never deletes a task
};

class PriorityThreadPoolInternals;

// The pool is its own lock (VXCriticalSection), which guards the maximum
// thread count and the state; user code must not hold it while calling the
// pool's other operations from another thread.
class VX_EXPORT PriorityThreadPool : public VXCriticalSection {
 public:
  // The form of WaitForSingleObject: waits up to `timeout` milliseconds
  // (INFINITE: no limit) for `handle`; 0 when it was signalled, 258 on a
  // time-out, 0xFFFFFFFF on failure.
  typedef DWORD (*WaitFunction)(HANDLE handle, DWORD timeout);

  enum State : DWORD { kNotInitialized = 0, kRunning = 1, kShuttingDown = 2, kShutDown = 3 };

  // Maximum thread count 25, no management thread, state kNotInitialized.
  // `argument` is kept and not used.
  explicit PriorityThreadPool(ULONG argument = 0);
  // A pool that is still running is uninitialised first (blocking as
  // Uninitialize does).
  ~PriorityThreadPool() override;
  PriorityThreadPool(const PriorityThreadPool&) = delete;
  PriorityThreadPool& operator=(const PriorityThreadPool&) = delete;

  // Starts the management thread and waits up to 30 seconds for it, holding
  // the pool lock. False when the pool was initialised before (also after
  // Uninitialize), or the thread could not be started or did not get ready.
  bool Initialize();

  // Queues one run of `task`, due now. False for a null task, when the pool
  // is not running, or when there was no memory for it.
  bool AddTask(IPoolThread* task, ULONG firstArgument, ULONG priority, UINT secondArgument,
               LONG thirdArgument);

  // Runs `task` every `intervalMs` milliseconds (at least 10) from now on,
  // one run per tick whether or not the previous run has finished; each run's
  // due time is the time the task was added. Returns the handle for
  // RemoveRecurringTask (0xFFFFFFFF for the first, then counting down), or
  // null for a null task, when the pool is not running, or when no timer
  // could be set. Blocks until the management thread has answered.
  void* AddRecurringTask(IPoolThread* task, ULONG firstArgument, ULONG priority, UINT intervalMs,
                         UINT secondArgument, LONG thirdArgument);

  // Stops the recurring task `handle`; runs already started or queued go on.
  // True whenever the pool is running, also for an unknown or stale handle
  // (which removes nothing); false otherwise.
  bool RemoveRecurringTask(void* handle);

  // Blocks until every task added before the call has run, no due task is
  // queued and no pool thread is busy. Tasks due later, re-runs asked for
  // while waiting and recurring ticks are not waited for. False when the
  // pool is not running or on a pool thread of this pool.
  bool Wait();

  // Wait, then refuse new tasks, close the management thread's queue and
  // wait for the management thread to end by calling `wait` with a handle
  // that is signalled when it has ended and INFINITE (null: WaitForHandle).
  // A caller that must keep its own messages flowing passes a function that
  // pumps them and waits in slices with WaitForHandle. Whatever `wait`
  // answers, the pool makes sure that the management thread and every pool
  // thread have ended before it returns. True, with the state kShutDown,
  // also on a pool that never ran and on a second call; false (nothing
  // done) on a pool thread of this pool.
  bool Uninitialize(WaitFunction wait = nullptr);

  ULONG GetMaxThreadCount();
  // Returns the previous maximum. 0 means 25; values above 1000 are 1000.
  // Threads already running are not ended by a lower maximum.
  ULONG SetMaxThreadCount(ULONG count);

  // Fills `ids` with the ids of the busy pool threads in ascending order
  // (empty when the pool is not running), as the management thread sees
  // them at one moment.
  void GetActiveThreads(std::vector<ULONG>& ids);

  // The default wait function (WaitForSingleObject for the handle that
  // Uninitialize passes).
  static DWORD WaitForHandle(HANDLE handle, DWORD timeout);

  // The state (see the enum); under the pool lock.
  DWORD GetState();

 private:
  friend class PriorityThreadPoolInternals;
  struct Impl;

  // Thread entries; `start` is the start block made by Initialize or by the
  // management thread.
  static unsigned PoolThread(void* start);
  static unsigned ManagementThread(void* start);

  ULONG m_maxThreadCount;
  ULONG m_argument;
  DWORD m_managementThreadId;
  DWORD m_state;
  Impl* m_impl;
};

#endif
