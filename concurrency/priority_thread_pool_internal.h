// What the pool's management thread speaks, and access to the pool for the
// library's own tests: the message numbers and timer ids (the same as the
// Windows build's hidden window uses) and a replaceable time source.
#ifndef VXBASE_CONCURRENCY_PRIORITY_THREAD_POOL_INTERNAL_H
#define VXBASE_CONCURRENCY_PRIORITY_THREAD_POOL_INTERNAL_H

#include <vector>

#include "concurrency/priority_thread_pool.h"
#include "platform/message_queue.h"

namespace vx::platform {
class TimeSource;
}

namespace vx::pool {
// Messages to the management thread (and run task to pool threads).
constexpr UINT kRunTask = vx::platform::kMessageUser + 100;         // 1124
constexpr UINT kThreadFinished = vx::platform::kMessageUser + 101;  // 1125
constexpr UINT kWaitMessage = vx::platform::kMessageUser + 102;     // 1126
constexpr UINT kAddRecurring = vx::platform::kMessageUser + 103;    // 1127
constexpr UINT kRemoveRecurring = vx::platform::kMessageUser + 104; // 1128
// Sent: wparam a ThreadSnapshot* to fill.
constexpr UINT kSnapshot = vx::platform::kMessageUser + 105;        // 1129

constexpr DWORD kIdleSweepTimer = 0x7FFFFFFF;
constexpr UINT kIdleSweepPeriodMs = 60000;
constexpr DWORD kDueCheckTimer = 0x7FFFFFFE;
constexpr UINT kDueCheckPeriodMs = 1000;
// An idle thread older than this (seconds) is ended by the idle sweep.
constexpr long long kIdleLimitSeconds = 120;
constexpr DWORD kStartTimeoutMs = 30000;
constexpr ULONG kDefaultMaxThreads = 25;
constexpr ULONG kMaxMaxThreads = 1000;

struct ThreadSnapshot {
  std::vector<ULONG> busy;  // ascending
  std::vector<ULONG> idle;  // most recently idle first
  size_t ready = 0;         // tasks waiting in the ready queue
  size_t recurring = 0;
};
}  // namespace vx::pool

class PriorityThreadPoolInternals {
 public:
  // Before Initialize: the clocks the pool and its queues read (null: the
  // system clocks). The source must outlive the pool.
  static void SetTimeSource(PriorityThreadPool& pool, vx::platform::TimeSource* time);
  // The management thread's view of its threads and queues; false when the
  // pool is not running.
  static bool Snapshot(PriorityThreadPool& pool, vx::pool::ThreadSnapshot* snapshot);
};

#endif
