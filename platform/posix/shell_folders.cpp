// Shell folders from the XDG base-directory variables. There is no roaming
// profile here, so the roaming and the local application-data folders are
// one folder.
#include "platform/shell_folders.h"

#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/user_folders.h"

namespace vx::platform {
namespace {

Status HomeFolder(std::string* home) {
  const char* env = ::getenv("HOME");
  if (env && env[0] == '/') {
    *home = env;
    return Status::Ok();
  }
  long hint = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buf(hint > 0 ? static_cast<std::size_t>(hint) : 16384);
  passwd pw;
  passwd* found = nullptr;
  int r;
  while ((r = ::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found)) == ERANGE &&
         buf.size() < (1u << 20))
    buf.resize(buf.size() * 2);
  if (r != 0) return Status::Error("getpwuid_r", r);
  if (!found || !pw.pw_dir || pw.pw_dir[0] != '/') return Status::Error("getpwuid_r", ENOENT);
  *home = pw.pw_dir;
  return Status::Ok();
}

Status MakeFolders(const std::string& path) {
  // Each missing level is created private to the user, as the XDG folders
  // are meant to be.
  for (std::size_t pos = 1; pos <= path.size(); ++pos) {
    if (pos != path.size() && path[pos] != '/') continue;
    std::string part = path.substr(0, pos);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return Status::FromErrno("mkdir");
  }
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return Status::FromErrno("stat");
  if (!S_ISDIR(st.st_mode)) return Status::Error("mkdir", ENOTDIR);
  return Status::Ok();
}

}  // namespace

Status GetShellFolder(ShellFolder folder, FolderCreation creation, std::string* path) {
  std::string result;
  const char* data = ::getenv("XDG_DATA_HOME");
  if (folder == ShellFolder::kDocuments) {
    Status s = LocateDocumentsFolder(&result);  // the XDG user-dirs entry
    if (!s) return s;
  } else if (data && data[0] == '/') {
    result = data;
  } else {
    std::string home;
    Status s = HomeFolder(&home);
    if (!s) return s;
    result = home + "/.local/share";
  }
  while (result.size() > 1 && result.back() == '/') result.pop_back();
  if (creation == FolderCreation::kCreate) {
    Status s = MakeFolders(result);
    if (!s) return s;
  }
  *path = result;
  return Status::Ok();
}

}  // namespace vx::platform
