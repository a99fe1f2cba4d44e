// Append-only record files over open(2) with O_APPEND | O_NOFOLLOW |
// O_NONBLOCK. O_NONBLOCK keeps a fifo planted under the name from blocking
// the open (it fails, or opens and is refused as not a regular file); it has
// no effect on the writes to a regular file. The mode is set with fchmod
// after creation, since the umask could leave group or others bits in.
// Windows has no counterpart to a partial write; here a write cut short by a
// full disk or RLIMIT_FSIZE is taken back with ftruncate.
#include "platform/append_file.h"
#include "platform/posix/regular_file_internal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace vx::platform {

AppendFile::~AppendFile() { Close(); }

void AppendFile::Close() {
  if (m_fd < 0) return;
  ::close(m_fd);  // never retried: the descriptor is gone either way
  m_fd = -1;
}

Status AppendFile::Open(const std::string& path, bool truncate) {
  Close();
  int flags = O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
  int fd;
  // O_EXCL first, so that a file this call creates is known to be new and
  // gets its mode; an existing file keeps the mode its owner gave it.
  bool created = true;
  do {
    fd = ::open(path.c_str(), flags | O_EXCL, 0600);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0 && errno == EEXIST) {
    created = false;
    do {
      fd = ::open(path.c_str(), flags | (truncate ? O_TRUNC : 0), 0600);
    } while (fd < 0 && errno == EINTR);
  }
  if (fd < 0) return Status::FromErrno("open");
  struct stat st;
  if (Status s = detail::KeepIfRegular(fd, &st); !s.ok()) return s;
  if (created && (st.st_mode & 07777) != 0600) ::fchmod(fd, 0600);
  m_fd = fd;
  m_device = static_cast<std::uint64_t>(st.st_dev);
  m_inode = static_cast<std::uint64_t>(st.st_ino);
  return Status::Ok();
}

bool AppendFile::IsStillAt(const std::string& path) const {
  if (m_fd < 0) return false;
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return false;
  return static_cast<std::uint64_t>(st.st_dev) == m_device &&
         static_cast<std::uint64_t>(st.st_ino) == m_inode;
}

Status AppendFile::Append(const void* data, std::size_t size) {
  if (m_fd < 0) return Status::Error("write", EBADF);
  const char* p = static_cast<const char*>(data);
  std::size_t done = 0;
  int error = 0;
  while (done < size) {
    ssize_t n = ::write(m_fd, p + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = errno;
      break;
    }
    if (n == 0) {
      error = ENOSPC;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  if (done == size) return Status::Ok();
  if (done > 0) {
    // With O_APPEND the offset is just past what this call wrote.
    off_t end = ::lseek(m_fd, 0, SEEK_CUR);
    if (end >= static_cast<off_t>(done)) {
      int r;
      do {
        r = ::ftruncate(m_fd, end - static_cast<off_t>(done));
      } while (r != 0 && errno == EINTR);
    }
  }
  return Status::Error("write", error);
}

void DeleteIfEmptyFile(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0) ::unlink(path.c_str());
}

}  // namespace vx::platform
