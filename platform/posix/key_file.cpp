// Key files on POSIX. A new key is written to a private temporary file and
// then linked to its name: link() never replaces an existing name, so when
// two processes create the key at once, one wins and both read its key.
// Threads of one process create it one at a time, and each creator's
// temporary file has a name of its own, so no creator links a file that
// another is still writing.
#include "platform/key_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/file.h"

namespace vx::platform {
namespace {

std::string FolderOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

Status Read(const std::string& path, void* key, std::size_t size) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return Status::FromErrno("open");
  struct stat st;
  Status s;
  if (::fstat(fd, &st) != 0)
    s = Status::FromErrno("fstat");
  else if (!S_ISREG(st.st_mode) || static_cast<std::size_t>(st.st_size) != size)
    s = Status::Error("open", EINVAL);
  else if ((st.st_uid != ::geteuid() && ::geteuid() != 0) || (st.st_mode & 077) != 0)
    s = Status::Error("open", EACCES);
  std::vector<unsigned char> buf(size);
  std::size_t done = 0;
  if (s) s = ReadDescriptorFully(fd, buf.data(), size, &done);
  if (s && done != size) s = Status::Error("read", EINVAL);
  ::close(fd);
  if (s && size > 0) std::memcpy(key, buf.data(), size);
  return s;
}

Status Create(const std::string& path, std::size_t size) {
  std::vector<unsigned char> key(size);
  Status s = RandomBytes(key.data(), size);
  if (!s) return s;
  static std::atomic<unsigned> serial{0};
  std::string tmp = path + "." + std::to_string(::getpid()) + "-" +
                    std::to_string(serial.fetch_add(1)) + ".new";
  ::unlink(tmp.c_str());
  int fd;
  do {
    fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return Status::FromErrno("open");
  s = WriteDescriptor(fd, key.data(), size);
  if (s && ::fsync(fd) != 0) s = Status::FromErrno("fsync");
  if (s && ::geteuid() == 0) {
    // Root working in a user's folder (through sudo) makes the key the
    // folder owner's, or the user could never read it.
    struct stat folder;
    if (::stat(FolderOf(path).c_str(), &folder) == 0 && folder.st_uid != 0 &&
        ::fchown(fd, folder.st_uid, folder.st_gid) != 0)
      s = Status::FromErrno("fchown");
  }
  if (::close(fd) != 0 && s && errno != EINTR) s = Status::FromErrno("close");
  if (s && ::link(tmp.c_str(), path.c_str()) != 0 && errno != EEXIST) s = Status::FromErrno("link");
  ::unlink(tmp.c_str());
  return s;
}

}  // namespace

Status RandomBytes(void* data, std::size_t size) {
  auto* p = static_cast<unsigned char*>(data);
  while (size > 0) {
    ssize_t n = ::getrandom(p, size, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Status::FromErrno("getrandom");
    }
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return Status::Ok();
}

Status ReadKeyFile(const std::string& path, void* key, std::size_t size, KeyFileCreation creation) {
  Status s = Read(path, key, size);
  if (s || s.error() != ENOENT || creation != KeyFileCreation::kCreateIfMissing) return s;
  static std::mutex* creating = new std::mutex;  // outlives every static object
  std::lock_guard<std::mutex> lock(*creating);
  s = Read(path, key, size);  // another thread may have made it meanwhile
  if (s || s.error() != ENOENT) return s;
  s = Create(path, size);
  if (!s) return s;
  return Read(path, key, size);
}

}  // namespace vx::platform
