// Run-time modules through dlopen(3): RTLD_NOW | RTLD_LOCAL, dlerror(3)'s
// text as the reason, dladdr(3) for the module that holds an address.
#include "platform/dynamic_library.h"

#include <dlfcn.h>

#include <cerrno>
#include <cstdlib>
#include <utility>

namespace vx::platform {

// Destruction releases this object's reference to the module through Close, so pointers taken from
// Symbol may stop being valid once the module is unloaded.
DynamicLibrary::~DynamicLibrary() { Close(); }

DynamicLibrary::DynamicLibrary(DynamicLibrary&& other) noexcept
    : m_handle(std::exchange(other.m_handle, nullptr)) {}

// The self-move guard matters because without it Close would drop the handle and then take back
// the null that exchange leaves behind.
DynamicLibrary& DynamicLibrary::operator=(DynamicLibrary&& other) noexcept {
  if (this != &other) {
    Close();
    m_handle = std::exchange(other.m_handle, nullptr);
  }
  return *this;
}

// Any module held before is released first, so a failed Open leaves the object empty. The reason
// gets dlerror's text, or an empty string when there is none, and the status carries ENOEXEC
// whatever made dlopen fail.
Status DynamicLibrary::Open(const std::string& path, std::string* reason) {
  Close();
  m_handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (m_handle) return Status::Ok();
  const char* why = ::dlerror();
  if (reason) *reason = why ? why : "";
  return Status::Error("dlopen", ENOEXEC);
}

void* DynamicLibrary::Symbol(const char* name) const {
  return m_handle ? ::dlsym(m_handle, name) : nullptr;
}

void DynamicLibrary::Close() {
  if (m_handle) ::dlclose(std::exchange(m_handle, nullptr));
}

// When realpath fails under kResolved, the path falls back to the name exactly as dladdr reported
// it, and the status is still Ok.
Status ModulePathOf(const void* address, ModulePathForm form, std::string* path) {
  Dl_info info{};
  if (::dladdr(address, &info) == 0 || !info.dli_fname) return Status::Error("dladdr", ENOENT);
  if (form == ModulePathForm::kResolved) {
    if (char* resolved = ::realpath(info.dli_fname, nullptr)) {
      *path = resolved;
      std::free(resolved);
      return Status::Ok();
    }
  }
  *path = info.dli_fname;
  return Status::Ok();
}

}  // namespace vx::platform
