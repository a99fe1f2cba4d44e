// Append-only record files on Windows. The handle has FILE_APPEND_DATA
// without FILE_WRITE_DATA, so that every WriteFile lands whole at the end of
// the file whoever else appends (the POSIX file has no fsync either, so
// records are not written through). The name is opened with
// FILE_FLAG_OPEN_REPARSE_POINT and refused when it is a reparse point (a
// symbolic link or a junction), a folder or anything but a disk file. A new
// file gets an access list for the current user alone. The descriptor kept
// is the C runtime's over the handle (_open_osfhandle), as file.cpp does;
// the file's identity is its volume serial number and file index.
#include "platform/append_file.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>

#include "platform/win32/user_security_internal.h"
#include "platform/win32/win_error_internal.h"

namespace vx::platform {
namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

HANDLE HandleOf(int fd) {
  intptr_t h = ::_get_osfhandle(fd);
  return h == -1 ? INVALID_HANDLE_VALUE : reinterpret_cast<HANDLE>(h);
}

// A disk file that is no reparse point and no folder; its identity.
Status KeepIfRegular(HANDLE h, BY_HANDLE_FILE_INFORMATION* info) {
  if (::GetFileType(h) != FILE_TYPE_DISK) return Status::Error("GetFileType", EINVAL);
  if (!::GetFileInformationByHandle(h, info)) return detail::LastError("GetFileInformationByHandle");
  if (info->dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return Status::Error("CreateFile", ELOOP);
  if (info->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return Status::Error("CreateFile", EISDIR);
  return Status::Ok();
}

// Sets the end of the file behind the append handle `h`. FILE_APPEND_DATA
// does not allow that, so it goes through a second handle to the same file
// object (ReOpenFile looks no name up again).
bool SetEnd(HANDLE h, LONGLONG size) {
  HANDLE w = ::ReOpenFile(h, FILE_WRITE_DATA | SYNCHRONIZE, kShareAll, 0);
  if (w == INVALID_HANDLE_VALUE) return false;
  FILE_END_OF_FILE_INFO end;
  end.EndOfFile.QuadPart = size;
  bool ok = ::SetFileInformationByHandle(w, FileEndOfFileInfo, &end, sizeof end) != FALSE;
  DWORD error = ::GetLastError();
  ::CloseHandle(w);
  ::SetLastError(error);
  return ok;
}

HANDLE OpenAppend(const std::string& path, DWORD disposition, SECURITY_ATTRIBUTES* sa) {
  return ::CreateFileA(path.c_str(), FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                       kShareAll, sa, disposition,
                       FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

}  // namespace

AppendFile::~AppendFile() { Close(); }

void AppendFile::Close() {
  if (m_fd < 0) return;
  ::_close(m_fd);
  m_fd = -1;
}

Status AppendFile::Open(const std::string& path, bool truncate) {
  Close();
  // CREATE_NEW first, so that a file this call creates is known to be new
  // and gets the user's access list; an existing file keeps the one its
  // owner gave it.
  PSECURITY_DESCRIPTOR sd = nullptr;
  if (!detail::UserOnlyDescriptor(&sd)) return detail::LastError("ConvertStringSecurityDescriptorToSecurityDescriptor");
  SECURITY_ATTRIBUTES sa{sizeof sa, sd, FALSE};
  HANDLE h = OpenAppend(path, CREATE_NEW, &sa);
  DWORD error = h == INVALID_HANDLE_VALUE ? ::GetLastError() : ERROR_SUCCESS;
  ::LocalFree(sd);
  bool created = h != INVALID_HANDLE_VALUE;
  if (!created && (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS)) {
    h = OpenAppend(path, OPEN_EXISTING, nullptr);
    error = h == INVALID_HANDLE_VALUE ? ::GetLastError() : ERROR_SUCCESS;
  }
  if (h == INVALID_HANDLE_VALUE) return Status::Error("CreateFile", detail::ErrnoFromWin32(error));
  BY_HANDLE_FILE_INFORMATION info;
  Status s = KeepIfRegular(h, &info);
  if (s && truncate && !created) {
    if (!SetEnd(h, 0)) s = detail::LastError("SetFileInformationByHandle");
  }
  if (!s) {
    ::CloseHandle(h);
    return s;
  }
  int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(h), _O_BINARY | _O_APPEND | _O_WRONLY);
  if (fd < 0) {
    int err = errno;
    ::CloseHandle(h);
    return Status::Error("_open_osfhandle", err);
  }
  m_fd = fd;
  m_device = info.dwVolumeSerialNumber;
  m_inode = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return Status::Ok();
}

bool AppendFile::IsStillAt(const std::string& path) const {
  if (m_fd < 0) return false;
  HANDLE named = ::CreateFileA(path.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                               FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (named == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info;
  bool same = ::GetFileInformationByHandle(named, &info) &&
              (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0 &&
              info.dwVolumeSerialNumber == m_device &&
              ((static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow) == m_inode;
  ::CloseHandle(named);
  return same;
}

Status AppendFile::Append(const void* data, std::size_t size) {
  if (m_fd < 0) return Status::Error("WriteFile", EBADF);
  HANDLE h = HandleOf(m_fd);
  const char* p = static_cast<const char*>(data);
  std::size_t done = 0;
  int error = 0;
  while (done < size) {
    std::size_t left = size - done;
    DWORD want = left > 0x40000000u ? 0x40000000u : static_cast<DWORD>(left);
    DWORD n = 0;
    if (!::WriteFile(h, p + done, want, &n, nullptr)) {
      error = detail::ErrnoFromWin32(::GetLastError());
      break;
    }
    if (n == 0) {
      error = ENOSPC;
      break;
    }
    done += n;
  }
  if (done == size) return Status::Ok();
  if (done > 0) {
    // Nobody else appends meanwhile (see the header): the record began
    // `done` bytes before the end.
    LARGE_INTEGER end;
    if (::GetFileSizeEx(h, &end) && end.QuadPart >= static_cast<LONGLONG>(done))
      SetEnd(h, end.QuadPart - static_cast<LONGLONG>(done));
  }
  return Status::Error("WriteFile", error);
}

void DeleteIfEmptyFile(const std::string& path) {
  // Opened without following a reparse point, with the right to delete: the
  // file goes when it is a regular one of 0 bytes, checked on the handle
  // that deletes it, so nothing swapped in under the name meanwhile is hit.
  HANDLE h = ::CreateFileA(path.c_str(), DELETE | FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                           FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return;
  BY_HANDLE_FILE_INFORMATION info;
  if (::GetFileType(h) == FILE_TYPE_DISK && ::GetFileInformationByHandle(h, &info) &&
      (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) == 0 &&
      info.nFileSizeHigh == 0 && info.nFileSizeLow == 0) {
    FILE_DISPOSITION_INFO dispose{TRUE};
    ::SetFileInformationByHandle(h, FileDispositionInfo, &dispose, sizeof dispose);
  }
  ::CloseHandle(h);
}

}  // namespace vx::platform
