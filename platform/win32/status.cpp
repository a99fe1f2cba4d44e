// Status texts on Windows: errno values through the C runtime's strerror,
// Windows codes (see win_error_internal.h) through FormatMessageA.
#include "platform/status.h"

#include <windows.h>

#include <cerrno>
#include <cstring>

#include "platform/win32/win_error_internal.h"

namespace vx::platform {
namespace detail {

// Common Windows codes map to errno values. Several codes share one value, so
// ERROR_SHARING_VIOLATION and ERROR_ACCESS_DENIED both become EACCES.
int ErrnoFromWin32(DWORD code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_PATHNAME: return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
    case ERROR_PRIVILEGE_NOT_HELD: return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return EEXIST;
    case ERROR_INVALID_PARAMETER:
    case ERROR_INVALID_NAME:
    case ERROR_INVALID_HANDLE: return EINVAL;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return ENOMEM;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    case ERROR_DIRECTORY: return ENOTDIR;
    case ERROR_DIR_NOT_EMPTY: return ENOTEMPTY;
    case ERROR_FILENAME_EXCED_RANGE: return ENAMETOOLONG;
    case ERROR_TOO_MANY_POSTS: return EOVERFLOW;
    case ERROR_NOT_OWNER: return EPERM;
    case ERROR_TOO_MANY_OPEN_FILES: return EMFILE;
    // Any other code is offset by kWin32ErrorBase, so ToString can tell it apart from errno values
    // and recover the original code.
    default: return kWin32ErrorBase + static_cast<int>(code);
  }
}

// Two passes through the ANSI code page: the first measures and the second writes. A failed
// measure gives an empty string rather than an error. The explicit length keeps embedded NULs.
std::wstring Widen(const std::string& text) {
  if (text.empty()) return std::wstring();
  int n = ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0) ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), &out[0], n);
  return out;
}

// Works like Widen in the other direction, with the same empty result when measuring fails.
std::string Narrow(const std::wstring& text) {
  if (text.empty()) return std::string();
  int n = ::WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
  if (n > 0)
    ::WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), &out[0], n, nullptr,
                          nullptr);
  return out;
}

}  // namespace detail

// Reads errno at this call, so it must follow the failing C call before anything else can change
// errno.
Status Status::FromErrno(const char* call) { return Status(call, errno); }

std::string Status::ToString() const {
  if (ok()) return "ok";
  std::string text;
  // Values at or above the base came from the default branch of ErrnoFromWin32; subtracting the
  // base gives FormatMessageA the Windows code again.
  if (m_error >= detail::kWin32ErrorBase) {
    char buf[512];
    DWORD n = ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                               static_cast<DWORD>(m_error - detail::kWin32ErrorBase), 0, buf,
                               sizeof buf, nullptr);
    while (n > 0 && (buf[n - 1] == '\n' || buf[n - 1] == '\r' || buf[n - 1] == ' ')) --n;
    // Trailing line breaks and spaces in the system text are trimmed. When no text is found the
    // number is shown instead, as "Windows error 5".
    text = n > 0 ? std::string(buf, n)
                 : "Windows error " + std::to_string(m_error - detail::kWin32ErrorBase);
  } else {
    text = std::strerror(m_error);
  }
  // The result has the form "<call>: <text>".
  return std::string(m_call) + ": " + text;
}

}  // namespace vx::platform
