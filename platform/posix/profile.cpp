// Private profile files on POSIX, where the system has no profile functions.
//
// Every read-modify-write holds flock(2) on a lock file in the user's
// runtime folder (mode 0600, named after the file's real path) for its whole
// length, plus a per-path mutex, since flock does not exclude threads that
// share one descriptor. The lock is per user: writers of different accounts
// (root through sudo with the user's home) do not exclude each other. The
// new text goes to "<file>.<pid>.tmp" and is renamed over the file, so a
// writer killed at any moment leaves either the old or the new file; where
// that would change the file (see profile.h) it is rewritten in place
// instead. The temporary name is the process's own, so writers that do not
// share a lock (other accounts) never write or rename each other's
// temporary file; leftovers of killed writers are removed by later ones.
//
// Reads are served from a per-process cache of the parsed file. The cache is
// only used while it provably matches the file: every writer increments a
// counter kept in the lock file before it renames, and a reader uses its copy
// only when the counter, the lock file's identity and the file's identity
// (inode, size, times) are all unchanged; otherwise it reloads under a shared
// flock, which no writer holds then. A process killed between the increment
// and the rename costs the others a reload, never a stale value. Edits by
// programs that ignore the lock (an editor) are caught by the identity check
// on a best-effort basis.
#include "platform/profile.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "platform/profile_text.h"
#include "platform/runtime_folder.h"

namespace vx::platform {
namespace {

// Files larger than this are not settings files: they read as empty and are
// never rewritten (which would lose what could not be read).
constexpr std::size_t kMaxFileSize = 32u << 20;

std::atomic<ProfileDurability> g_durability{ProfileDurability::kReplace};

struct FileId {
  bool exists = false;
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  timespec mtime{};
  timespec ctime{};

  static FileId From(const struct stat& st) {
    FileId id;
    id.exists = true;
    id.dev = st.st_dev;
    id.ino = st.st_ino;
    id.size = st.st_size;
    id.mtime = st.st_mtim;
    id.ctime = st.st_ctim;
    return id;
  }
  bool operator==(const FileId& o) const {
    if (exists != o.exists) return false;
    if (!exists) return true;
    return dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
           mtime.tv_nsec == o.mtime.tv_nsec && ctime.tv_sec == o.ctime.tv_sec &&
           ctime.tv_nsec == o.ctime.tv_nsec;
  }
};

Status StatId(const std::string& path, FileId* id) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    *id = FileId();
    return errno == ENOENT ? Status::Ok() : Status::FromErrno("stat");
  }
  *id = FileId::From(st);
  return Status::Ok();
}

int OpenRetry(const char* path, int flags, mode_t mode = 0) {
  int fd;
  do {
    fd = ::open(path, flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Closes `fd`, keeping errno of an earlier failure.
void CloseQuietly(int fd) {
  int saved = errno;
  ::close(fd);
  errno = saved;
}

// Reads the whole file; a missing file is empty text. Anything but a
// regular file is refused (EINVAL): the open never blocks, so a fifo put in
// the file's place cannot hang a reader that holds the lock.
Status ReadText(const std::string& path, std::string* text, FileId* id) {
  text->clear();
  int fd = OpenRetry(path.c_str(), O_RDONLY | O_NONBLOCK);
  if (fd < 0) {
    *id = FileId();
    return errno == ENOENT ? Status::Ok() : Status::FromErrno("open");
  }
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    Status s = Status::FromErrno("fstat");
    CloseQuietly(fd);
    return s;
  }
  if (!S_ISREG(st.st_mode)) {
    CloseQuietly(fd);
    return Status::Error("open", EINVAL);
  }
  *id = FileId::From(st);
  if (static_cast<std::uint64_t>(st.st_size) > kMaxFileSize) {
    CloseQuietly(fd);
    return Status::Error("read", EFBIG);
  }
  text->resize(static_cast<std::size_t>(st.st_size));
  std::size_t done = 0;
  for (;;) {
    if (done == text->size()) {
      if (text->size() >= kMaxFileSize + 1) break;
      text->resize(std::min(text->size() + 4096, kMaxFileSize + 1));  // the file grew
    }
    ssize_t n = ::read(fd, &(*text)[done], text->size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      Status s = Status::FromErrno("read");
      CloseQuietly(fd);
      return s;
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  if (done > kMaxFileSize) return Status::Error("read", EFBIG);
  text->resize(done);
  return Status::Ok();
}

std::string FolderOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// The file that `path` names once symbolic links are followed, a dangling
// last link included (a write then creates its target, as open(O_CREAT)
// would): writes go through a link and leave it in place.
Status ResolveLinks(const std::string& path, std::string* target) {
  std::string p = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
      *target = p;
      return Status::Ok();
    }
    char buf[4096];
    ssize_t n = ::readlink(p.c_str(), buf, sizeof buf);
    if (n < 0) return Status::FromErrno("readlink");
    if (n == static_cast<ssize_t>(sizeof buf)) return Status::Error("readlink", ENAMETOOLONG);
    std::string link(buf, static_cast<std::size_t>(n));
    p = !link.empty() && link[0] == '/' ? link : FolderOf(p) + "/" + link;
  }
  return Status::Error("readlink", ELOOP);
}

// The file's own write permission, honoured before any write. Windows
// refuses a read-only file to everybody, so root, whom the permission bits
// do not bind, still needs a file with some write bit.
Status CheckWritable(const std::string& path, const struct stat& st) {
  if (::geteuid() == 0) return (st.st_mode & 0222) != 0 ? Status::Ok() : Status::Error("access", EACCES);
  if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) return Status::FromErrno("access");
  return Status::Ok();
}

Status Fdatasync(int fd) {
  int r;
  do {
    r = ::fdatasync(fd);
  } while (r != 0 && errno == EINTR);
  return r == 0 ? Status::Ok() : Status::FromErrno("fdatasync");
}

Status WriteAll(int fd, const std::string& text) {
  const char* p = text.data();
  std::size_t left = text.size();
  off_t at = 0;
  while (left > 0) {
    ssize_t n = ::pwrite(fd, p, left, at);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Status::FromErrno("write");
    }
    p += n;
    at += n;
    left -= static_cast<std::size_t>(n);
  }
  return Status::Ok();
}

// Removes the temporary files "<name>.<pid>.tmp" beside `path` that writers
// of this user left when they were killed (their process is gone).
void RemoveLeftoverTempFiles(const std::string& path) {
  const std::string folder = FolderOf(path);
  const std::size_t slash = path.rfind('/');
  const std::string prefix = (slash == std::string::npos ? path : path.substr(slash + 1)) + ".";
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return;
  const int dfd = ::dirfd(dir);
  while (dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name.size() <= prefix.size() + 4 || name.compare(0, prefix.size(), prefix) != 0 ||
        name.compare(name.size() - 4, 4, ".tmp") != 0)
      continue;
    const std::string digits = name.substr(prefix.size(), name.size() - prefix.size() - 4);
    if (digits.empty() || digits.size() > 9 ||
        digits.find_first_not_of("0123456789") != std::string::npos)
      continue;
    const pid_t pid = static_cast<pid_t>(std::atol(digits.c_str()));
    if (pid == ::getpid() || pid <= 0 || ::kill(pid, 0) == 0 || errno != ESRCH) continue;
    struct stat st;
    if (::fstatat(dfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
        st.st_uid == ::geteuid())
      ::unlinkat(dfd, name.c_str(), 0);
  }
  ::closedir(dir);
}

// Writes `text` to the temporary file beside `path` and renames it over
// `path`. Called with the exclusive lock held, so the temporary name (the
// process's own) is this writer's alone; a leftover is removed first. The new
// file gets the owner, group and mode of the one it replaces (`old`, null
// for a new file, which is private to its user). Sets *in_place, writing
// nothing, when the replacement cannot be made as it should (no temporary
// file can be created in the folder, or the owner cannot be kept): the
// caller then writes the file in place.
Status ReplaceFile(const std::string& path, const std::string& text, const struct stat* old,
                   bool* in_place) {
  *in_place = false;
  const bool sync = g_durability.load(std::memory_order_relaxed) == ProfileDurability::kSyncAndReplace;
  const std::string tmp = ProfileTempPath(path);
  // Any reason the temporary file cannot be had sends an existing file to
  // the rewrite in place, except a full disk, where that rewrite could tear
  // the file.
  auto fallback = [old](int error) {
    return old != nullptr && error != ENOSPC && error != EDQUOT && error != EIO;
  };
  if (::unlink(tmp.c_str()) != 0 && errno != ENOENT) {
    *in_place = fallback(errno);
    return Status::FromErrno("unlink");
  }
  RemoveLeftoverTempFiles(path);
  int fd = OpenRetry(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
  if (fd < 0) {
    *in_place = fallback(errno);
    return Status::FromErrno("open");
  }
  Status s;
  if (old != nullptr) {
    if ((old->st_uid != ::geteuid() || old->st_gid != ::getegid()) &&
        ::fchown(fd, old->st_uid, old->st_gid) != 0) {
      s = Status::FromErrno("fchown");
      *in_place = true;
    } else if (::fchmod(fd, old->st_mode & 07777) != 0) {
      s = Status::FromErrno("fchmod");
    }
  }
  if (s) s = WriteAll(fd, text);
  if (s && sync) s = Fdatasync(fd);
  if (::close(fd) != 0 && s.ok() && errno != EINTR) s = Status::FromErrno("close");
  if (s.ok() && ::rename(tmp.c_str(), path.c_str()) != 0) s = Status::FromErrno("rename");
  if (!s.ok()) {
    ::unlink(tmp.c_str());
    return s;
  }
  if (sync) {
    int dfd = OpenRetry(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY);
    if (dfd < 0) return Status::FromErrno("open");
    int r;
    do {
      r = ::fsync(dfd);
    } while (r != 0 && errno == EINTR);
    Status ds = r == 0 ? Status::Ok() : Status::FromErrno("fsync");
    ::close(dfd);
    return ds;
  }
  return Status::Ok();
}

// Overwrites the existing regular file `path` with `text`. Not atomic: a
// writer killed on the way can leave a mix of old and new text. The room for
// a longer text is taken before the first byte is written, so a full disk
// (or a file size limit) fails the write with the file as it was.
Status WriteInPlace(const std::string& path, const std::string& text) {
  int fd = OpenRetry(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return Status::FromErrno("open");
  struct stat st;
  Status s;
  if (::fstat(fd, &st) != 0) s = Status::FromErrno("fstat");
  else if (!S_ISREG(st.st_mode)) s = Status::Error("open", EINVAL);
  if (s && static_cast<std::uint64_t>(text.size()) > static_cast<std::uint64_t>(st.st_size)) {
    const int r = ::posix_fallocate(fd, 0, static_cast<off_t>(text.size()));
    // A file system without the call still gets the write (and the risk).
    if (r != 0 && r != EOPNOTSUPP && r != EINVAL) s = Status::Error("fallocate", r);
  }
  if (s) s = WriteAll(fd, text);
  if (s) {
    int r;
    do {
      r = ::ftruncate(fd, static_cast<off_t>(text.size()));
    } while (r != 0 && errno == EINTR);
    if (r != 0) s = Status::FromErrno("ftruncate");
  }
  if (s && g_durability.load(std::memory_order_relaxed) == ProfileDurability::kSyncAndReplace)
    s = Fdatasync(fd);
  if (::close(fd) != 0 && s.ok() && errno != EINTR) s = Status::FromErrno("close");
  return s;
}

// Makes `text` the content of the settings file `file`: through a symbolic
// link to its target, honouring a read-only file, by an atomic replacement
// where one can keep the file as it was (owner, group, mode, other hard
// links), in place otherwise.
Status WriteFileText(const std::string& file, const std::string& text) {
  std::string path;
  Status s = ResolveLinks(file, &path);
  if (!s) return s;
  struct stat st;
  const bool exists = ::lstat(path.c_str(), &st) == 0;
  if (!exists && errno != ENOENT) return Status::FromErrno("lstat");
  if (exists) {
    if (!S_ISREG(st.st_mode)) return Status::Error("open", EINVAL);
    s = CheckWritable(path, st);
    if (!s) return s;
    // Replacing one name of a file with several would split it.
    if (st.st_nlink > 1) return WriteInPlace(path, text);
  }
  bool in_place = false;
  s = ReplaceFile(path, text, exists ? &st : nullptr, &in_place);
  if (s || !in_place) return s;
  return WriteInPlace(path, text);
}

// Deletes the settings file `file`: its target when it is a symbolic link
// (the link stays and the next write re-creates the target); a file with
// other hard links is emptied instead, keeping it one file.
Status DeleteFileText(const std::string& file) {
  std::string path;
  Status s = ResolveLinks(file, &path);
  if (!s) return s;
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT ? Status::Ok() : Status::FromErrno("lstat");
  if (S_ISREG(st.st_mode)) {
    s = CheckWritable(path, st);
    if (!s) return s;
    if (st.st_nlink > 1) return WriteInPlace(path, std::string());
  }
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return Status::FromErrno("unlink");
  return Status::Ok();
}

// One settings file as this process sees it: its lock file and its cache.
struct Entry {
  ~Entry() {
    if (lock_fd >= 0) ::close(lock_fd);
  }
  std::mutex mu;  // guards everything below
  std::string lock_path;  // ProfileLockPath, found once
  int lock_fd = -1;
  bool lock_writable = false;
  dev_t lock_dev = 0;
  ino_t lock_ino = 0;
  bool cached = false;
  std::uint64_t counter = 0;
  FileId id;
  ProfileText doc;
};

std::shared_ptr<Entry> GetEntry(const std::string& file) {
  // Never destroyed: profile calls may come from other objects' destructors
  // at exit.
  static std::mutex* mu = new std::mutex;
  static auto* entries = new std::unordered_map<std::string, std::shared_ptr<Entry>>;
  std::lock_guard<std::mutex> lock(*mu);
  auto it = entries->find(file);
  if (it != entries->end()) return it->second;
  // Keep a handful of files open. An evicted entry may live on with a caller
  // that still uses it; that is safe, as two descriptors of one lock file
  // exclude each other and the counter keeps both caches honest.
  if (entries->size() >= 16) entries->erase(entries->begin());
  auto e = std::make_shared<Entry>();
  entries->emplace(file, e);
  return e;
}

std::uint64_t ReadCounter(int fd) {
  std::uint64_t v = 0;
  ssize_t n;
  do {
    n = ::pread(fd, &v, sizeof v, 0);
  } while (n < 0 && errno == EINTR);
  return n == static_cast<ssize_t>(sizeof v) ? v : 0;
}

Status WriteCounter(int fd, std::uint64_t v) {
  ssize_t n;
  do {
    n = ::pwrite(fd, &v, sizeof v, 0);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return Status::FromErrno("pwrite");
  if (n != static_cast<ssize_t>(sizeof v)) return Status::Error("pwrite", EIO);
  return Status::Ok();
}

void DropLock(Entry& e) {
  if (e.lock_fd >= 0) ::close(e.lock_fd);
  e.lock_fd = -1;
  e.lock_writable = false;
  e.cached = false;
}

// True while the lock file at `lock_path` is the one `e` holds open.
bool LockFileCurrent(const Entry& e, const std::string& lock_path) {
  struct stat st;
  return ::stat(lock_path.c_str(), &st) == 0 && st.st_dev == e.lock_dev && st.st_ino == e.lock_ino;
}

Status OpenLock(Entry& e, const std::string& lock_path, bool need_write) {
  if (e.lock_fd >= 0 && (e.lock_writable || !need_write)) return Status::Ok();
  DropLock(e);
  bool writable = true;
  int fd = OpenRetry(lock_path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK, 0600);
  if (fd < 0 && !need_write && (errno == EACCES || errno == EROFS || errno == EPERM)) {
    writable = false;
    fd = OpenRetry(lock_path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
  }
  if (fd < 0) return Status::FromErrno("open");
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    Status s = Status::FromErrno("fstat");
    CloseQuietly(fd);
    return s;
  }
  if (!S_ISREG(st.st_mode)) {
    CloseQuietly(fd);
    return Status::Error("open", EINVAL);
  }
  e.lock_fd = fd;
  e.lock_writable = writable;
  e.lock_dev = st.st_dev;
  e.lock_ino = st.st_ino;
  return Status::Ok();
}

class [[nodiscard]] FlockHold {
 public:
  FlockHold() = default;
  ~FlockHold() { Release(); }
  FlockHold(const FlockHold&) = delete;
  FlockHold& operator=(const FlockHold&) = delete;
  void Hold(int fd) { m_fd = fd; }
  void Release() {
    if (m_fd >= 0) ::flock(m_fd, LOCK_UN);
    m_fd = -1;
  }

 private:
  int m_fd = -1;
};

// The entry's lock file. Called with e.mu held.
const std::string& LockPathOf(Entry& e, const std::string& file) {
  if (e.lock_path.empty()) e.lock_path = ProfileLockPath(file);
  return e.lock_path;
}

// Takes the cross-process lock (LOCK_SH or LOCK_EX). Called with e.mu held.
Status TakeLock(Entry& e, const std::string& file, int op, bool need_write, FlockHold* hold) {
  const std::string& lock_path = LockPathOf(e, file);
  if (lock_path.empty()) return Status::Error("open", ENOENT);
  for (int attempt = 0; attempt < 16; ++attempt) {
    Status s = OpenLock(e, lock_path, need_write);
    if (!s) return s;
    int r;
    do {
      r = ::flock(e.lock_fd, op);
    } while (r != 0 && errno == EINTR);
    if (r != 0) return Status::FromErrno("flock");
    if (LockFileCurrent(e, lock_path)) {
      hold->Hold(e.lock_fd);
      return Status::Ok();
    }
    // Someone removed or replaced the lock file: a lock on the old one
    // excludes nobody. Open the current one.
    ::flock(e.lock_fd, LOCK_UN);
    DropLock(e);
  }
  return Status::Error("flock", EAGAIN);
}

// Makes e.doc the file's current text. Called with e.mu and the flock held.
Status LoadLocked(Entry& e, const std::string& file) {
  const std::uint64_t counter = ReadCounter(e.lock_fd);
  FileId id;
  Status s = StatId(file, &id);
  if (s && e.cached && counter == e.counter && id == e.id) return Status::Ok();
  e.cached = false;
  std::string text;
  s = ReadText(file, &text, &id);
  if (!s) return s;
  e.doc.Assign(std::move(text));
  e.counter = counter;
  e.id = id;
  e.cached = true;
  return Status::Ok();
}

// The batch open on this thread, if any (see ProfileBatch). While it is
// open its thread holds the entry's mutex and the exclusive flock, and every
// profile call of that thread on its file works on the entry's text alone.
struct BatchState {
  std::string file;
  std::shared_ptr<Entry> entry;
  std::unique_lock<std::mutex> mu_lock;
  FlockHold hold;
  bool dirty = false;    // the text differs from the file
  bool deleted = false;  // the file was deleted in the batch
};
thread_local BatchState* t_batch = nullptr;

BatchState* ActiveBatch(const std::string& file) {
  return t_batch != nullptr && t_batch->file == file ? t_batch : nullptr;
}

// Runs `use` on the file's current text.
template <typename Use>
void WithText(const std::string& file, Use&& use) {
  if (BatchState* batch = ActiveBatch(file)) {
    use(batch->entry->doc);
    return;
  }
  if (file.empty()) {
    use(ProfileText());
    return;
  }
  std::shared_ptr<Entry> entry = GetEntry(file);
  Entry& e = *entry;
  std::lock_guard<std::mutex> lock(e.mu);
  if (e.cached && e.lock_fd >= 0 && LockFileCurrent(e, LockPathOf(e, file)) &&
      ReadCounter(e.lock_fd) == e.counter) {
    FileId id;
    if (StatId(file, &id) && id == e.id) {
      use(e.doc);
      return;
    }
  }
  FlockHold hold;
  if (TakeLock(e, file, LOCK_SH, false, &hold) && LoadLocked(e, file)) {
    hold.Release();
    use(e.doc);
    return;
  }
  // No lock file can be had (a read-only folder, another user's lock file):
  // read the file as it is, without caching what cannot be kept honest.
  std::string text;
  FileId id;
  if (!ReadText(file, &text, &id)) text.clear();
  use(ProfileText(std::move(text)));
}

// One read-modify-write. `edit` returns false when it changed nothing, and
// then nothing is written.
template <typename Edit>
Status Modify(const std::string& file, Edit&& edit) {
  if (BatchState* batch = ActiveBatch(file)) {
    if (edit(batch->entry->doc)) {
      batch->entry->cached = false;  // ahead of the file until the commit
      batch->dirty = true;
    }
    return Status::Ok();
  }
  if (file.empty()) return Status::Error("open", ENOENT);
  std::shared_ptr<Entry> entry = GetEntry(file);
  Entry& e = *entry;
  std::lock_guard<std::mutex> lock(e.mu);
  FlockHold hold;
  Status s = TakeLock(e, file, LOCK_EX, true, &hold);
  if (!s) return s;
  s = LoadLocked(e, file);
  if (!s) return s;  // never replace a file that could not be read
  if (!edit(e.doc)) return Status::Ok();
  // The cached text is now ahead of the file; it is trusted again only once
  // the new file is in place.
  e.cached = false;
  // A file this large could not be read back: refuse the write instead.
  if (e.doc.text().size() > kMaxFileSize) return Status::Error("write", EFBIG);
  const std::uint64_t counter = e.counter + 1;
  s = WriteCounter(e.lock_fd, counter);
  if (!s) return s;
  s = WriteFileText(file, e.doc.text());
  if (!s) return s;
  FileId id;
  if (StatId(file, &id) && id.exists) {
    e.counter = counter;
    e.id = id;
    e.cached = true;
  }
  return Status::Ok();
}

bool NamesValid(const char* section, const char* key) {
  return section && key && IsValidSectionName(section) && IsValidKeyName(key);
}

}  // namespace

std::string ProfileLockPath(const std::string& file) {
  std::string folder;
  if (file.empty() || !UserRuntimeFolder(&folder)) return std::string();
  // Named after the file's real path, so that every name of one file (a
  // link, a relative path) takes the same lock.
  std::string path;
  if (!ResolveLinks(file, &path)) path = file;
  if (char* real = ::realpath(FolderOf(path).c_str(), nullptr)) {
    std::size_t slash = path.rfind('/');
    path = std::string(real) + "/" + (slash == std::string::npos ? path : path.substr(slash + 1));
    std::free(real);
  }
  std::uint64_t h = 14695981039346656037ull;  // FNV-1a
  for (unsigned char c : path) h = (h ^ c) * 1099511628211ull;
  char name[48];
  std::snprintf(name, sizeof name, "/vxbase-ini-%016llx.lock", static_cast<unsigned long long>(h));
  return folder + name;
}
std::string ProfileTempPath(const std::string& file) {
  return file + "." + std::to_string(::getpid()) + ".tmp";
}

void SetProfileDurability(ProfileDurability durability) {
  g_durability.store(durability, std::memory_order_relaxed);
}

bool ReadProfileValue(const std::string& file, const char* section, const char* key,
                      std::string* value) {
  if (!section || !key) return false;
  bool found = false;
  WithText(file, [&](const ProfileText& doc) {
    std::string_view v;
    found = doc.Find(section, key, &v);
    if (found) value->assign(v.data(), v.size());
  });
  return found;
}

std::size_t ReadProfileString(const std::string& file, const char* section, const char* key,
                              const char* default_value, char* buffer, std::size_t size) {
  std::string value;
  if (!ReadProfileValue(file, section, key, &value)) value = default_value ? default_value : "";
  if (size == 0 || !buffer) return 0;
  std::size_t n = std::min(::strnlen(value.data(), value.size()), size - 1);
  std::memcpy(buffer, value.data(), n);
  buffer[n] = '\0';
  return n;
}

Status WriteProfileString(const std::string& file, const char* section, const char* key,
                          const char* value) {
  if (!section) return Status::Error("WriteProfileString", EINVAL);
  if (!key) return DeleteProfileSection(file, section);
  if (!value) return DeleteProfileKey(file, section, key);
  if (!NamesValid(section, key)) return Status::Error("WriteProfileString", EINVAL);
  std::string_view line = ProfileValueLine(value);
  return Modify(file, [&](ProfileText& doc) { return doc.Set(section, key, line); });
}

Status DeleteProfileKey(const std::string& file, const char* section, const char* key) {
  if (!section || !key) return Status::Error("DeleteProfileKey", EINVAL);
  return Modify(file, [&](ProfileText& doc) { return doc.DeleteKey(section, key); });
}

Status DeleteProfileSection(const std::string& file, const char* section) {
  if (!section) return Status::Error("DeleteProfileSection", EINVAL);
  return Modify(file, [&](ProfileText& doc) { return doc.DeleteSection(section); });
}

bool ReadProfileSectionLines(const std::string& file, const char* section,
                             std::vector<std::string>* lines) {
  lines->clear();
  if (!section) return false;
  bool found = false;
  WithText(file, [&](const ProfileText& doc) { found = doc.SectionLines(section, lines); });
  return found;
}

std::size_t ReadProfileSection(const std::string& file, const char* section, char* buffer,
                               std::size_t size) {
  if (size == 0 || !buffer) return 0;
  std::vector<std::string> lines;
  ReadProfileSectionLines(file, section, &lines);
  std::size_t total = 0;
  for (const std::string& l : lines) total += l.size() + 1;
  const bool fits = total + 1 < size;
  std::size_t pos = 0;
  for (const std::string& l : lines) {
    // Room must remain for this line's NUL and the final one.
    if (pos + l.size() + 2 > size) break;
    std::memcpy(buffer + pos, l.data(), l.size());
    pos += l.size();
    buffer[pos++] = '\0';
  }
  buffer[pos] = '\0';
  if (pos == 0 && size > 1) buffer[1] = '\0';
  if (fits) return total;
  return size >= 2 ? size - 2 : 0;
}

bool ReadProfileStruct(const std::string& file, const char* section, const char* key, void* data,
                       std::size_t size) {
  if (!data && size > 0) return false;
  std::string text;
  if (!ReadProfileValue(file, section, key, &text)) return false;
  return DecodeProfileStruct(text, data, size);
}

Status WriteProfileStruct(const std::string& file, const char* section, const char* key,
                          const void* data, std::size_t size) {
  if ((!data && size > 0) || !NamesValid(section, key))
    return Status::Error("WriteProfileStruct", EINVAL);
  if (size > kMaxFileSize / 2) return Status::Error("WriteProfileStruct", EFBIG);
  std::string text = EncodeProfileStruct(data, size);
  return Modify(file, [&](ProfileText& doc) { return doc.Set(section, key, text); });
}

Status DeleteProfileFile(const std::string& file) {
  if (BatchState* batch = ActiveBatch(file)) {
    batch->entry->doc.Assign(std::string());
    batch->entry->cached = false;
    batch->dirty = true;
    batch->deleted = true;
    return Status::Ok();
  }
  if (file.empty()) return Status::Error("unlink", ENOENT);
  std::shared_ptr<Entry> entry = GetEntry(file);
  Entry& e = *entry;
  std::lock_guard<std::mutex> lock(e.mu);
  FlockHold hold;
  Status s = TakeLock(e, file, LOCK_EX, true, &hold);
  if (!s) return s;
  e.cached = false;
  s = WriteCounter(e.lock_fd, ReadCounter(e.lock_fd) + 1);
  if (!s) return s;
  return DeleteFileText(file);
}

struct ProfileBatch::State : BatchState {};

ProfileBatch::ProfileBatch(const std::string& file, Start start) {
  if (t_batch != nullptr) return;  // nested: the outer batch (or the file) serves
  if (file.empty()) return;        // no file: every call answers as for a missing one
  auto state = std::make_unique<State>();
  state->file = file;
  state->entry = GetEntry(file);
  Entry& e = *state->entry;
  state->mu_lock = std::unique_lock<std::mutex>(e.mu);
  if (!TakeLock(e, file, LOCK_EX, true, &state->hold) || !LoadLocked(e, file))
    return;  // no lock, or a file that cannot be read: calls go to the file one by one
  if (start == Start::kEmptyFile) {
    e.doc.Assign(std::string());
    e.cached = false;
    state->dirty = true;
    state->deleted = true;
  }
  m_state = std::move(state);
  t_batch = m_state.get();
}

ProfileBatch::~ProfileBatch() { Commit(); }

bool ProfileBatch::active() const { return m_state != nullptr; }

Status ProfileBatch::Commit() {
  if (!m_state) return Status::Ok();
  std::unique_ptr<State> state = std::move(m_state);
  t_batch = nullptr;
  if (!state->dirty) return Status::Ok();
  Entry& e = *state->entry;
  e.cached = false;
  const std::uint64_t counter = e.counter + 1;
  Status s = WriteCounter(e.lock_fd, counter);
  if (!s) return s;
  if (state->deleted && e.doc.text().empty()) {
    s = DeleteFileText(state->file);
    if (!s) return s;
  } else {
    s = WriteFileText(state->file, e.doc.text());
    if (!s) return s;
  }
  FileId id;
  if (StatId(state->file, &id)) {
    e.counter = counter;
    e.id = id;
    e.cached = true;
  }
  return Status::Ok();
}

}  // namespace vx::platform
