// Events: a signalled/clear flag that threads wait on, addressed by a HANDLE
// so that the thread that waits and the thread that signals need share only
// the handle (a request posted to another thread can carry it).
//
// Windows behaviour callers rely on:
// - a manual-reset event stays signalled after SetEvent until ResetEvent and
//   releases every waiter; an auto-reset event releases exactly one waiter
//   (or, with none waiting, the next thread that waits) and clears itself;
// - PulseEvent releases the threads waiting at that moment (all of them for
//   manual reset, one for auto reset) and leaves the event clear; a thread
//   that starts waiting after the pulse is not released by it;
// - a wait takes a time-out in milliseconds: 0 tests the state without
//   blocking, INFINITE (0xFFFFFFFF) waits without limit; time-outs are
//   measured on a monotonic clock, so changing the wall clock moves nothing;
// - a name makes CreateEvent open the existing event of that name (its
//   reset mode and initial state are then ignored) or create it; the event
//   lives until its last handle is closed.
// Every handle must be closed exactly once with CloseEvent and not used
// afterwards.
#ifndef VXBASE_PLATFORM_EVENT_H
#define VXBASE_PLATFORM_EVENT_H

#include "platform/status.h"
#include "platform/win_types.h"

namespace vx::platform {

enum class EventReset { kManual, kAuto };
enum class EventState { kClear, kSignaled };
enum class WaitResult { kSignaled, kTimeout, kFailed };

// Creates an event, or opens the event called `name` when one exists
// (`name` null or empty: an unnamed event). `*already_existed`, when given,
// tells which. On failure `*event` is null.
Status CreateEvent(EventReset reset, EventState initial, const char* name, HANDLE* event,
                   bool* already_existed = nullptr);
Status CloseEvent(HANDLE event);
Status SetEvent(HANDLE event);
Status ResetEvent(HANDLE event);
Status PulseEvent(HANDLE event);
// Blocks until the event is signalled or `timeout_ms` passed. kFailed (with
// a null handle or a failed system call) is never a success.
WaitResult WaitForEvent(HANDLE event, DWORD timeout_ms);

// How many threads are blocked in WaitForEvent on `event` now, so that tests
// can wait for waiters to arrive without sleeping.
unsigned EventWaiterCountForTesting(HANDLE event);

}  // namespace vx::platform

#endif
