// Module services on Windows. The entry point records the library's own
// module handle; code linked into a program (the test binary) finds its
// module from the address of one of its own functions instead. The version
// comes from the module's version resource (VS_FIXEDFILEINFO).
#include "platform/module.h"

#include <windows.h>

#include <cerrno>
#include <vector>

#include "platform/win32/win_error_internal.h"

namespace vx::platform {
namespace {
HINSTANCE g_self = nullptr;
void Anchor() {}
}  // namespace

HINSTANCE SelfModule() {
  if (g_self != nullptr) return g_self;
  HMODULE m = nullptr;
  ::GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCSTR>(&Anchor), &m);
  return m;
}

Status ModuleFileName(HINSTANCE module, std::string* path) {
  if (module == nullptr) return Status::Error("GetModuleFileName", EINVAL);
  char buf[MAX_PATH + 1];
  DWORD n = ::GetModuleFileNameA(module, buf, sizeof buf);
  if (n == 0) return detail::LastError("GetModuleFileName");
  if (n >= sizeof buf) return Status::Error("GetModuleFileName", ENAMETOOLONG);
  path->assign(buf, n);
  return Status::Ok();
}

// The library's file is found through its module handle, which does not
// depend on the current folder: nothing to resolve at load time.
Status SelfModuleFileStatus() {
  std::string path;
  return ModuleFileName(SelfModule(), &path);
}

std::string SelfModuleDirectory() {
  std::string path;
  if (!ModuleFileName(SelfModule(), &path)) return ".";
  auto slash = path.find_last_of("\\/");
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

Status ModuleFileVersion(HINSTANCE module, FileVersion* version) {
  std::string path;
  Status s = ModuleFileName(module, &path);
  if (!s) return s;
  // A module without a version resource (the library's code linked into a
  // program) answers with the build's own version.
  *version = FileVersion{VX_VERSION_MAJOR, VX_VERSION_MINOR, VX_VERSION_BUILD, VX_VERSION_MINOR, true};
  DWORD ignored = 0;
  DWORD size = ::GetFileVersionInfoSizeA(path.c_str(), &ignored);
  if (size == 0) return Status::Ok();
  std::vector<char> data(size);
  if (!::GetFileVersionInfoA(path.c_str(), 0, size, data.data())) return Status::Ok();
  VS_FIXEDFILEINFO* info = nullptr;
  UINT len = 0;
  if (!::VerQueryValueA(data.data(), "\\", reinterpret_cast<void**>(&info), &len) || len < sizeof *info)
    return Status::Ok();
  *version = FileVersion{HIWORD(info->dwFileVersionMS), LOWORD(info->dwFileVersionMS),
                         HIWORD(info->dwFileVersionLS), LOWORD(info->dwFileVersionLS),
                         info->dwFileOS == VOS_NT_WINDOWS32 || info->dwFileOS == VOS__WINDOWS32 ||
                             info->dwFileOS == VOS_DOS_WINDOWS32};
  return Status::Ok();
}

const char* ModuleExtension() { return ".dll"; }

}  // namespace vx::platform

// The library's entry point. It only records the handle: the process-wide
// objects are built by the C++ runtime's static construction, which runs
// inside this call's DLL_PROCESS_ATTACH in their order, and destroyed in
// reverse at DLL_PROCESS_DETACH.
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    vx::platform::g_self = instance;
    ::DisableThreadLibraryCalls(instance);
  }
  return TRUE;
}
