// Threads on Windows: _beginthreadex (CreateThread with the C runtime's
// per-thread set-up), WaitForSingleObject with the time-out, the exit code
// kept in state shared with the owner, and SetThreadPriority. Detaching
// closes the owner's handle; the thread keeps its own reference to the
// shared state.
#include "platform/thread.h"

#include <process.h>
#include <windows.h>

#include <atomic>
#include <cerrno>

#include "platform/win32/win_error_internal.h"

namespace vx::platform {
namespace {
// Each new thread loads the hook once, before its body runs, so setting it affects only threads
// that load it afterwards.
std::atomic<ThreadStartHook> g_start_hook{nullptr};
}  // namespace

// The Thread object and the running thread share this through shared_ptr, so it outlives whichever
// lets go first. exit_code is atomic because the thread stores it while the owner may read it.
struct Thread::State {
  HANDLE handle = nullptr;
  DWORD tid = 0;
  std::function<unsigned()> body;
  std::atomic<unsigned> exit_code{0};
};

ThreadId CurrentThreadId() { return ::GetCurrentThreadId(); }

void SetThreadStartHook(ThreadStartHook hook) { g_start_hook.store(hook); }

namespace {
// Takes over the heap-held shared_ptr passed through void* and deletes that holder. The thread's
// reference then lasts until it returns, even after Detach.
unsigned __stdcall RunThread(void* arg) {
  auto* owned = static_cast<std::shared_ptr<Thread::State>*>(arg);
  std::shared_ptr<Thread::State> state = std::move(*owned);
  delete owned;
  if (ThreadStartHook hook = g_start_hook.load()) hook();
  unsigned code;
  {
    // The body is moved into a local and destroyed in this inner scope, so whatever it captured is
    // released before the exit code is stored.
    std::function<unsigned()> body = std::move(state->body);
    code = body();
  }
  state->exit_code.store(code);
  return code;
}
}  // namespace

Thread::Thread() = default;

Thread::~Thread() { Detach(); }

// Fails with EBUSY while a thread is attached. After a successful Join, or after Detach, m_state
// is empty and Start may run again.
Status Thread::Start(std::function<unsigned()> body) {
  if (m_state) return Status::Error("_beginthreadex", EBUSY);
  auto state = std::make_shared<State>();
  state->body = std::move(body);
  auto* arg = new std::shared_ptr<State>(state);
  unsigned tid = 0;
  // Created suspended so that the handle and id are stored before it runs.
  uintptr_t h = ::_beginthreadex(nullptr, 0, &RunThread, arg, CREATE_SUSPENDED, &tid);
  // _beginthreadex reports failure through errno, which is read at once. The holder is deleted
  // here because RunThread never runs to take it.
  if (h == 0) {
    int err = errno;
    delete arg;
    return Status::Error("_beginthreadex", err);
  }
  state->handle = reinterpret_cast<HANDLE>(h);
  state->tid = tid;
  m_state = std::move(state);
  ::ResumeThread(m_state->handle);
  return Status::Ok();
}

// A time-out returns Ok with *ended false and keeps the state, so Join can be retried. A thread
// joining itself gets EDEADLK.
Status Thread::Join(DWORD timeout_ms, bool* ended) {
  *ended = false;
  if (!m_state) return Status::Error("WaitForSingleObject", ESRCH);
  if (m_state->tid == ::GetCurrentThreadId()) return Status::Error("WaitForSingleObject", EDEADLK);
  DWORD r = ::WaitForSingleObject(m_state->handle, timeout_ms);
  if (r == WAIT_TIMEOUT) return Status::Ok();
  if (r != WAIT_OBJECT_0) return detail::LastError("WaitForSingleObject");
  ::CloseHandle(m_state->handle);
  // The exit code is copied out before the shared state is dropped.
  m_exit_code = m_state->exit_code.load();
  m_state.reset();
  *ended = true;
  return Status::Ok();
}

// Closes only the owner's handle; the thread keeps running on its own reference. The destructor
// calls this, so destroying an unjoined Thread does not wait.
void Thread::Detach() {
  if (!m_state) return;
  ::CloseHandle(m_state->handle);
  m_state.reset();
}

// Returns 0 when no thread is attached.
ThreadId Thread::id() const { return m_state ? m_state->tid : 0; }

Status Thread::SetPriority(ThreadPriority priority) {
  if (!m_state) return Status::Error("SetThreadPriority", ESRCH);
  int value = THREAD_PRIORITY_NORMAL;
  switch (priority) {
    case ThreadPriority::kLowest: value = THREAD_PRIORITY_LOWEST; break;
    case ThreadPriority::kBelowNormal: value = THREAD_PRIORITY_BELOW_NORMAL; break;
    case ThreadPriority::kNormal: value = THREAD_PRIORITY_NORMAL; break;
    case ThreadPriority::kAboveNormal: value = THREAD_PRIORITY_ABOVE_NORMAL; break;
    case ThreadPriority::kHighest: value = THREAD_PRIORITY_HIGHEST; break;
  }
  // A thread that has already ended is reported as ESRCH.
  if (::WaitForSingleObject(m_state->handle, 0) == WAIT_OBJECT_0) return Status::Error("SetThreadPriority", ESRCH);
  if (!::SetThreadPriority(m_state->handle, value)) return detail::LastError("SetThreadPriority");
  return Status::Ok();
}

// Uses the same mapping as Thread::SetPriority, applied to the calling thread's pseudo handle.
Status SetCurrentThreadPriority(ThreadPriority priority) {
  int value = THREAD_PRIORITY_NORMAL;
  switch (priority) {
    case ThreadPriority::kLowest: value = THREAD_PRIORITY_LOWEST; break;
    case ThreadPriority::kBelowNormal: value = THREAD_PRIORITY_BELOW_NORMAL; break;
    case ThreadPriority::kNormal: value = THREAD_PRIORITY_NORMAL; break;
    case ThreadPriority::kAboveNormal: value = THREAD_PRIORITY_ABOVE_NORMAL; break;
    case ThreadPriority::kHighest: value = THREAD_PRIORITY_HIGHEST; break;
  }
  if (!::SetThreadPriority(::GetCurrentThread(), value)) return detail::LastError("SetThreadPriority");
  return Status::Ok();
}

}  // namespace vx::platform
