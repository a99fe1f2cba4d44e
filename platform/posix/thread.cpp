// Threads over pthreads. pthread_join has no time-out, so each thread shares
// a small state with its owner: the thread marks it done (under a mutex,
// with a condition variable on the monotonic clock) as its last act, the
// owner waits on that with the time-out and joins only a thread that is
// done, which then returns at once. The thread holds its own reference to
// the state, so a detached thread never touches freed memory.
// Priorities map onto nice values of the one thread (setpriority with the
// kernel thread id; Linux applies nice per thread).
#include "platform/thread.h"

#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace vx::platform {
namespace {
std::atomic<ThreadStartHook> g_start_hook{nullptr};
}  // namespace

struct Thread::State {
  pthread_t handle{};
  std::function<unsigned()> body;
  std::mutex mutex;
  std::condition_variable changed;
  ThreadId tid = 0;  // set by the thread when it starts
  bool done = false;
  unsigned exit_code = 0;
};

ThreadId CurrentThreadId() { return static_cast<ThreadId>(::syscall(SYS_gettid)); }

void SetThreadStartHook(ThreadStartHook hook) { g_start_hook.store(hook); }

namespace {
void* RunThread(void* arg) {
  // The thread's own reference to the shared state.
  std::shared_ptr<Thread::State>* owned = static_cast<std::shared_ptr<Thread::State>*>(arg);
  std::shared_ptr<Thread::State> state = std::move(*owned);
  delete owned;
  {
    std::lock_guard<std::mutex> lock(state->mutex);
    state->tid = CurrentThreadId();
  }
  state->changed.notify_all();
  if (ThreadStartHook hook = g_start_hook.load()) hook();
  unsigned code;
  {
    // What the body captured is released before the thread reports itself
    // done, so an owner that joined may rely on it being gone.
    std::function<unsigned()> body = std::move(state->body);
    code = body();
  }
  {
    std::lock_guard<std::mutex> lock(state->mutex);
    state->exit_code = code;
    state->done = true;
  }
  state->changed.notify_all();
  return nullptr;
}
}  // namespace

Thread::Thread() = default;

Thread::~Thread() { Detach(); }

Status Thread::Start(std::function<unsigned()> body) {
  if (m_state) return Status::Error("pthread_create", EBUSY);
  auto state = std::make_shared<State>();
  state->body = std::move(body);
  auto* arg = new std::shared_ptr<State>(state);
  int rc = ::pthread_create(&state->handle, nullptr, &RunThread, arg);
  if (rc != 0) {
    delete arg;
    return Status::Error("pthread_create", rc);
  }
  m_state = std::move(state);
  return Status::Ok();
}

Status Thread::Join(DWORD timeout_ms, bool* ended) {
  *ended = false;
  if (!m_state) return Status::Error("pthread_join", ESRCH);
  if (::pthread_equal(m_state->handle, ::pthread_self())) return Status::Error("pthread_join", EDEADLK);
  {
    std::unique_lock<std::mutex> lock(m_state->mutex);
    auto done = [this] { return m_state->done; };
    if (timeout_ms == INFINITE) {
      m_state->changed.wait(lock, done);
    } else if (!m_state->changed.wait_for(lock, std::chrono::milliseconds(timeout_ms), done)) {
      return Status::Ok();
    }
  }
  int rc = ::pthread_join(m_state->handle, nullptr);
  if (rc != 0) return Status::Error("pthread_join", rc);
  m_exit_code = m_state->exit_code;
  m_state.reset();
  *ended = true;
  return Status::Ok();
}

void Thread::Detach() {
  if (!m_state) return;
  ::pthread_detach(m_state->handle);  // fails only for a thread already joined
  m_state.reset();
}

ThreadId Thread::id() const {
  if (!m_state) return 0;
  std::unique_lock<std::mutex> lock(m_state->mutex);
  m_state->changed.wait(lock, [this] { return m_state->tid != 0; });
  return m_state->tid;
}

namespace {
int NiceValue(ThreadPriority priority) {
  switch (priority) {
    case ThreadPriority::kLowest: return 19;
    case ThreadPriority::kBelowNormal: return 5;
    case ThreadPriority::kNormal: return 0;
    case ThreadPriority::kAboveNormal: return -5;
    case ThreadPriority::kHighest: return -10;
  }
  return 0;
}
}  // namespace

Status SetCurrentThreadPriority(ThreadPriority priority) {
  if (::setpriority(PRIO_PROCESS, static_cast<id_t>(CurrentThreadId()), NiceValue(priority)) != 0)
    return Status::FromErrno("setpriority");
  return Status::Ok();
}

Status Thread::SetPriority(ThreadPriority priority) {
  if (!m_state) return Status::Error("setpriority", ESRCH);
  const int nice_value = NiceValue(priority);
  std::unique_lock<std::mutex> lock(m_state->mutex);
  m_state->changed.wait(lock, [this] { return m_state->tid != 0; });
  // A thread that has ended has no priority left to change; while `done` is
  // clear and the mutex held, the thread and its id still exist.
  if (m_state->done) return Status::Error("setpriority", ESRCH);
  if (::setpriority(PRIO_PROCESS, static_cast<id_t>(m_state->tid), nice_value) != 0)
    return Status::FromErrno("setpriority");
  return Status::Ok();
}

}  // namespace vx::platform
