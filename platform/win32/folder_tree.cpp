// Folder trees on Windows: FindFirstFile/FindNextFile, DeleteFile and
// RemoveDirectory. A junction or a symbolic link (a reparse point) is
// removed itself, never entered. Temporary folders inherit the access list
// of the user's temporary folder, which is private to the user already.
#include "platform/folder_tree.h"

#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/win32/win_error_internal.h"

namespace vx::platform {
namespace {

// Deletes bottom-up and ignores every failure, so a tree may be left partly removed. A folder more
// than 32 levels below the root is not listed, and RemoveDirectory then fails on it unless it is
// already empty.
void RemoveTreeAt(const std::string& path, int depth) {
  DWORD attributes = ::GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return;
  // DeleteFile refuses a read-only file, so the attribute is cleared before the deletion below.
  if (attributes & FILE_ATTRIBUTE_READONLY)
    ::SetFileAttributesA(path.c_str(), attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    ::DeleteFileA(path.c_str());
    return;
  }
  // A reparse point is never listed, so the contents of its target stay; RemoveDirectory at the
  // end takes away only the link itself.
  if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT) && depth < 32) {
    WIN32_FIND_DATAA entry;
    HANDLE find = ::FindFirstFileA((path + "\\*").c_str(), &entry);
    if (find != INVALID_HANDLE_VALUE) {
      // Names are collected and the find handle is closed before recursing, so entries are not
      // deleted while their folder is still being listed.
      std::vector<std::string> names;
      do {
        const char* name = entry.cFileName;
        // Skips exactly "." and "..", which would recurse into the folder itself or its parent; a
        // name such as ".git" is kept, since its second character is not '.' or the end.
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
        names.push_back(path + "\\" + name);
      } while (::FindNextFileA(find, &entry));
      ::FindClose(find);
      for (const std::string& name : names) RemoveTreeAt(name, depth + 1);
    }
  }
  ::RemoveDirectoryA(path.c_str());
}

}  // namespace

std::string TemporaryFilesFolder() {
  char buf[MAX_PATH + 1];
  // GetTempPathA returns the length without the terminator, or the size it needs when the buffer
  // is too small; any n of sizeof buf or more therefore falls back to ".".
  DWORD n = ::GetTempPathA(sizeof buf, buf);
  std::string base = n > 0 && n < sizeof buf ? std::string(buf, n) : std::string(".");
  while (base.size() > 3 && (base.back() == '\\' || base.back() == '/')) base.pop_back();
  return base;
}

// The suffix is the low 24 bits of the performance counter in six hex digits followed by the
// counter in hex: QuadPart 0x1234abcd on the third call gives "34abcd3". Only ERROR_ALREADY_EXISTS
// is retried, and after 100 attempts the result is EEXIST.
Status CreateUniqueFolder(const std::string& base, const std::string& prefix, std::string* path) {
  // Shared by all threads; InterlockedIncrement gives each call within the process its own value.
  static LONG counter = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    LARGE_INTEGER now;
    ::QueryPerformanceCounter(&now);
    char suffix[40];
    std::snprintf(suffix, sizeof suffix, "%06llx%lx", static_cast<unsigned long long>(now.QuadPart) & 0xFFFFFFull,
                  static_cast<unsigned long>(::InterlockedIncrement(&counter)));
    std::string candidate = base + "\\" + prefix + suffix;
    if (::CreateDirectoryA(candidate.c_str(), nullptr)) {
      *path = candidate;
      return Status::Ok();
    }
    if (::GetLastError() != ERROR_ALREADY_EXISTS) return detail::LastError("CreateDirectory");
  }
  return Status::Error("CreateDirectory", EEXIST);
}

Status MakePrivateFolder(const std::string& path) {
  if (!::CreateDirectoryA(path.c_str(), nullptr)) return detail::LastError("CreateDirectory");
  return Status::Ok();
}

// Only a read-only file counts: a folder or a missing path gives false.
bool IsWriteProtected(const std::string& path) {
  DWORD a = ::GetFileAttributesA(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY) && (a & FILE_ATTRIBUTE_READONLY);
}

unsigned long ThisProcessId() { return ::GetCurrentProcessId(); }

void RemoveTree(const char* path) {
  // The caller's last error survives the cleanup.
  DWORD saved = ::GetLastError();
  RemoveTreeAt(path, 0);
  ::SetLastError(saved);
}

void RemoveTreeInUse(const char* path) {
  // Files that other threads hold open keep their folder until they are
  // closed; the rename takes the folder's name away from them meanwhile.
  std::string gone = std::string(path) + "-gone";
  RemoveTree(::MoveFileExA(path, gone.c_str(), 0) ? gone.c_str() : path);
}

// Names are expected to be the prefix, a decimal process id, then '-'. A folder is removed only
// when its process has exited or no longer exists.
void RemoveFoldersOfEndedProcesses(const std::string& base, const std::string& prefix) {
  WIN32_FIND_DATAA entry;
  HANDLE find = ::FindFirstFileA((base + "\\" + prefix + "*").c_str(), &entry);
  if (find == INVALID_HANDLE_VALUE) return;
  std::vector<std::string> abandoned;
  do {
    const char* name = entry.cFileName;
    // A wildcard can also match a short 8.3 name, so the long name is checked against the prefix
    // again.
    if (std::strncmp(name, prefix.c_str(), prefix.size()) != 0) continue;
    if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
      continue;
    char* end = nullptr;
    unsigned long pid = std::strtoul(name + prefix.size(), &end, 10);
    if (end == name + prefix.size() || *end != '-' || pid == 0 || pid == ::GetCurrentProcessId()) continue;
    HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
    if (process) {
      DWORD code = 0;
      // An exit code that cannot be read counts as running, so the folder is kept.
      const bool running = !::GetExitCodeProcess(process, &code) || code == STILL_ACTIVE;
      ::CloseHandle(process);
      if (running) continue;
    } else if (::GetLastError() != ERROR_INVALID_PARAMETER) {
      continue;  // a process of another user, say: left alone
    }
    abandoned.push_back(base + "\\" + name);
  } while (::FindNextFileA(find, &entry));
  ::FindClose(find);
  // Removal waits until the listing is closed.
  for (const std::string& path : abandoned) RemoveTree(path.c_str());
}

}  // namespace vx::platform
