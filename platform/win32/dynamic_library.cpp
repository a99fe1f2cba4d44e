// Run-time modules through LoadLibraryA: a module binds its imports when it
// loads and its exports are found by name only, which is what RTLD_NOW |
// RTLD_LOCAL asks for elsewhere. The reason for a failed load is the
// system's message for its error code. SEM_FAILCRITICALERRORS keeps a
// broken module from raising a dialog box.
#include "platform/dynamic_library.h"

#include <windows.h>

#include <cerrno>
#include <utility>

#include "platform/win32/win_error_internal.h"

namespace vx::platform {

DynamicLibrary::~DynamicLibrary() { Close(); }

DynamicLibrary::DynamicLibrary(DynamicLibrary&& other) noexcept
    : m_handle(std::exchange(other.m_handle, nullptr)) {}

DynamicLibrary& DynamicLibrary::operator=(DynamicLibrary&& other) noexcept {
  if (this != &other) {
    Close();
    m_handle = std::exchange(other.m_handle, nullptr);
  }
  return *this;
}

Status DynamicLibrary::Open(const std::string& path, std::string* reason) {
  Close();
  UINT old_mode = ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  HMODULE module = ::LoadLibraryA(path.c_str());
  DWORD code = ::GetLastError();
  ::SetErrorMode(old_mode);
  if (module) {
    m_handle = module;
    return Status::Ok();
  }
  Status status = Status::Error("LoadLibrary", detail::ErrnoFromWin32(code));
  if (reason) {
    std::string text = status.ToString();
    const std::string prefix = std::string(status.call()) + ": ";
    *reason = text.compare(0, prefix.size(), prefix) == 0 ? text.substr(prefix.size()) : text;
  }
  return status;
}

void* DynamicLibrary::Symbol(const char* name) const {
  if (!m_handle) return nullptr;
  return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(m_handle), name));
}

void DynamicLibrary::Close() {
  if (m_handle) ::FreeLibrary(static_cast<HMODULE>(std::exchange(m_handle, nullptr)));
}

Status ModulePathOf(const void* address, ModulePathForm form, std::string* path) {
  HMODULE module = nullptr;
  if (!::GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            static_cast<LPCSTR>(address), &module))
    return detail::LastError("GetModuleHandleEx");
  char buf[MAX_PATH + 1];
  DWORD n = ::GetModuleFileNameA(module, buf, sizeof buf);
  if (n == 0) return detail::LastError("GetModuleFileName");
  if (n >= sizeof buf) return Status::Error("GetModuleFileName", ENAMETOOLONG);
  std::string loaded(buf, n);
  if (form == ModulePathForm::kResolved) {
    char full[MAX_PATH + 1];
    DWORD m = ::GetFullPathNameA(loaded.c_str(), sizeof full, full, nullptr);
    if (m > 0 && m < sizeof full) loaded.assign(full, m);
  }
  *path = std::move(loaded);
  return Status::Ok();
}

}  // namespace vx::platform
