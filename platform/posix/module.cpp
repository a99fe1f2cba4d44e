// POSIX module services: the library finds itself with dladdr() on one of its
// own functions, so its path is the shared object's path even when the
// process's executable lives elsewhere. There are no version resources; the
// version is the build's own (7.419.7.419, target 32-bit Windows, as the
// Windows build's resource says).
#include "platform/module.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>

namespace vx::platform {
namespace {
// An address inside this module: the function's own.
void Anchor() {}
}  // namespace

HINSTANCE SelfModule() {
  Dl_info info;
  if (dladdr(reinterpret_cast<void*>(&Anchor), &info) == 0) return nullptr;
  return reinterpret_cast<HINSTANCE>(info.dli_fbase);
}

Status ModuleFileName(HINSTANCE module, std::string* path) {
  if (module == nullptr) return Status::Error("dladdr", EINVAL);
  Dl_info info;
  if (dladdr(reinterpret_cast<void*>(module), &info) == 0 || info.dli_fname == nullptr ||
      info.dli_fbase != reinterpret_cast<void*>(module))
    return Status::Error("dladdr", ENOENT);
  // dli_fname is the name the module was loaded by; for the main program it
  // may be relative or empty.
  const char* name = info.dli_fname;
  std::string resolved;
  if (name[0] == '\0' || reinterpret_cast<void*>(module) == nullptr) name = "/proc/self/exe";
  char buf[PATH_MAX];
  if (realpath(name, buf) != nullptr) {
    resolved = buf;
  } else {
    char exe[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n < 0) return Status::FromErrno("realpath");
    exe[n] = '\0';
    resolved = exe;
  }
  *path = resolved;
  return Status::Ok();
}

std::string SelfModuleDirectory() {
  std::string path;
  if (!ModuleFileName(SelfModule(), &path)) return ".";
  auto slash = path.rfind('/');
  return slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
}

Status ModuleFileVersion(HINSTANCE module, FileVersion* version) {
  std::string path;
  Status s = ModuleFileName(module, &path);
  if (!s) return s;
  *version = FileVersion{VX_VERSION_MAJOR, VX_VERSION_MINOR, VX_VERSION_BUILD, VX_VERSION_MINOR, true};
  return Status::Ok();
}

const char* ModuleExtension() { return ".so"; }

}  // namespace vx::platform
