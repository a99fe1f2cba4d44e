// Windows error codes as the platform layer's Status values. A Status keeps
// an errno number where a caller tests for one (ENOENT, EACCES, EEXIST, ...);
// every other system error is kept as the Windows code plus kWin32ErrorBase,
// which Status::ToString turns back into the system's message text.
#ifndef VXBASE_PLATFORM_WIN32_WIN_ERROR_INTERNAL_H
#define VXBASE_PLATFORM_WIN32_WIN_ERROR_INTERNAL_H

#include <windows.h>

#include <string>

#include "platform/status.h"

namespace vx::platform::detail {

constexpr int kWin32ErrorBase = 0x10000;

// The Status value of Windows error `code`.
int ErrnoFromWin32(DWORD code);

// A failure of `call` with GetLastError().
inline Status LastError(const char* call) { return Status::Error(call, ErrnoFromWin32(::GetLastError())); }

// UTF-16 <-> the process's ANSI code page.
std::wstring Widen(const std::string& text);
std::string Narrow(const std::wstring& text);

}  // namespace vx::platform::detail

#endif
