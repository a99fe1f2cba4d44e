#include "foundation/module.h"

#include <atomic>

#include "foundation/module_internal.h"
#include "platform/module.h"
#include "platform/system_info.h"

namespace vx::detail {
namespace {
std::atomic<HINSTANCE> g_module{nullptr};

// The load notification: record the module's own handle before any other
// code of the library runs.
__attribute__((constructor(101))) void OnLoad() { g_module.store(platform::SelfModule()); }
}  // namespace

HINSTANCE ModuleHandle() { return g_module.load(); }
}  // namespace vx::detail

extern "C" HRESULT DllGetVersion(DLLVERSIONINFO* info) {
  if (info == nullptr) return E_FAIL;
  vx::platform::FileVersion version;
  if (!vx::platform::ModuleFileVersion(vx::detail::ModuleHandle(), &version)) return E_FAIL;
  info->cbSize = 20;
  info->dwMajorVersion = version.major;
  info->dwMinorVersion = version.minor;
  info->dwBuildNumber = version.build;
  info->dwPlatformID = version.target_windows32 ? DLLVER_PLATFORM_WINDOWS : DLLVER_PLATFORM_NT;
  return S_OK;
}

bool IsWindows2000() {
  vx::platform::SystemVersion v;
  if (!vx::platform::GetSystemVersion(&v)) return false;
  return v.nt_family && v.major >= 5;
}
