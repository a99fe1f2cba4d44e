// Modules loaded at run time (the engine modules a program names in its
// settings) and the module file that holds a given piece of code. POSIX
// uses dlopen/dlsym/dladdr; Windows LoadLibraryA, GetProcAddress and
// GetModuleHandleEx. These serve the programs and modules built beside the
// library (the tool, the sample engine), which compile them in themselves.
#ifndef VXBASE_PLATFORM_DYNAMIC_LIBRARY_H
#define VXBASE_PLATFORM_DYNAMIC_LIBRARY_H

#include <string>

#include "platform/status.h"

namespace vx::platform {

// One loaded module, unloaded by the destructor. Movable, not copyable.
class DynamicLibrary {
 public:
  DynamicLibrary() = default;
  ~DynamicLibrary();
  DynamicLibrary(const DynamicLibrary&) = delete;
  DynamicLibrary& operator=(const DynamicLibrary&) = delete;
  DynamicLibrary(DynamicLibrary&& other) noexcept;
  DynamicLibrary& operator=(DynamicLibrary&& other) noexcept;

  // Unloads any module held, then loads `path` with every reference bound
  // at once and its own symbols kept to itself (several modules may define
  // the same entry point). On failure `reason`, when given, receives the
  // loader's own explanation.
  Status Open(const std::string& path, std::string* reason = nullptr);
  bool IsOpen() const { return m_handle != nullptr; }
  // The address of the exported symbol `name`; null when the module has no
  // such symbol or none is loaded.
  void* Symbol(const char* name) const;
  void Close();

 private:
  void* m_handle = nullptr;
};

enum class ModulePathForm {
  kAsLoaded,  // the path the loader used
  kResolved,  // absolute, symbolic links resolved where the system has them
};

// The file of the module (shared library, engine module or program) whose
// image holds `address`. Fails for an address outside every module.
Status ModulePathOf(const void* address, ModulePathForm form, std::string* path);

}  // namespace vx::platform

#endif
