// Folder-tree copy on POSIX with the *at() family: every name is resolved
// relative to an open folder descriptor with O_NOFOLLOW, so a link swapped in
// while the copy runs cannot redirect it, and every folder's identity
// (device, inode) is checked against the target and the folders above it,
// which stops the copy from walking into its own output or around a
// bind-mount loop. Windows' CopyFile follows links; here a link is recreated
// as a link, which keeps the backup faithful without reading anything
// outside the source.
#include "platform/directory_copy.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

namespace vx::platform {
namespace {

// Deeper trees are cut off: each level holds two descriptors open.
constexpr int kMaxDepth = 128;

struct Identity {
  dev_t dev;
  ino_t ino;
  bool operator==(const Identity& o) const { return dev == o.dev && ino == o.ino; }
};

int OpenAt(int dir, const char* name, int flags, mode_t mode = 0) {
  int fd;
  do {
    fd = ::openat(dir, name, flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

class Copier {
 public:
  Copier(bool fail_if_exists, Identity root, Identity target, DirectoryCopyStats* stats)
      : m_fail_if_exists(fail_if_exists), m_target(target), m_stats(stats), m_path{root} {}

  // Copies the entries of `source` into `target`. Takes ownership of both
  // descriptors.
  void CopyFolder(int source, int target, int depth) {
    DIR* dir = ::fdopendir(source);
    if (dir == nullptr) {
      ::close(source);
      ::close(target);
      ++m_stats->skipped;
      return;
    }
    for (;;) {
      errno = 0;
      struct dirent* entry = ::readdir(dir);
      if (entry == nullptr) {
        if (errno != 0) ++m_stats->skipped;  // the rest of this folder cannot be listed
        break;
      }
      const char* name = entry->d_name;
      if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
      CopyEntry(::dirfd(dir), target, name, depth);
    }
    ::closedir(dir);
    ::close(target);
  }

 private:
  void CopyEntry(int source, int target, const char* name, int depth) {
    struct stat st;
    if (::fstatat(source, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
      ++m_stats->skipped;
      return;
    }
    if (S_ISDIR(st.st_mode))
      CopySubfolder(source, target, name, st, depth);
    else if (S_ISLNK(st.st_mode))
      CopyLink(source, target, name, st);
    else if (S_ISREG(st.st_mode))
      CopyFile(source, target, name, st);
    else
      ++m_stats->skipped;  // fifo, device or socket: opening it could block or act
  }

  void CopySubfolder(int source, int target, const char* name, const struct stat& st, int depth) {
    Identity id{st.st_dev, st.st_ino};
    if (id == m_target || depth >= kMaxDepth) {
      ++m_stats->skipped;
      return;
    }
    for (const Identity& above : m_path)
      if (above == id) {
        ++m_stats->skipped;
        return;
      }
    int from = OpenAt(source, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    if (from < 0) {
      ++m_stats->skipped;
      return;
    }
    struct stat opened;
    if (::fstat(from, &opened) != 0 || !(Identity{opened.st_dev, opened.st_ino} == id)) {
      ::close(from);  // replaced since it was listed
      ++m_stats->skipped;
      return;
    }
    // The owner keeps write access, or a read-only source folder would make
    // its copy unfillable.
    if (::mkdirat(target, name, (st.st_mode & 0777) | 0700) != 0 && errno != EEXIST) {
      ::close(from);
      ++m_stats->skipped;
      return;
    }
    int to = OpenAt(target, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    if (to < 0) {
      ::close(from);
      ++m_stats->skipped;
      return;
    }
    ++m_stats->folders;
    m_path.push_back(id);
    CopyFolder(from, to, depth + 1);
    m_path.pop_back();
  }

  void CopyLink(int source, int target, const char* name, const struct stat& st) {
    std::vector<char> text(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
    ssize_t n = ::readlinkat(source, name, text.data(), text.size());
    if (n < 0 || static_cast<std::size_t>(n) >= text.size()) {
      ++m_stats->skipped;
      return;
    }
    text[static_cast<std::size_t>(n)] = '\0';
    if (::symlinkat(text.data(), target, name) != 0) {
      struct stat existing;
      if (errno != EEXIST || m_fail_if_exists ||
          ::fstatat(target, name, &existing, AT_SYMLINK_NOFOLLOW) != 0 ||
          S_ISDIR(existing.st_mode) || ::unlinkat(target, name, 0) != 0 ||
          ::symlinkat(text.data(), target, name) != 0) {
        ++m_stats->skipped;
        return;
      }
    }
    ++m_stats->links;
  }

  void CopyFile(int source, int target, const char* name, const struct stat& st) {
    int in = OpenAt(source, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (in < 0) {
      ++m_stats->skipped;
      return;
    }
    struct stat opened;
    if (::fstat(in, &opened) != 0 || !S_ISREG(opened.st_mode)) {
      ::close(in);
      ++m_stats->skipped;
      return;
    }
    int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_NOCTTY | (m_fail_if_exists ? O_EXCL : O_TRUNC);
    int out = OpenAt(target, name, flags, 0600);
    if (out < 0) {
      ::close(in);
      ++m_stats->skipped;
      return;
    }
    bool ok = Pump(in, out);
    if (ok) {
      struct timespec times[2] = {opened.st_atim, opened.st_mtim};
      ::fchmod(out, opened.st_mode & 0777);
      ::futimens(out, times);
    }
    if (::close(out) != 0 && errno != EINTR) ok = false;
    ::close(in);
    if (ok) {
      ++m_stats->files;
    } else {
      ::unlinkat(target, name, 0);  // no half copy
      ++m_stats->skipped;
    }
  }

  static bool Pump(int in, int out) {
    char buffer[65536];
    for (;;) {
      ssize_t n = ::read(in, buffer, sizeof buffer);
      if (n < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      if (n == 0) return true;
      const char* p = buffer;
      std::size_t left = static_cast<std::size_t>(n);
      while (left > 0) {
        ssize_t w = ::write(out, p, left);
        if (w < 0) {
          if (errno == EINTR) continue;
          return false;
        }
        p += w;
        left -= static_cast<std::size_t>(w);
      }
    }
  }

  bool m_fail_if_exists;
  Identity m_target;
  DirectoryCopyStats* m_stats;
  std::vector<Identity> m_path;  // the source folders from the root down to the current one
};

}  // namespace

Status CopyDirectoryTree(const std::string& source, const std::string& target, bool fail_if_exists,
                         DirectoryCopyStats* stats) {
  DirectoryCopyStats local;
  if (stats == nullptr) stats = &local;
  int from = OpenAt(AT_FDCWD, source.c_str(), O_RDONLY | O_DIRECTORY);
  if (from < 0) return Status::FromErrno("open");
  if (::mkdir(target.c_str(), 0700) != 0 && errno != EEXIST) {
    Status s = Status::FromErrno("mkdir");
    ::close(from);
    return s;
  }
  int to = OpenAt(AT_FDCWD, target.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
  if (to < 0) {
    Status s = Status::FromErrno("open");
    ::close(from);
    return s;
  }
  struct stat sst, tst;
  if (::fstat(from, &sst) != 0 || ::fstat(to, &tst) != 0) {
    Status s = Status::FromErrno("fstat");
    ::close(from);
    ::close(to);
    return s;
  }
  Identity source_id{sst.st_dev, sst.st_ino};
  Identity target_id{tst.st_dev, tst.st_ino};
  if (source_id == target_id) {
    ::close(from);
    ::close(to);
    return Status::Error("open", EINVAL);  // a folder cannot be copied onto itself
  }
  ++stats->folders;
  Copier copier(fail_if_exists, source_id, target_id, stats);
  copier.CopyFolder(from, to, 0);
  return Status::Ok();
}

}  // namespace vx::platform
