// POSIX files over open(2)/read(2)/write(2). Windows' share modes have no
// counterpart: any number of handles may open one file; O_APPEND makes
// appends from several handles and processes land whole at the end.
#include "platform/file.h"
#include "platform/posix/regular_file_internal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <utility>
#include <vector>

namespace vx::platform {

// Any error from closing is discarded here; call Close directly to see it.
File::~File() { Close(); }

File::File(File&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    Close();
    m_fd = std::exchange(other.m_fd, -1);
  }
  return *this;
}

// Close resets m_fd to -1 and OpenDescriptor writes the descriptor only on success, so a failed
// Open leaves the file closed.
Status File::Open(const std::string& path, FileAccess access, FileCreation creation, bool append,
                  bool private_mode) {
  Close();
  return OpenDescriptor(path, access, creation, append, private_mode, &m_fd);
}

// O_NONBLOCK keeps the open from blocking on a FIFO that has no writer yet. KeepIfRegular sees the
// descriptor before m_fd takes it; on its failure m_fd stays -1.
Status File::OpenRegularForReading(const std::string& path, LinkPolicy links) {
  Close();
  int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK;
  if (links == LinkPolicy::kNoFollow) flags |= O_NOFOLLOW;
  int fd;
  do {
    fd = ::open(path.c_str(), flags);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return Status::FromErrno("open");
  struct stat st;
  if (Status s = detail::KeepIfRegular(fd, &st); !s.ok()) return s;
  // Reads of a regular file never block anyway; clear the flag all the same
  // so that the descriptor behaves as any other.
  ::fcntl(fd, F_SETFL, flags & ~(O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW));
  m_fd = fd;
  return Status::Ok();
}

Status File::Close() {
  if (m_fd < 0) return Status::Ok();
  return CloseDescriptor(std::exchange(m_fd, -1));
}

// This issues one read, so done may be less than size even before the end, and zero means end of
// file. Reads interrupted by EINTR are retried.
Status File::Read(void* buffer, std::size_t size, std::size_t* done) {
  *done = 0;
  ssize_t n;
  do {
    n = ::read(m_fd, buffer, size);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return Status::FromErrno("read");
  *done = static_cast<std::size_t>(n);
  return Status::Ok();
}

// Short writes are continued until every byte is written or an error other than EINTR occurs.
Status File::Write(const void* buffer, std::size_t size) { return WriteDescriptor(m_fd, buffer, size); }

// Without O_CREAT, kOpenExisting fails with ENOENT on a missing file, and O_EXCL makes kCreateNew
// fail with EEXIST on an existing one. The mode is used only when a file is created, and the umask
// still applies.
Status OpenDescriptor(const std::string& path, FileAccess access, FileCreation creation,
                      bool append, bool private_mode, int* fd_out) {
  int flags = O_CLOEXEC;
  switch (access) {
    case FileAccess::kRead: flags |= O_RDONLY; break;
    case FileAccess::kWrite: flags |= O_WRONLY; break;
    case FileAccess::kReadWrite: flags |= O_RDWR; break;
  }
  switch (creation) {
    case FileCreation::kOpenExisting: break;
    case FileCreation::kOpenAlways: flags |= O_CREAT; break;
    case FileCreation::kCreateAlways: flags |= O_CREAT | O_TRUNC; break;
    case FileCreation::kCreateNew: flags |= O_CREAT | O_EXCL; break;
  }
  if (append) flags |= O_APPEND;
  int fd;
  do {
    fd = ::open(path.c_str(), flags, private_mode ? 0600 : 0644);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return Status::FromErrno("open");
  *fd_out = fd;
  return Status::Ok();
}

Status CloseDescriptor(int fd) {
  // close() must not be retried on EINTR: the descriptor is gone either way.
  if (::close(fd) != 0 && errno != EINTR) return Status::FromErrno("close");
  return Status::Ok();
}

// This loops until size bytes are in or a read returns zero, so a short count means end of file.
// For example, a 10-byte file read with size 16 gives done 10 and Ok. On error, done keeps the
// bytes read before it.
Status ReadDescriptorFully(int fd, void* buffer, std::size_t size, std::size_t* done) {
  char* p = static_cast<char*>(buffer);
  *done = 0;
  while (*done < size) {
    ssize_t n = ::read(fd, p + *done, size - *done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Status::FromErrno("read");
    }
    if (n == 0) break;
    *done += static_cast<std::size_t>(n);
  }
  return Status::Ok();
}

// A partial write advances the pointer. For example, 4096 bytes with write returning 1000 leave
// 3096 bytes to send from p+1000.
Status WriteDescriptor(int fd, const void* buffer, std::size_t size) {
  const char* p = static_cast<const char*>(buffer);
  while (size > 0) {
    ssize_t n = ::write(fd, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Status::FromErrno("write");
    }
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return Status::Ok();
}

// whence goes to lseek unchanged, and position is optional.
Status File::Seek(std::int64_t offset, int whence, std::int64_t* position) {
  off_t r = ::lseek(m_fd, static_cast<off_t>(offset), whence);
  if (r < 0) return Status::FromErrno("lseek");
  if (position) *position = r;
  return Status::Ok();
}

Status File::Size(std::int64_t* size) const {
  struct stat st;
  if (::fstat(m_fd, &st) != 0) return Status::FromErrno("fstat");
  *size = st.st_size;
  return Status::Ok();
}

Status File::Truncate(std::int64_t size) {
  int r;
  do {
    r = ::ftruncate(m_fd, static_cast<off_t>(size));
  } while (r != 0 && errno == EINTR);
  return r == 0 ? Status::Ok() : Status::FromErrno("ftruncate");
}

Status File::Sync() {
  int r;
  do {
    r = ::fsync(m_fd);
  } while (r != 0 && errno == EINTR);
  return r == 0 ? Status::Ok() : Status::FromErrno("fsync");
}

// Matching by device and inode makes a hard link, or a symbolic link that stat follows, count as
// the same file, while a name since replaced by another file does not.
bool File::IsAt(const std::string& path) const {
  struct stat mine, named;
  if (m_fd < 0 || ::fstat(m_fd, &mine) != 0) return false;
  if (::stat(path.c_str(), &named) != 0) return false;
  return mine.st_dev == named.st_dev && mine.st_ino == named.st_ino;
}

// access follows symbolic links, so a dangling link reports false.
bool PathExists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

bool IsDirectory(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// unlink fails on a directory; RemoveFolder handles those.
Status DeletePath(const std::string& path) {
  if (::unlink(path.c_str()) != 0) return Status::FromErrno("unlink");
  return Status::Ok();
}

Status PathSize(const std::string& path, std::int64_t* size) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return Status::FromErrno("stat");
  *size = st.st_size;
  return Status::Ok();
}

Status RenamePath(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return Status::FromErrno("rename");
  return Status::Ok();
}

// Directories that already exist are not an error; the status carries the error code's value.
Status CreateDirectories(const std::string& path) {
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  if (ec) return Status::Error("mkdir", ec.value());
  return Status::Ok();
}

// content is cleared only after the open succeeds, so a failed open leaves it untouched. A read
// error returns with the chunks read so far already appended.
Status ReadWholeFile(const std::string& path, std::string* content, File::LinkPolicy links) {
  File f;
  Status s = f.OpenRegularForReading(path, links);
  if (!s) return s;
  content->clear();
  char buf[65536];
  for (;;) {
    std::size_t n = 0;
    s = f.Read(buf, sizeof buf, &n);
    if (!s) return s;
    if (n == 0) break;
    content->append(buf, n);
  }
  return Status::Ok();
}

// The lstat check catches a directory before any temporary file is made; under kCreateNew it
// catches an existing name, which link also refuses later.
Status ReplaceFileContents(const std::string& path, const std::string& content,
                           ReplaceMode mode) {
  struct stat st;
  if (::lstat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return Status::Error("rename", EISDIR);
    if (mode == ReplaceMode::kCreateNew) return Status::Error("link", EEXIST);
  }
  // A name of our own beside the file, created exclusively (and never
  // through a link), so a planted file or link under that name is never
  // written; the umask applies to the mode as to any new file.
  static std::atomic<unsigned> serial{0};
  std::string tmp;
  int fd = -1;
  for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
    // For example, path "a.cfg", pid 1234 and serial 7 give "a.cfg.1234-7.tmp". Only EEXIST moves
    // on to the next serial, for up to 100 names.
    tmp = path + "." + std::to_string(::getpid()) + "-" + std::to_string(serial.fetch_add(1)) + ".tmp";
    do {
      fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0 && errno != EEXIST) return Status::FromErrno("open");
  }
  if (fd < 0) return Status::Error("open", EEXIST);
  Status s = WriteDescriptor(fd, content.data(), content.size());
  // A close error replaces the status only when the write had succeeded, so the first failure is
  // reported.
  if (::close(fd) != 0 && s && errno != EINTR) s = Status::FromErrno("close");
  if (s) {
    if (mode == ReplaceMode::kCreateNew) {
      // link() never replaces an existing name.
      if (::link(tmp.c_str(), path.c_str()) != 0) s = Status::FromErrno("link");
    } else if (::rename(tmp.c_str(), path.c_str()) != 0) {
      s = Status::FromErrno("rename");
    }
  }
  // After link the temporary name still exists beside the new one, so kCreateNew always removes
  // it. A successful rename consumes it, so it is removed only on failure.
  if (mode == ReplaceMode::kCreateNew || !s) ::unlink(tmp.c_str());
  return s;
}

}  // namespace vx::platform

namespace vx::platform {

// stat follows symbolic links, so a link to a directory reports kDirectory.
Status GetPathKind(const std::string& path, PathKind* kind) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return Status::FromErrno("stat");
  *kind = S_ISREG(st.st_mode) ? PathKind::kFile : S_ISDIR(st.st_mode) ? PathKind::kDirectory : PathKind::kOther;
  return Status::Ok();
}

Status CheckWriteAccess(const std::string& path) {
  if (::access(path.c_str(), W_OK) != 0) return Status::FromErrno("access");
  return Status::Ok();
}

// A TMPDIR that is not absolute is ignored. For example, prefix "vx-" with TMPDIR unset gives the
// pattern "/tmp/vx-XXXXXX", whose last six characters mkdtemp replaces. It creates the directory
// with mode 0700.
Status CreateTemporaryFolder(const std::string& prefix, std::string* path) {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && tmp[0] == '/' ? tmp : "/tmp") + "/" + prefix + "XXXXXX";
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (!::mkdtemp(buf.data())) return Status::FromErrno("mkdtemp");
  *path = buf.data();
  return Status::Ok();
}

// rmdir removes only an empty directory.
Status RemoveFolder(const std::string& path) {
  if (::rmdir(path.c_str()) != 0) return Status::FromErrno("rmdir");
  return Status::Ok();
}

bool StandardErrorIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

}  // namespace vx::platform
