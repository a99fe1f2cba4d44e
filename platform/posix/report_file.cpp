// Report files with open/write/close and flock(2): async-signal-safe.
#include "platform/report_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vx::platform {

// Each write lands at the file's end (O_APPEND), and the exclusive flock keeps appenders that also
// take it from interleaving.
bool AppendToReportFile(const char* path, const char* text, std::size_t size) {
  int fd;
  do {
    fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return false;
  while (::flock(fd, LOCK_EX) < 0 && errno == EINTR) {
  }
  bool ok = true;
  // Writes can be partial, so text and size advance until all is written: 100 bytes with 60
  // written leaves 40.
  while (size > 0) {
    ssize_t n = ::write(fd, text, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    text += n;
    size -= static_cast<std::size_t>(n);
  }
  ::close(fd);  // also releases the lock
  return ok;
}

// Creates each folder on the path in turn with mode 0700, accepting existing ones.
bool MakeReportFolders(const char* path) {
  char buf[4096];
  std::size_t n = std::strlen(path);
  if (n == 0 || n >= sizeof buf) return false;
  std::memcpy(buf, path, n + 1);
  // Starting at 1 skips a leading slash. For "/a/b" this makes "/a", then "/a/b".
  for (std::size_t i = 1; i <= n; ++i) {
    if (buf[i] != '/' && buf[i] != '\0') continue;
    char c = buf[i];
    buf[i] = '\0';
    if (::mkdir(buf, 0700) < 0 && errno != EEXIST) return false;
    buf[i] = c;
  }
  return true;
}

}  // namespace vx::platform
