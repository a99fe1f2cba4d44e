/*
 * Records the library's own module handle at load, finds the folder of the library's file and the
 * data folder inside it, and answers the version and system queries from the platform layer.
 */
#include "foundation/module.h"

#include <atomic>
#include <mutex>

#include "diagnostics/log.h"  // the library's own failures go to errorLog
#include "foundation/module_internal.h"
#include "platform/file.h"
#include "platform/module.h"
#include "platform/system_info.h"

namespace vx::detail {
namespace {
// Atomic, so any thread calling ModuleHandle sees the handle stored at load.
std::atomic<HINSTANCE> g_module{nullptr};

// The load notification: record the module's own handle before any other
// code of the library runs.
__attribute__((constructor(101))) void OnLoad() { g_module.store(platform::SelfModule()); }
}  // namespace

HINSTANCE ModuleHandle() { return g_module.load(); }

std::string LibraryFolder() {
  const platform::Status status = platform::SelfModuleFileStatus();
  if (!status) {
    // The once flag logs the unknown folder at most once per process, however often the folder is
    // asked for.
    static std::once_flag reported;
    std::call_once(reported, [&] {
      errorLog.LogError("The library's own folder is unknown (%s): files beside it are looked for in the current folder",
                        status.ToString().c_str());
    });
  }
  return platform::SelfModuleDirectory();
}

std::string LibraryDataFolder() {
  const std::string folder = LibraryFolder();
  const std::string data = folder + "/vxbase";
  // The data folder counts only when it is a directory, so a file named "vxbase" falls back to the
  // library's folder.
  return platform::IsDirectory(data) ? data : folder;
}
}  // namespace vx::detail

extern "C" HRESULT DllGetVersion(DLLVERSIONINFO* info) {
  if (info == nullptr) return E_FAIL;
  vx::platform::FileVersion version;
  if (!vx::platform::ModuleFileVersion(vx::detail::ModuleHandle(), &version)) return E_FAIL;
  // The size is set to 20 whatever the caller put there.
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
