// File watches over inotify. The watch asks for IN_ATTRIB (which unlink
// raises by changing the link count while we hold the file open),
// IN_MOVE_SELF and IN_DELETE_SELF. A helper thread blocks in poll(2) on the
// inotify descriptor and an eventfd that Stop signals, and turns every event
// into a flag that writers read without a system call. One inotify instance
// per watch keeps watches independent; the per-user instance limit makes
// Start fail, and callers then check on every write instead.
#include "platform/file_watch.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "platform/thread.h"

namespace vx::platform {
namespace {
std::atomic<bool> g_watches_enabled{true};
}  // namespace

void SetFileWatchesEnabledForTesting(bool enabled) { g_watches_enabled.store(enabled); }

struct FileWatch::State {
  int inotify_fd = -1;
  int stop_fd = -1;
  std::atomic<bool> changed{false};
  std::mutex mutex;  // for WaitForChangeForTesting only
  std::condition_variable changed_signal;
  Thread thread;

  ~State() {
    if (inotify_fd >= 0) ::close(inotify_fd);
    if (stop_fd >= 0) ::close(stop_fd);
  }

  void MarkChanged() {
    {
      std::lock_guard<std::mutex> lock(mutex);
      changed.store(true, std::memory_order_release);
    }
    changed_signal.notify_all();
  }

  // The helper thread: waits for events until Stop signals the eventfd.
  void Run() {
    alignas(struct inotify_event) char buffer[4096];
    for (;;) {
      struct pollfd fds[2] = {{inotify_fd, POLLIN, 0}, {stop_fd, POLLIN, 0}};
      int r = ::poll(fds, 2, -1);
      if (r < 0) {
        if (errno == EINTR) continue;
        MarkChanged();  // cannot watch any more: make writers check
        return;
      }
      if (fds[1].revents != 0) return;
      if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) {
        MarkChanged();
        return;
      }
      if (fds[0].revents & POLLIN) {
        // Drain what is there; the events' kinds do not matter.
        ssize_t n;
        do {
          n = ::read(inotify_fd, buffer, sizeof buffer);
        } while (n < 0 && errno == EINTR);
        MarkChanged();
      }
    }
  }
};

FileWatch::FileWatch() = default;
FileWatch::~FileWatch() { Stop(); }

Status FileWatch::Start(const std::string& path) {
  Stop();
  if (!g_watches_enabled.load()) return Status::Error("inotify_init1", ENOSYS);
  auto state = std::make_shared<State>();
  state->inotify_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (state->inotify_fd < 0) return Status::FromErrno("inotify_init1");
  if (::inotify_add_watch(state->inotify_fd, path.c_str(),
                          IN_ATTRIB | IN_MOVE_SELF | IN_DELETE_SELF) < 0)
    return Status::FromErrno("inotify_add_watch");
  state->stop_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (state->stop_fd < 0) return Status::FromErrno("eventfd");
  // The thread holds the state too, so it never outlives what it reads.
  Status s = state->thread.Start([state]() -> unsigned {
    state->Run();
    return 0;
  });
  if (!s) return s;
  m_state = std::move(state);
  return Status::Ok();
}

void FileWatch::Stop() {
  if (!m_state) return;
  std::shared_ptr<State> state = std::move(m_state);
  std::uint64_t one = 1;
  ssize_t n;
  do {
    n = ::write(state->stop_fd, &one, sizeof one);
  } while (n < 0 && errno == EINTR);
  bool ended = false;
  if (n == sizeof one) state->thread.Join(INFINITE, &ended);
  // A thread that could not be told to stop is left to run; it keeps the
  // state alive through its own reference.
  if (!ended) state->thread.Detach();
}

bool FileWatch::Changed() const {
  return m_state == nullptr || m_state->changed.load(std::memory_order_acquire);
}

void FileWatch::Rearm() {
  if (m_state) m_state->changed.store(false, std::memory_order_release);
}

bool FileWatch::WaitForChangeForTesting(DWORD timeout_ms) const {
  if (!m_state) return true;
  std::unique_lock<std::mutex> lock(m_state->mutex);
  auto changed = [this] { return m_state->changed.load(); };
  if (timeout_ms == INFINITE) {
    m_state->changed_signal.wait(lock, changed);
    return true;
  }
  return m_state->changed_signal.wait_for(lock, std::chrono::milliseconds(timeout_ms), changed);
}

}  // namespace vx::platform
