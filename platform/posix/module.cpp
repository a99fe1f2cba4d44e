// POSIX module services: the library finds itself with dladdr() on one of its
// own functions, so its path is the shared object's path even when the
// process's executable lives elsewhere. There are no version resources; the
// version is the build's own (7.419.7.419, target 32-bit Windows, as the
// Windows build's resource says).
#include "platform/module.h"

#include <dlfcn.h>
#include <link.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>

namespace vx::platform {
namespace {
// An address inside this module: the function's own.
void Anchor() {}

// The full path of the file that `module` was loaded from. The loader keeps
// the name it was given: for a library found through a relative search path
// ("LD_LIBRARY_PATH=lib") it is relative to the folder current at load time.
// The main program has no name there (dladdr answers argv[0], which need not
// be a path at all); the kernel knows its file.
Status ResolveModuleFile(HINSTANCE module, std::string* path) {
  if (module == nullptr) return Status::Error("dladdr", EINVAL);
  Dl_info info;
  struct link_map* map = nullptr;
  if (dladdr1(reinterpret_cast<void*>(module), &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0 ||
      info.dli_fbase != reinterpret_cast<void*>(module) || map == nullptr || map->l_name == nullptr)
    return Status::Error("dladdr", ENOENT);
  const char* name = map->l_name[0] != '\0' ? map->l_name : "/proc/self/exe";
  char buf[PATH_MAX];
  if (realpath(name, buf) == nullptr) return Status::FromErrno("realpath");
  *path = buf;
  return Status::Ok();
}

// This library's own path, resolved once, when the library is loaded: the
// current folder may change later, and a relative load name would then
// point elsewhere.
struct SelfFile {
  Status status;
  std::string path;
};
const SelfFile& ResolvedSelfFile() {
  static const SelfFile self = [] {
    SelfFile f;
    f.status = ResolveModuleFile(SelfModule(), &f.path);
    return f;
  }();
  return self;
}
__attribute__((constructor(101))) void ResolveSelfFileAtLoad() { (void)ResolvedSelfFile(); }
}  // namespace

HINSTANCE SelfModule() {
  Dl_info info;
  if (dladdr(reinterpret_cast<void*>(&Anchor), &info) == 0) return nullptr;
  return reinterpret_cast<HINSTANCE>(info.dli_fbase);
}

Status ModuleFileName(HINSTANCE module, std::string* path) {
  if (module != nullptr && module == SelfModule()) {
    const SelfFile& self = ResolvedSelfFile();
    if (!self.status) return self.status;
    *path = self.path;
    return Status::Ok();
  }
  return ResolveModuleFile(module, path);
}

Status SelfModuleFileStatus() { return ResolvedSelfFile().status; }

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
