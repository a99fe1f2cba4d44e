// Folder copies on Windows: FindFirstFileA/FindNextFileA and CopyFileA.
// Reparse points (symbolic links and junctions) are never followed or
// recreated: they are counted as skipped, since creating links needs a
// privilege that a user's process does not normally hold. The target folder
// is never entered as a source, even when it lies inside the source.
#include "platform/directory_copy.h"

#include <windows.h>

#include <cerrno>

#include "platform/win32/win_error_internal.h"

namespace vx::platform {
namespace {

bool SameFolder(const std::string& a, const std::string& b) {
  auto id = [](const std::string& path, BY_HANDLE_FILE_INFORMATION* info) {
    HANDLE h = ::CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    bool ok = ::GetFileInformationByHandle(h, info) != FALSE;
    ::CloseHandle(h);
    return ok;
  };
  BY_HANDLE_FILE_INFORMATION ia, ib;
  return id(a, &ia) && id(b, &ib) && ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber &&
         ia.nFileIndexHigh == ib.nFileIndexHigh && ia.nFileIndexLow == ib.nFileIndexLow;
}

Status MakeFolder(const std::string& path) {
  if (::CreateDirectoryA(path.c_str(), nullptr)) return Status::Ok();
  DWORD e = ::GetLastError();
  DWORD a = ::GetFileAttributesA(path.c_str());
  if (e == ERROR_ALREADY_EXISTS && a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) &&
      !(a & FILE_ATTRIBUTE_REPARSE_POINT))
    return Status::Ok();
  return Status::Error("CreateDirectory", e == ERROR_ALREADY_EXISTS ? ENOTDIR : detail::ErrnoFromWin32(e));
}

void CopyTree(const std::string& source, const std::string& target, const std::string& top_target,
              bool fail_if_exists, DirectoryCopyStats& stats) {
  WIN32_FIND_DATAA data;
  HANDLE find = ::FindFirstFileA((source + "\\*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    std::string name = data.cFileName;
    if (name == "." || name == "..") continue;
    std::string from = source + "\\" + name;
    std::string to = target + "\\" + name;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
      ++stats.skipped;
    } else if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      if (SameFolder(from, top_target)) continue;
      if (!MakeFolder(to)) {
        ++stats.skipped;
        continue;
      }
      ++stats.folders;
      CopyTree(from, to, top_target, fail_if_exists, stats);
    } else {
      DWORD a = ::GetFileAttributesA(to.c_str());
      if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_REPARSE_POINT)) {
        ++stats.skipped;  // never write through a link in the target
      } else if (::CopyFileA(from.c_str(), to.c_str(), fail_if_exists)) {
        ++stats.files;
      } else {
        ++stats.skipped;
      }
    }
  } while (::FindNextFileA(find, &data));
  ::FindClose(find);
}

}  // namespace

Status CopyDirectoryTree(const std::string& source, const std::string& target, bool fail_if_exists,
                         DirectoryCopyStats* stats) {
  DirectoryCopyStats local;
  DirectoryCopyStats& st = stats ? *stats : local;
  st = DirectoryCopyStats();
  DWORD a = ::GetFileAttributesA(source.c_str());
  if (a == INVALID_FILE_ATTRIBUTES) return detail::LastError("FindFirstFile");
  if (!(a & FILE_ATTRIBUTE_DIRECTORY)) return Status::Error("FindFirstFile", ENOTDIR);
  // A folder cannot be copied onto itself, under any of its names ("src\.",
  // another case): the folders are compared by their identity.
  if (SameFolder(source, target)) return Status::Error("CreateDirectory", EINVAL);
  Status s = MakeFolder(target);
  if (!s) return s;
  ++st.folders;
  CopyTree(source, target, target, fail_if_exists, st);
  return Status::Ok();
}

}  // namespace vx::platform
