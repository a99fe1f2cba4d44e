// Report files on Windows: each piece opens the crash log for appending
// with sharing that lets others read but not write (as "a+" with
// _SH_DENYWR), writes and closes it. A writer that finds the file held by
// another one retries for a while instead of losing its piece, as the
// POSIX side waits on its lock.
#include "platform/report_file.h"

#include <windows.h>

#include <cstring>

namespace vx::platform {
namespace {
constexpr int kSharingRetries = 2000;  // 1 ms apart
}  // namespace

bool AppendToReportFile(const char* path, const char* text, std::size_t size) {
  HANDLE file = INVALID_HANDLE_VALUE;
  for (int attempt = 0;; ++attempt) {
    file = ::CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) break;
    if (::GetLastError() != ERROR_SHARING_VIOLATION || attempt >= kSharingRetries) return false;
    ::Sleep(1);
  }
  bool ok = true;
  while (size > 0) {
    DWORD chunk = size > 0x10000000u ? 0x10000000u : static_cast<DWORD>(size);
    DWORD written = 0;
    if (!::WriteFile(file, text, chunk, &written, nullptr) || written == 0) {
      ok = false;
      break;
    }
    text += written;
    size -= written;
  }
  ::CloseHandle(file);
  return ok;
}

// Folders under the per-user data folder inherit its access rights, which
// already keep other users out.
bool MakeReportFolders(const char* path) {
  char buf[4096];
  std::size_t n = std::strlen(path);
  if (n == 0 || n >= sizeof buf) return false;
  std::memcpy(buf, path, n + 1);
  // Skip the root: "C:\", "\\server\share\" or a leading separator.
  std::size_t start = 1;
  if (n >= 2 && buf[1] == ':') start = 3;
  if (n >= 2 && (buf[0] == '\\' || buf[0] == '/') && (buf[1] == '\\' || buf[1] == '/')) {
    int separators = 0;
    for (start = 2; start < n && separators < 2; ++start)
      if (buf[start] == '\\' || buf[start] == '/') ++separators;
  }
  for (std::size_t i = start; i <= n; ++i) {
    if (buf[i] != '\\' && buf[i] != '/' && buf[i] != '\0') continue;
    char c = buf[i];
    buf[i] = '\0';
    if (!::CreateDirectoryA(buf, nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS) {
      DWORD attributes = ::GetFileAttributesA(buf);
      if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return false;
    }
    buf[i] = c;
  }
  return true;
}

}  // namespace vx::platform
