// The system version on Windows. GetVersionEx answers with the version the
// program's manifest declares support for; RtlGetVersion tells the truth.
#include "platform/system_info.h"

#include <windows.h>

namespace vx::platform {

Status GetSystemVersion(SystemVersion* version) {
  using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOW*);
  OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = sizeof info;
  HMODULE ntdll = ::GetModuleHandleA("ntdll.dll");
  auto fn = ntdll ? reinterpret_cast<RtlGetVersionFn>(reinterpret_cast<void*>(::GetProcAddress(ntdll, "RtlGetVersion")))
                  : nullptr;
  if (fn == nullptr || fn(&info) != 0) {
    version->nt_family = true;
    version->major = 5;
    version->minor = 0;
    return Status::Ok();
  }
  version->nt_family = info.dwPlatformId == VER_PLATFORM_WIN32_NT;
  version->major = info.dwMajorVersion;
  version->minor = info.dwMinorVersion;
  return Status::Ok();
}

}  // namespace vx::platform
