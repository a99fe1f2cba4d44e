// Named mutexes over flock(2) on a lock file, one file per name, in a folder
// that only the user can enter (UserRuntimeFolder, platform/runtime_folder.h).
// Lock files are created with mode 0600 and never deleted (deleting a lock
// file while another process waits on it would split the lock in two).
//
// The kernel releases a flock lock when the last descriptor of its open file
// description closes, so a process that dies while holding the lock frees
// it. flock locks belong to open file descriptions, not threads, so within
// one process all handles of a name share one descriptor and one in-process
// mutex; recursion and the owning thread are tracked here. A forked child
// would share the parent's open file description (and so its lock): after a
// fork the child opens the file again before it first locks.
#include "platform/named_mutex.h"
#include "platform/posix/regular_file_internal.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <map>
#include <mutex>

#include "platform/runtime_folder.h"

namespace vx::platform {
namespace {

// Incremented in the child of every fork.
std::atomic<unsigned> g_fork_generation{0};
void OnForkChild() { g_fork_generation.fetch_add(1); }

// A token per live thread; its address is unique while the thread runs.
thread_local char t_thread_token;

// Letters, digits, '.', '_' and '-' as they are, %XX for other bytes; names
// that would make a long file name are shortened to a 64-bit hash.
std::string LockFileName(const std::string& name) {
  std::string out = "vxbase-mutex-";
  for (unsigned char c : name) {
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                 c == '.' || c == '_' || c == '-';
    if (plain) {
      out += static_cast<char>(c);
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    }
  }
  if (out.size() > 200) {
    std::uint64_t h = 14695981039346656037ull;  // FNV-1a
    for (unsigned char c : name) h = (h ^ c) * 1099511628211ull;
    char buf[40];
    std::snprintf(buf, sizeof buf, "vxbase-mutex-#%016llx", static_cast<unsigned long long>(h));
    out = buf;
  }
  return out;
}

Status OpenLockFile(const std::string& path, int* fd_out) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return Status::FromErrno("open");
  struct stat st;
  if (Status s = detail::KeepIfRegular(fd, &st); !s.ok())
    return s.error() == EINVAL ? Status::Error("open", EACCES) : s;  // another kind of file: refused
  if (st.st_uid != ::geteuid()) {
    ::close(fd);
    return Status::Error("open", EACCES);
  }
  *fd_out = fd;
  return Status::Ok();
}

}  // namespace

struct NamedMutex::Shared {
  std::string path;
  std::mutex in_process;  // held by the owning thread while it holds the lock
  std::atomic<const void*> owner{nullptr};
  unsigned depth = 0;     // owner only
  int fd = -1;            // changed by the owner only (after a fork)
  unsigned generation = 0;

  ~Shared() {
    if (depth > 0) in_process.unlock();
    if (fd >= 0) ::close(fd);  // releases the flock lock with the last descriptor
  }
};

namespace {
struct Registry {
  std::mutex mutex;
  std::map<std::string, std::weak_ptr<NamedMutex::Shared>> by_path;
};
// Never destroyed: handles may outlive every other static object.
Registry& GetRegistry() {
  static Registry* registry = [] {
    ::pthread_atfork(nullptr, nullptr, &OnForkChild);
    return new Registry;
  }();
  return *registry;
}
}  // namespace

Status NamedMutex::LockDirectory(std::string* path) { return UserRuntimeFolder(path); }

NamedMutex::NamedMutex() = default;
NamedMutex::~NamedMutex() = default;

Status NamedMutex::Open(const std::string& name) {
  if (name.empty()) return Status::Error("open", EINVAL);
  std::string folder;
  Status s = LockDirectory(&folder);
  if (!s) return s;
  std::string path = folder + "/" + LockFileName(name);

  Registry& registry = GetRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  std::shared_ptr<Shared> shared = registry.by_path[path].lock();
  if (!shared) {
    int fd = -1;
    s = OpenLockFile(path, &fd);
    if (!s) return s;
    shared = std::make_shared<Shared>();
    shared->path = path;
    shared->fd = fd;
    shared->generation = g_fork_generation.load();
    registry.by_path[path] = shared;
  }
  m_shared = std::move(shared);
  return Status::Ok();
}

Status NamedMutex::Lock() {
  if (!m_shared) return Status::Error("flock", EBADF);
  Shared& sh = *m_shared;
  if (sh.owner.load(std::memory_order_relaxed) == &t_thread_token) {
    ++sh.depth;
    return Status::Ok();
  }
  sh.in_process.lock();
  unsigned generation = g_fork_generation.load();
  if (sh.generation != generation) {
    // A forked child: take a descriptor of its own.
    int fd = -1;
    Status s = OpenLockFile(sh.path, &fd);
    if (!s) {
      sh.in_process.unlock();
      return s;
    }
    ::close(sh.fd);
    sh.fd = fd;
    sh.generation = generation;
  }
  int r;
  do {
    r = ::flock(sh.fd, LOCK_EX);
  } while (r != 0 && errno == EINTR);
  if (r != 0) {
    Status s = Status::FromErrno("flock");
    sh.in_process.unlock();
    return s;
  }
  sh.depth = 1;
  sh.owner.store(&t_thread_token, std::memory_order_relaxed);
  return Status::Ok();
}

Status NamedMutex::Unlock() {
  if (!m_shared) return Status::Error("flock", EBADF);
  Shared& sh = *m_shared;
  if (sh.owner.load(std::memory_order_relaxed) != &t_thread_token) return Status::Error("flock", EPERM);
  if (--sh.depth > 0) return Status::Ok();
  sh.owner.store(nullptr, std::memory_order_relaxed);
  Status result;
  if (::flock(sh.fd, LOCK_UN) != 0) result = Status::FromErrno("flock");
  sh.in_process.unlock();
  return result;
}

}  // namespace vx::platform
