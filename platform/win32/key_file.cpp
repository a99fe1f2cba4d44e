// Key files on Windows. The file is opened with FILE_FLAG_OPEN_REPARSE_POINT
// and refused when it is a reparse point (a symbolic link, a junction), so a
// link planted under its name is never followed; its owner and access list
// must be the user's alone. A new key is written to a temporary file of its
// own with a protected access list for the current user, flushed, and moved
// to its name with MoveFileEx without MOVEFILE_REPLACE_EXISTING, which never
// replaces an existing name: when two processes create the key at once, one
// wins and both read its key. Random bytes come from CryptoAPI's generator.
#include "platform/key_file.h"

#include <windows.h>
#include <aclapi.h>
#include <wincrypt.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/win32/user_security_internal.h"
#include "platform/win32/win_error_internal.h"

namespace vx::platform {
namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

Status Read(const std::string& path, void* key, std::size_t size) {
  HANDLE h = ::CreateFileA(path.c_str(), GENERIC_READ | READ_CONTROL, kShareAll, nullptr, OPEN_EXISTING,
                           FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return detail::LastError("open");
  Status s;
  BY_HANDLE_FILE_INFORMATION info;
  if (::GetFileType(h) != FILE_TYPE_DISK)
    s = Status::Error("open", EINVAL);
  else if (!::GetFileInformationByHandle(h, &info))
    s = detail::LastError("open");
  else if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
    s = Status::Error("open", ELOOP);
  else if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || info.nFileSizeHigh != 0 ||
           info.nFileSizeLow != size)
    s = Status::Error("open", EINVAL);
  if (s) s = detail::CheckUserOnly(h, SE_FILE_OBJECT);
  std::vector<unsigned char> buf(size);
  std::size_t done = 0;
  while (s && done < size) {
    DWORD n = 0;
    if (!::ReadFile(h, buf.data() + done, static_cast<DWORD>(size - done), &n, nullptr))
      s = detail::LastError("read");
    else if (n == 0)
      break;
    done += n;
  }
  if (s && done != size) s = Status::Error("read", EINVAL);
  ::CloseHandle(h);
  if (s && size > 0) std::memcpy(key, buf.data(), size);
  return s;
}

Status Create(const std::string& path, std::size_t size) {
  std::vector<unsigned char> key(size);
  Status s = RandomBytes(key.data(), size);
  if (!s) return s;
  static std::atomic<unsigned> serial{0};
  std::string tmp = path + "." + std::to_string(::GetCurrentProcessId()) + "-" +
                    std::to_string(serial.fetch_add(1)) + ".new";
  PSECURITY_DESCRIPTOR sd = nullptr;
  if (!detail::UserOnlyDescriptor(&sd)) return detail::LastError("ConvertStringSecurityDescriptorToSecurityDescriptor");
  SECURITY_ATTRIBUTES sa{sizeof sa, sd, FALSE};
  // Left over by a creator that died: a file of this process's own name.
  ::DeleteFileA(tmp.c_str());
  HANDLE h = ::CreateFileA(tmp.c_str(), GENERIC_WRITE, 0, &sa, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  DWORD error = ::GetLastError();
  ::LocalFree(sd);
  if (h == INVALID_HANDLE_VALUE) return Status::Error("CreateFile", detail::ErrnoFromWin32(error));
  DWORD n = 0;
  if (!::WriteFile(h, key.data(), static_cast<DWORD>(size), &n, nullptr))
    s = detail::LastError("WriteFile");
  else if (n != size)
    s = Status::Error("WriteFile", EIO);
  if (s && !::FlushFileBuffers(h)) s = detail::LastError("FlushFileBuffers");
  ::CloseHandle(h);
  if (s && !::MoveFileExA(tmp.c_str(), path.c_str(), MOVEFILE_WRITE_THROUGH)) {
    error = ::GetLastError();
    if (error != ERROR_ALREADY_EXISTS && error != ERROR_FILE_EXISTS)
      s = Status::Error("MoveFileEx", detail::ErrnoFromWin32(error));
  }
  ::DeleteFileA(tmp.c_str());
  return s;
}

}  // namespace

Status RandomBytes(void* data, std::size_t size) {
  HCRYPTPROV provider = 0;
  if (!::CryptAcquireContextA(&provider, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT | CRYPT_SILENT))
    return detail::LastError("CryptAcquireContext");
  auto* p = static_cast<BYTE*>(data);
  Status s;
  while (s && size > 0) {
    DWORD chunk = size > 0x10000000u ? 0x10000000u : static_cast<DWORD>(size);
    if (!::CryptGenRandom(provider, chunk, p)) s = detail::LastError("CryptGenRandom");
    p += chunk;
    size -= chunk;
  }
  ::CryptReleaseContext(provider, 0);
  return s;
}

Status ReadKeyFile(const std::string& path, void* key, std::size_t size, KeyFileCreation creation) {
  Status s = Read(path, key, size);
  if (s || s.error() != ENOENT || creation != KeyFileCreation::kCreateIfMissing) return s;
  static std::mutex* creating = new std::mutex;  // outlives every static object
  std::lock_guard<std::mutex> lock(*creating);
  s = Read(path, key, size);  // another thread may have made it meanwhile
  if (s || s.error() != ENOENT) return s;
  s = Create(path, size);
  if (!s) return s;
  return Read(path, key, size);
}

}  // namespace vx::platform
