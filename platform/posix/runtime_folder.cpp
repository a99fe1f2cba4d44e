// The runtime folder on POSIX: $XDG_RUNTIME_DIR (a tmpfs folder of the user's
// session, removed at logout) when it is usable, else /run/user/<uid> when
// that is, else a folder of the user's own under /tmp. Either is checked with lstat, so a link planted in /tmp
// under the folder's name is refused rather than followed.
#include "platform/runtime_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>

namespace vx::platform {
namespace {

std::mutex& OverrideMutex() {
  static std::mutex* mu = new std::mutex;  // outlives every static object
  return *mu;
}
std::string& Override() {
  static std::string* path = new std::string;
  return *path;
}

// Whether `path` is a folder owned by this user that nobody else may enter.
Status CheckPrivateFolder(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return Status::FromErrno("lstat");
  if (!S_ISDIR(st.st_mode)) return Status::Error("lstat", ENOTDIR);
  if (st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) return Status::Error("lstat", EACCES);
  return Status::Ok();
}

}  // namespace

Status UserRuntimeFolder(std::string* path) {
  std::string chosen;
  {
    std::lock_guard<std::mutex> lock(OverrideMutex());
    chosen = Override();
  }
  if (chosen.empty()) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/' && CheckPrivateFolder(runtime).ok()) {
      *path = runtime;
      return Status::Ok();
    }
    // The session's folder under its usual name, for processes started
    // without the variable (cron, sudo -u): they then share their locks with
    // the user's session instead of taking locks of their own.
    const std::string session = "/run/user/" + std::to_string(::geteuid());
    if (CheckPrivateFolder(session).ok()) {
      *path = session;
      return Status::Ok();
    }
    chosen = "/tmp/vxbase-" + std::to_string(::geteuid());
  }
  if (::mkdir(chosen.c_str(), 0700) != 0 && errno != EEXIST) return Status::FromErrno("mkdir");
  Status s = CheckPrivateFolder(chosen);
  if (!s) return s;
  *path = chosen;
  return Status::Ok();
}

void SetUserRuntimeFolderForTesting(const std::string& path) {
  std::lock_guard<std::mutex> lock(OverrideMutex());
  Override() = path;
}

}  // namespace vx::platform
