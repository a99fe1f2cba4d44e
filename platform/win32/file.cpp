// Files on Windows: CreateFileA, ReadFile and WriteFile. The interface's
// descriptor is the C runtime's descriptor over the kernel handle
// (_open_osfhandle), so structures of fixed layout can keep an int; every
// operation goes to the handle itself. Files are opened with every share
// mode, delete included, so that a file open here can be read, renamed and
// deleted by others as on POSIX. An append handle has FILE_APPEND_DATA
// without FILE_WRITE_DATA, which makes each write land whole at the end.
#include "platform/file.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <atomic>
#include <cstdio>
#include <string>
#include <utility>

#include "platform/win32/win_error_internal.h"

namespace vx::platform {
namespace {

// Maps a C runtime descriptor to its kernel handle. _get_osfhandle answers -1 for a descriptor
// that is not open; that becomes INVALID_HANDLE_VALUE, so the Win32 call that receives it fails
// and reports through GetLastError.
HANDLE HandleOf(int fd) {
  intptr_t h = ::_get_osfhandle(fd);
  return h == -1 ? INVALID_HANDLE_VALUE : reinterpret_cast<HANDLE>(h);
}

// Two handles name the same file when the volume serial number and both halves of the file index
// match. If either query fails, the answer is false rather than an error.
bool SameFile(HANDLE a, HANDLE b) {
  BY_HANDLE_FILE_INFORMATION ia, ib;
  if (!::GetFileInformationByHandle(a, &ia) || !::GetFileInformationByHandle(b, &ib)) return false;
  return ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber && ia.nFileIndexHigh == ib.nFileIndexHigh &&
         ia.nFileIndexLow == ib.nFileIndexLow;
}

}  // namespace

// Destruction closes the descriptor, and with it the kernel handle; the Status that Close returns
// is dropped.
File::~File() { Close(); }

// The source is left at -1, which every method treats as closed, so its destructor does nothing.
File::File(File&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}

// A self-move is skipped, because Close would otherwise drop the descriptor before it could be
// taken.
File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    Close();
    m_fd = std::exchange(other.m_fd, -1);
  }
  return *this;
}

// Any descriptor already held is closed first, even if the new open then fails. On failure m_fd
// stays -1, because OpenDescriptor sets *fd to -1 before it tries.
Status File::Open(const std::string& path, FileAccess access, FileCreation creation, bool append,
                  bool private_mode) {
  Close();
  return OpenDescriptor(path, access, creation, append, private_mode, &m_fd);
}

Status File::OpenRegularForReading(const std::string& path, LinkPolicy links) {
  Close();
  // With kNoFollow, FILE_FLAG_OPEN_REPARSE_POINT opens a link itself rather than its target, so
  // the attribute check below can refuse it with ELOOP.
  DWORD flags = FILE_ATTRIBUTE_NORMAL | (links == LinkPolicy::kNoFollow ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
  HANDLE h = ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, flags, nullptr);
  if (h == INVALID_HANDLE_VALUE) return detail::LastError("CreateFile");
  // Only a disk file that is no folder (and, with kNoFollow, no link):
  // CreateFile opens devices and pipes without blocking already.
  BY_HANDLE_FILE_INFORMATION info;
  // s keeps its default state when every check passes, and the test below takes that state as
  // success. Each failed check sets an error, and the handle is then closed.
  Status s;
  // The type test comes first, so pipes, consoles and other devices are refused with EINVAL before
  // the information query. Reparse points are tested before folders, so a link to a folder gets
  // ELOOP, not EINVAL.
  if (::GetFileType(h) != FILE_TYPE_DISK)
    s = Status::Error("CreateFile", EINVAL);
  else if (!::GetFileInformationByHandle(h, &info))
    s = detail::LastError("GetFileInformationByHandle");
  else if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
    s = Status::Error("CreateFile", ELOOP);
  else if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
    s = Status::Error("CreateFile", EINVAL);
  if (!s) {
    ::CloseHandle(h);
    return s;
  }
  // Once _open_osfhandle succeeds, the descriptor owns the handle. On failure the handle is still
  // ours, and errno is saved before CloseHandle runs.
  int d = ::_open_osfhandle(reinterpret_cast<intptr_t>(h), _O_BINARY | _O_RDONLY);
  if (d < 0) {
    int err = errno;
    ::CloseHandle(h);
    return Status::Error("_open_osfhandle", err);
  }
  m_fd = d;
  return Status::Ok();
}

// Closing an unopened File succeeds. m_fd is set to -1 before CloseDescriptor runs, so the object
// is left closed even when the close fails.
Status File::Close() {
  if (m_fd < 0) return Status::Ok();
  return CloseDescriptor(std::exchange(m_fd, -1));
}

// Makes a single ReadFile call, so *done may be less than size; a successful read of 0 bytes means
// end of file, which ReadWholeFile relies on. Requests above 0x40000000 bytes are capped to keep
// the count within ReadFile's DWORD.
Status File::Read(void* buffer, std::size_t size, std::size_t* done) {
  *done = 0;
  DWORD n = 0;
  DWORD want = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
  if (!::ReadFile(HandleOf(m_fd), buffer, want, &n, nullptr)) return detail::LastError("ReadFile");
  *done = n;
  return Status::Ok();
}

Status File::Write(const void* buffer, std::size_t size) { return WriteDescriptor(m_fd, buffer, size); }

Status OpenDescriptor(const std::string& path, FileAccess access, FileCreation creation, bool append,
                      bool private_mode, int* fd) {
  *fd = -1;
  DWORD rights = 0;
  if (access != FileAccess::kWrite) rights |= GENERIC_READ;
  // An append handle gets FILE_APPEND_DATA with SYNCHRONIZE, which synchronous I/O on the handle
  // needs. kWrite grants no read access, kRead grants no write access, and any other access grants
  // both.
  if (access != FileAccess::kRead) rights |= append ? (FILE_APPEND_DATA | SYNCHRONIZE) : GENERIC_WRITE;
  // OPEN_EXISTING is the disposition for any value the switch does not list.
  DWORD disposition = OPEN_EXISTING;
  switch (creation) {
    case FileCreation::kOpenExisting: disposition = OPEN_EXISTING; break;
    case FileCreation::kOpenAlways: disposition = OPEN_ALWAYS; break;
    case FileCreation::kCreateAlways: disposition = CREATE_ALWAYS; break;
    case FileCreation::kCreateNew: disposition = CREATE_NEW; break;
  }
  // A new file inherits its folder's access list, which for the user's own
  // folders is private to the user already; private_mode asks for nothing more.
  (void)private_mode;
  HANDLE h = ::CreateFileA(path.c_str(), rights, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return detail::LastError("CreateFile");
  if (access != FileAccess::kRead) {
    // Windows refuses to open a read-only file for writing, to everybody;
    // checked here as well, since Wine run by root goes by the Unix
    // permissions, which root passes.
    BY_HANDLE_FILE_INFORMATION info;
    // If the information query itself fails, the handle is kept and no read-only check is made.
    if (::GetFileInformationByHandle(h, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY)) {
      ::CloseHandle(h);
      return Status::Error("CreateFile", EACCES);
    }
  }
  // The runtime flags mirror the access: _O_RDONLY only for kRead, _O_APPEND only for append
  // handles that write.
  int flags = _O_BINARY | (access == FileAccess::kRead ? _O_RDONLY : (append ? _O_APPEND : 0));
  int d = ::_open_osfhandle(reinterpret_cast<intptr_t>(h), flags);
  if (d < 0) {
    int err = errno;
    ::CloseHandle(h);
    return Status::Error("_open_osfhandle", err);
  }
  *fd = d;
  return Status::Ok();
}

// _close also closes the kernel handle, so the handle must not be closed again afterwards. On
// failure it sets errno, which FromErrno reads.
Status CloseDescriptor(int fd) {
  if (::_close(fd) != 0) return Status::FromErrno("CloseHandle");
  return Status::Ok();
}

// Loops until size bytes are read or a read returns 0 bytes, so success with *done below size
// means the file was shorter. For example, asking a 6-byte file for 10 bytes gives *done 6. On an
// error, *done keeps the count read before it.
Status ReadDescriptorFully(int fd, void* buffer, std::size_t size, std::size_t* done) {
  *done = 0;
  HANDLE h = HandleOf(fd);
  auto* p = static_cast<char*>(buffer);
  while (*done < size) {
    DWORD n = 0;
    std::size_t left = size - *done;
    DWORD want = left > 0x40000000u ? 0x40000000u : static_cast<DWORD>(left);
    if (!::ReadFile(h, p + *done, want, &n, nullptr)) return detail::LastError("ReadFile");
    if (n == 0) break;
    *done += n;
  }
  return Status::Ok();
}

// A write that succeeds with 0 bytes is turned into EIO; otherwise the loop would spin with size
// unchanged.
Status WriteDescriptor(int fd, const void* buffer, std::size_t size) {
  HANDLE h = HandleOf(fd);
  auto* p = static_cast<const char*>(buffer);
  while (size > 0) {
    DWORD n = 0;
    DWORD want = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
    if (!::WriteFile(h, p, want, &n, nullptr)) return detail::LastError("WriteFile");
    if (n == 0) return Status::Error("WriteFile", EIO);
    p += n;
    size -= n;
  }
  return Status::Ok();
}

Status File::Seek(std::int64_t offset, int whence, std::int64_t* position) {
  LARGE_INTEGER distance, now;
  distance.QuadPart = offset;
  // Any whence other than SEEK_CUR or SEEK_END is taken as FILE_BEGIN. position is optional and
  // receives the new offset from the start.
  DWORD method = whence == SEEK_CUR ? FILE_CURRENT : whence == SEEK_END ? FILE_END : FILE_BEGIN;
  if (!::SetFilePointerEx(HandleOf(m_fd), distance, &now, method)) return detail::LastError("SetFilePointerEx");
  if (position) *position = now.QuadPart;
  return Status::Ok();
}

Status File::Size(std::int64_t* size) const {
  LARGE_INTEGER s;
  if (!::GetFileSizeEx(HandleOf(m_fd), &s)) return detail::LastError("GetFileSizeEx");
  *size = s.QuadPart;
  return Status::Ok();
}

// Moves the pointer to the target, sets the end of file there, then restores the earlier pointer.
// For example, with the pointer at 100 and a truncate to 40, the end is set at 40 and the pointer
// goes back to 100.
Status File::Truncate(std::int64_t size) {
  HANDLE h = HandleOf(m_fd);
  LARGE_INTEGER here, zero, target;
  zero.QuadPart = 0;
  target.QuadPart = size;
  if (!::SetFilePointerEx(h, zero, &here, FILE_CURRENT)) return detail::LastError("SetFilePointerEx");
  if (!::SetFilePointerEx(h, target, nullptr, FILE_BEGIN) || !::SetEndOfFile(h))
    return detail::LastError("SetEndOfFile");
  ::SetFilePointerEx(h, here, nullptr, FILE_BEGIN);
  return Status::Ok();
}

Status File::Sync() {
  if (!::FlushFileBuffers(HandleOf(m_fd))) return detail::LastError("FlushFileBuffers");
  return Status::Ok();
}

bool File::IsAt(const std::string& path) const {
  if (m_fd < 0) return false;
  // Opens the path with no access rights, only to identify it. FILE_FLAG_BACKUP_SEMANTICS lets a
  // folder open too, and full sharing avoids clashing with others' handles. A path that cannot be
  // opened counts as not this file.
  HANDLE named = ::CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (named == INVALID_HANDLE_VALUE) return false;
  bool same = SameFile(HandleOf(m_fd), named);
  ::CloseHandle(named);
  return same;
}

// Any readable attributes count as existing, folders and devices included; any failed query
// answers false.
bool PathExists(const std::string& path) { return ::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

bool IsDirectory(const std::string& path) {
  DWORD a = ::GetFileAttributesA(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Folders go to RemoveDirectory, which removes only empty ones. Everything else goes to
// DeleteFile, including a path whose attributes cannot be read, so that call's error is the one
// reported.
Status DeletePath(const std::string& path) {
  DWORD a = ::GetFileAttributesA(path.c_str());
  if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) != 0)
    return ::RemoveDirectoryA(path.c_str()) ? Status::Ok() : detail::LastError("RemoveDirectory");
  return ::DeleteFileA(path.c_str()) ? Status::Ok() : detail::LastError("DeleteFile");
}

Status PathSize(const std::string& path, std::int64_t* size) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!::GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data))
    return detail::LastError("GetFileAttributesEx");
  *size = (static_cast<std::int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  return Status::Ok();
}

Status RenamePath(const std::string& from, const std::string& to) {
  // An existing target is replaced. MOVEFILE_WRITE_THROUGH makes the call return only after the
  // move is flushed to disk.
  if (!::MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return detail::LastError("MoveFileEx");
  return Status::Ok();
}

// Parents are created first, by recursing on the part before the last slash or backslash. The
// recursion stops at a cut at position 0 or one that follows a colon. For "C:\a\b" it recurses on
// "C:\a", whose cut at 2 follows ':', so "C:\a" and then "C:\a\b" are made. A folder that already
// exists counts as success.
Status CreateDirectories(const std::string& path) {
  if (path.empty()) return Status::Error("CreateDirectory", ENOENT);
  if (IsDirectory(path)) return Status::Ok();
  std::size_t cut = path.find_last_of("/\\");
  if (cut != std::string::npos && cut > 0 && path[cut - 1] != ':') {
    Status s = CreateDirectories(path.substr(0, cut));
    if (!s) return s;
  }
  if (!::CreateDirectoryA(path.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS)
    return detail::LastError("CreateDirectory");
  return Status::Ok();
}

// Opens through OpenRegularForReading, so devices, pipes, folders (and links under kNoFollow) are
// refused. content is cleared first, and after a read error it keeps what was read before.
Status ReadWholeFile(const std::string& path, std::string* content, File::LinkPolicy links) {
  content->clear();
  File f;
  Status s = f.OpenRegularForReading(path, links);
  if (!s) return s;
  char buf[65536];
  for (;;) {
    std::size_t n = 0;
    s = f.Read(buf, sizeof buf, &n);
    if (!s) return s;
    if (n == 0) return Status::Ok();
    content->append(buf, n);
  }
}

Status ReplaceFileContents(const std::string& path, const std::string& content, ReplaceMode mode) {
  DWORD a = ::GetFileAttributesA(path.c_str());
  if (a != INVALID_FILE_ATTRIBUTES) {
    // A folder is refused with EISDIR, but a folder-like reparse point passes through, since
    // MoveFileEx replaces the name itself.
    if ((a & FILE_ATTRIBUTE_DIRECTORY) && !(a & FILE_ATTRIBUTE_REPARSE_POINT))
      return Status::Error("MoveFileEx", EISDIR);
    if (mode == ReplaceMode::kCreateNew) return Status::Error("MoveFileEx", EEXIST);
  }
  // A name of our own beside the file, created exclusively and never through
  // a reparse point, so a planted file or link under that name is never
  // written. MoveFileEx replaces a link at `path` itself, not its target;
  // without MOVEFILE_REPLACE_EXISTING it never replaces an existing name.
  static std::atomic<unsigned> serial{0};
  std::string tmp;
  HANDLE h = INVALID_HANDLE_VALUE;
  // Tries up to 100 names of the form path plus ".<process id>-<serial>.tmp", for example
  // "a.txt.1234-0.tmp". Only a name that already exists moves on to the next try; any other error
  // returns at once.
  for (int attempt = 0; h == INVALID_HANDLE_VALUE && attempt < 100; ++attempt) {
    tmp = path + "." + std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(serial.fetch_add(1)) +
          ".tmp";
    h = ::CreateFileA(tmp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE && ::GetLastError() != ERROR_FILE_EXISTS &&
        ::GetLastError() != ERROR_ALREADY_EXISTS)
      return detail::LastError("CreateFile");
  }
  if (h == INVALID_HANDLE_VALUE) return Status::Error("CreateFile", EEXIST);
  Status s;
  const char* p = content.data();
  std::size_t left = content.size();
  // The loop stops at the first error; n is 0 then, so p and left stay where they were.
  while (s && left > 0) {
    DWORD n = 0;
    DWORD want = left > 0x40000000u ? 0x40000000u : static_cast<DWORD>(left);
    if (!::WriteFile(h, p, want, &n, nullptr))
      s = detail::LastError("WriteFile");
    else if (n == 0)
      s = Status::Error("WriteFile", EIO);
    p += n;
    left -= n;
  }
  ::CloseHandle(h);
  if (s) {
    // kCreateNew leaves out MOVEFILE_REPLACE_EXISTING, so a file that appeared at path after the
    // check above makes the move fail instead of being overwritten.
    DWORD flags = MOVEFILE_WRITE_THROUGH | (mode == ReplaceMode::kReplace ? MOVEFILE_REPLACE_EXISTING : 0);
    if (!::MoveFileExA(tmp.c_str(), path.c_str(), flags)) s = detail::LastError("MoveFileEx");
  }
  // On any failure after the temporary file exists, the temporary is deleted and path is left
  // untouched.
  if (!s) ::DeleteFileA(tmp.c_str());
  return s;
}

}  // namespace vx::platform

namespace vx::platform {

// Anything that is neither a folder nor a device, reparse points included, counts as kFile.
Status GetPathKind(const std::string& path, PathKind* kind) {
  DWORD a = ::GetFileAttributesA(path.c_str());
  if (a == INVALID_FILE_ATTRIBUTES) return detail::LastError("GetFileAttributes");
  *kind = (a & FILE_ATTRIBUTE_DIRECTORY) ? PathKind::kDirectory
          : (a & FILE_ATTRIBUTE_DEVICE)  ? PathKind::kOther
                                         : PathKind::kFile;
  return Status::Ok();
}

// Only the read-only attribute is checked; access lists are not consulted, so passing does not
// promise that a write will succeed.
Status CheckWriteAccess(const std::string& path) {
  DWORD a = ::GetFileAttributesA(path.c_str());
  if (a == INVALID_FILE_ATTRIBUTES) return detail::LastError("GetFileAttributes");
  // A folder's read-only attribute does not stop new files in it.
  if ((a & FILE_ATTRIBUTE_READONLY) && !(a & FILE_ATTRIBUTE_DIRECTORY))
    return Status::Error("GetFileAttributes", EACCES);
  return Status::Ok();
}

Status CreateTemporaryFolder(const std::string& prefix, std::string* path) {
  char base[MAX_PATH + 1];
  // GetTempPathA returns the length without the terminator, or the size it needs when base is too
  // small, so n >= sizeof base means the path did not fit.
  DWORD n = ::GetTempPathA(sizeof base, base);
  if (n == 0) return detail::LastError("GetTempPath");
  if (n >= sizeof base) return Status::Error("GetTempPath", ENAMETOOLONG);
  std::string folder(base, n);
  // The trailing separator is dropped because one is added when each candidate is built.
  if (folder.back() == '\\' || folder.back() == '/') folder.pop_back();
  // A name nobody has taken: the process, the clock and a counter, tried
  // again when the folder is there already.
  static LONG counter = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    LARGE_INTEGER now;
    ::QueryPerformanceCounter(&now);
    char suffix[40];
    // The suffix is in hex: the process id, the low 24 bits of the performance counter, then the
    // interlocked count. For example, pid 0x1a2c, clock 0x3f00e1 and count 1 give "1a2c3f00e11".
    std::snprintf(suffix, sizeof suffix, "%lx%llx%lx", static_cast<unsigned long>(::GetCurrentProcessId()),
                  static_cast<unsigned long long>(now.QuadPart) & 0xFFFFFFull,
                  static_cast<unsigned long>(::InterlockedIncrement(&counter)));
    std::string candidate = folder + "\\" + prefix + suffix;
    if (::CreateDirectoryA(candidate.c_str(), nullptr)) {
      *path = candidate;
      return Status::Ok();
    }
    // Only a folder that already exists is retried; after 100 attempts the answer is EEXIST.
    if (::GetLastError() != ERROR_ALREADY_EXISTS) return detail::LastError("CreateDirectory");
  }
  return Status::Error("CreateDirectory", EEXIST);
}

Status RemoveFolder(const std::string& path) {
  // RemoveDirectory removes only an empty folder.
  if (!::RemoveDirectoryA(path.c_str())) return detail::LastError("RemoveDirectory");
  return Status::Ok();
}

// Descriptor 2 is the C runtime's standard error; _isatty answers nonzero for a character device
// such as the console.
bool StandardErrorIsTerminal() { return ::_isatty(2) != 0; }

}  // namespace vx::platform
