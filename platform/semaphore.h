// A counting semaphore with a maximum count, within one process (an unnamed
// CreateSemaphore).
//
// Windows behaviour callers rely on:
// - Wait takes one unit, blocking while the count is 0; 0 polls, INFINITE
//   (0xFFFFFFFF) waits without limit, time-outs run on the monotonic clock;
// - Release adds units; a release that would take the count above the
//   maximum fails and changes nothing (ERROR_TOO_MANY_POSTS), so with a
//   maximum of 1 signals given while nobody waits coalesce into one;
// - any thread may release, whoever waited.
#ifndef VXBASE_PLATFORM_SEMAPHORE_H
#define VXBASE_PLATFORM_SEMAPHORE_H

#include <memory>

#include "platform/status.h"
#include "platform/win_types.h"

namespace vx::platform {

class Semaphore {
 public:
  // `initial` is clamped to 0..maximum; a maximum below 1 is taken as 1.
  Semaphore(LONG initial, LONG maximum);
  ~Semaphore();
  Semaphore(const Semaphore&) = delete;
  Semaphore& operator=(const Semaphore&) = delete;

  // Adds `count` (at least 1) units; *previous, when given, receives the
  // count before. Fails with EOVERFLOW when the maximum would be passed, and
  // with EINVAL for a count below 1. A release that fails costs no lock.
  Status Release(LONG count = 1, LONG* previous = nullptr);

  // Takes one unit, waiting up to `timeout_ms` for one. *acquired tells
  // whether a unit was taken.
  void Wait(DWORD timeout_ms, bool* acquired);

  // The current count (for tests; it may change at once).
  LONG CountForTesting() const;

 private:
  struct State;
  std::unique_ptr<State> m_state;
};

}  // namespace vx::platform

#endif
