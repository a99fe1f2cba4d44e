// The counting semaphore over a mutex and a condition variable (waits on the
// monotonic clock). POSIX sem_t has no maximum, which the log relies on to
// coalesce its wake-ups, hence this emulation. The count is also kept in an
// atomic so that a release that must fail because the count is at its
// maximum is refused without taking the mutex: a producer that signals once
// per queued item then pays almost nothing while the consumer is busy.
#include "platform/semaphore.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace vx::platform {

struct Semaphore::State {
  std::mutex mutex;
  std::condition_variable available;
  std::atomic<LONG> count{0};  // written under the mutex only
  LONG maximum = 1;
  unsigned waiters = 0;  // under the mutex
};

Semaphore::Semaphore(LONG initial, LONG maximum) : m_state(std::make_unique<State>()) {
  m_state->maximum = maximum < 1 ? 1 : maximum;
  if (initial < 0) initial = 0;
  if (initial > m_state->maximum) initial = m_state->maximum;
  m_state->count.store(initial);
}

Semaphore::~Semaphore() = default;

Status Semaphore::Release(LONG count, LONG* previous) {
  State& s = *m_state;
  if (count < 1) return Status::Error("ReleaseSemaphore", EINVAL);
  // Fast refusal: a count that is already too high only falls under the
  // mutex, so refusing without it can only refuse what would be refused.
  if (s.count.load(std::memory_order_acquire) > s.maximum - count)
    return Status::Error("ReleaseSemaphore", EOVERFLOW);
  bool wake;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    LONG before = s.count.load(std::memory_order_relaxed);
    if (before > s.maximum - count) return Status::Error("ReleaseSemaphore", EOVERFLOW);
    s.count.store(before + count, std::memory_order_release);
    if (previous) *previous = before;
    wake = s.waiters > 0;
  }
  if (wake) {
    if (count == 1) s.available.notify_one();
    else s.available.notify_all();
  }
  return Status::Ok();
}

void Semaphore::Wait(DWORD timeout_ms, bool* acquired) {
  State& s = *m_state;
  std::unique_lock<std::mutex> lock(s.mutex);
  auto ready = [&s] { return s.count.load(std::memory_order_relaxed) > 0; };
  bool got;
  ++s.waiters;
  if (timeout_ms == INFINITE) {
    s.available.wait(lock, ready);
    got = true;
  } else {
    got = s.available.wait_for(lock, std::chrono::milliseconds(timeout_ms), ready);
  }
  --s.waiters;
  if (got) s.count.store(s.count.load(std::memory_order_relaxed) - 1, std::memory_order_release);
  *acquired = got;
}

LONG Semaphore::CountForTesting() const { return m_state->count.load(); }

}  // namespace vx::platform
