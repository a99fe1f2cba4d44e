// Folder trees on POSIX. The removal reads folders with getdents64 and works
// relative to open folder descriptors, so that it is safe in a signal handler
// and never follows a symbolic link.
#include "platform/folder_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace vx::platform {
namespace {

struct LinuxDirent64 {
  std::uint64_t d_ino;
  std::int64_t d_off;
  unsigned short d_reclen;
  unsigned char d_type;
  char d_name[1];
};

// Removes `name` in the folder `parent` and, when it is a folder, its
// content first. Only system calls that are safe in a signal handler; a
// symbolic link is removed, never followed.
void RemoveTreeAt(int parent, const char* name, int depth) {
  if (::unlinkat(parent, name, 0) == 0 || (errno != EISDIR && errno != EPERM)) return;
  if (depth < 32) {
    int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
      // Each pass removes what it reads; a folder is read again from the
      // start until a pass finds nothing left.
      for (int pass = 0; pass < 64; ++pass) {
        bool removed = false;
        ::lseek(fd, 0, SEEK_SET);
        alignas(8) char buf[8192];
        long n;
        while ((n = ::syscall(SYS_getdents64, fd, buf, sizeof buf)) > 0) {
          for (long off = 0; off < n;) {
            auto* d = reinterpret_cast<LinuxDirent64*>(buf + off);
            off += d->d_reclen;
            const char* entry = d->d_name;
            if (entry[0] == '.' && (entry[1] == 0 || (entry[1] == '.' && entry[2] == 0))) continue;
            RemoveTreeAt(fd, entry, depth + 1);
            removed = true;
          }
        }
        if (!removed) break;
      }
      ::close(fd);
    }
  }
  ::unlinkat(parent, name, AT_REMOVEDIR);
}

}  // namespace

std::string TemporaryFilesFolder() {
  const char* tmp = std::getenv("TMPDIR");
  std::string base = tmp && tmp[0] == '/' ? tmp : "/tmp";
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  return base;
}

Status CreateUniqueFolder(const std::string& base, const std::string& prefix, std::string* path) {
  std::string pattern = base + "/" + prefix + "XXXXXX";
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (!::mkdtemp(buf.data())) return Status::FromErrno("mkdtemp");
  *path = buf.data();
  return Status::Ok();
}

Status MakePrivateFolder(const std::string& path) {
  if (::mkdir(path.c_str(), 0700) != 0) return Status::FromErrno("mkdir");
  return Status::Ok();
}

bool IsWriteProtected(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && (st.st_mode & 0222) == 0;
}

unsigned long ThisProcessId() { return static_cast<unsigned long>(::getpid()); }

void RemoveTree(const char* path) {
  int saved = errno;
  RemoveTreeAt(AT_FDCWD, path, 0);
  errno = saved;
}

void RemoveTreeInUse(const char* path) {
  char gone[kMaxTreePath + 8];
  std::size_t n = 0;
  while (n < kMaxTreePath && path[n]) ++n;
  std::memcpy(gone, path, n);
  std::memcpy(gone + n, "-gone", 6);
  int saved = errno;
  const bool renamed = ::rename(path, gone) == 0;
  errno = saved;
  RemoveTree(renamed ? gone : path);
}

void RemoveFoldersOfEndedProcesses(const std::string& base, const std::string& prefix) {
  DIR* dir = ::opendir(base.c_str());
  if (!dir) return;
  std::vector<std::string> abandoned;
  while (dirent* d = ::readdir(dir)) {
    const char* name = d->d_name;
    if (std::strncmp(name, prefix.c_str(), prefix.size()) != 0) continue;
    char* end = nullptr;
    long pid = std::strtol(name + prefix.size(), &end, 10);
    if (end == name + prefix.size() || *end != '-' || pid <= 0 || pid == ::getpid()) continue;
    if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    struct stat st;
    const std::string path = base + "/" + name;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) continue;
    abandoned.push_back(path);
  }
  ::closedir(dir);
  for (const std::string& path : abandoned) RemoveTree(path.c_str());
}

}  // namespace vx::platform
