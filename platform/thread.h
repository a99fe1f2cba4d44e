// Threads: start a function on a thread of its own, wait for it with a
// time-out, read its exit code.
//
// Windows behaviour callers rely on, and where this layer differs:
// - a thread runs until its function returns; its exit code is the value
//   the function returned;
// - a wait takes milliseconds: 0 polls, INFINITE (0xFFFFFFFF) waits without
//   limit; time-outs run on the monotonic clock;
// - there is no forced termination (TerminateThread). A thread that must be
//   given up on is detached instead: it runs on to the end of its function,
//   keeping alive whatever its function owns (capture shared state by
//   std::shared_ptr, never by a raw pointer to an object that may die first),
//   so nothing it was in the middle of is left half done;
// - a thread may be asked to run at a lower or higher priority; where the
//   system refuses (raising needs privileges on Linux) the call fails and the
//   thread keeps its priority. kLowest is the least share of the processor
//   that an unprivileged thread can take (nice 19 on Linux), so background
//   work yields to everything else.
// Each started thread first runs the start hook, when one is set, so that a
// crash handler can prepare per-thread state (an alternate signal stack).
#ifndef VXBASE_PLATFORM_THREAD_H
#define VXBASE_PLATFORM_THREAD_H

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/status.h"
#include "platform/win_types.h"

namespace vx::platform {

// A system-wide number of a thread, stable while it runs (the kernel thread
// id on Linux, GetCurrentThreadId on Windows).
using ThreadId = std::uint64_t;
ThreadId CurrentThreadId();

// The priorities of SetThreadPriority, from THREAD_PRIORITY_LOWEST to
// THREAD_PRIORITY_HIGHEST.
enum class ThreadPriority { kLowest, kBelowNormal, kNormal, kAboveNormal, kHighest };

// Changes the calling thread's own priority; a thread that lowers itself
// before its work starts never runs that work at the old priority.
Status SetCurrentThreadPriority(ThreadPriority priority);

// Runs on every thread that Thread starts, before its function. Set it once,
// before threads are started; null removes it.
using ThreadStartHook = void (*)();
void SetThreadStartHook(ThreadStartHook hook);

// One thread. Not copyable. The destructor never blocks and never kills: a
// thread that is still running is detached (see the file comment).
class Thread {
 public:
  Thread();
  ~Thread();
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  // Starts `body` on a new thread with the default stack. Fails when this
  // object already holds a thread, or the system refuses; nothing runs then.
  // An exception that escapes `body` ends the process (std::terminate):
  // bodies catch what they throw.
  Status Start(std::function<unsigned()> body);

  // Waits up to `timeout_ms` for the thread to end. *ended tells whether it
  // did; when it did, the thread is reaped, ExitCode() holds its result and
  // this object is free for another Start. Fails (with *ended false) when
  // no thread is held, or when called on the thread itself, which would wait
  // forever.
  Status Join(DWORD timeout_ms, bool* ended);

  // Gives the thread up: it runs on unobserved and frees itself at its end.
  void Detach();

  // Changes the held thread's priority (see the file comment).
  Status SetPriority(ThreadPriority priority);

  bool IsStarted() const { return m_state != nullptr; }
  // The held thread's id (0 when none is held).
  ThreadId id() const;
  // The exit code of the last thread that Join reaped (0 before that).
  unsigned ExitCode() const { return m_exit_code; }

  struct State;  // shared by the owner and the thread

 private:
  std::shared_ptr<State> m_state;
  unsigned m_exit_code = 0;
};

}  // namespace vx::platform

#endif
