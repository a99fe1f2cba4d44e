// Named mutexes on Windows are the system's named mutexes, which are
// recursive per thread across handles and report a holder's death as
// "abandoned" (the waiter then owns the lock, as the header promises). The
// mutex is created with a security descriptor that grants access to the
// current user alone, so no other user can open it and hold it against the
// owner. A '\' would select a kernel namespace, so names are escaped
// ('%' as %25, '\' as %5C) under a prefix of the library's own.
#include "platform/named_mutex.h"

#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <cerrno>
#include <cstdio>

#include "platform/win32/user_security_internal.h"
#include "platform/win32/win_error_internal.h"

namespace vx::platform {

struct NamedMutex::Shared {
  HANDLE handle = nullptr;
  ~Shared() {
    if (handle) ::CloseHandle(handle);
  }
};

namespace {

std::string KernelName(const std::string& name) {
  std::string out = "VXBase.Mutex.";
  for (char c : name) {
    if (c == '%')
      out += "%25";
    else if (c == '\\')
      out += "%5C";
    else if (c == '\0')
      out += "%00";
    else
      out += c;
  }
  // Object names end at MAX_PATH characters: a long name keeps its start
  // and gets a 64-bit FNV-1a hash of the whole name in place of the rest.
  constexpr std::size_t kMaxName = 200;
  if (out.size() > kMaxName) {
    unsigned long long hash = 14695981039346656037ull;
    for (char c : name) {
      hash ^= static_cast<unsigned char>(c);
      hash *= 1099511628211ull;
    }
    char tail[24];
    std::snprintf(tail, sizeof tail, "#%016llx", hash);
    out = out.substr(0, kMaxName - 17) + tail;
  }
  return out;
}

// Whether the current user owns the mutex behind `h`: EACCES otherwise.
Status CheckOwner(HANDLE h) {
  std::string user;
  if (!detail::CurrentUserSidText(&user)) return detail::LastError("GetTokenInformation");
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR owner_sd = nullptr;
  DWORD r = ::GetSecurityInfo(h, SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                              &owner_sd);
  if (r != ERROR_SUCCESS) return Status::Error("GetSecurityInfo", detail::ErrnoFromWin32(r));
  char* text = nullptr;
  bool mine = owner != nullptr && ::ConvertSidToStringSidA(owner, &text) && user == text;
  if (text) ::LocalFree(text);
  ::LocalFree(owner_sd);
  return mine ? Status::Ok() : Status::Error("CreateMutex", EACCES);
}

}  // namespace

NamedMutex::NamedMutex() = default;
NamedMutex::~NamedMutex() = default;

Status NamedMutex::Open(const std::string& name) {
  m_shared.reset();
  if (name.empty()) return Status::Error("CreateMutex", EINVAL);
  PSECURITY_DESCRIPTOR sd = nullptr;
  if (!detail::UserOnlyDescriptor(&sd)) return detail::LastError("ConvertStringSecurityDescriptorToSecurityDescriptor");
  SECURITY_ATTRIBUTES sa{sizeof sa, sd, FALSE};
  HANDLE h = ::CreateMutexA(&sa, FALSE, KernelName(name).c_str());
  Status s = h ? Status::Ok() : detail::LastError("CreateMutex");
  const bool existed = h && ::GetLastError() == ERROR_ALREADY_EXISTS;
  ::LocalFree(sd);
  if (!s) return s;
  // An existing mutex keeps the descriptor of whoever made it, which the
  // one above does not replace: one made first by another user, to hold it
  // against this user's processes, is refused.
  if (existed) {
    s = CheckOwner(h);
    if (!s) {
      ::CloseHandle(h);
      return s;
    }
  }
  auto shared = std::make_shared<Shared>();
  shared->handle = h;
  m_shared = std::move(shared);
  return Status::Ok();
}

Status NamedMutex::Lock() {
  if (!m_shared) return Status::Error("WaitForSingleObject", EBADF);
  DWORD r = ::WaitForSingleObject(m_shared->handle, INFINITE);
  if (r == WAIT_OBJECT_0 || r == WAIT_ABANDONED) return Status::Ok();
  return detail::LastError("WaitForSingleObject");
}

Status NamedMutex::Unlock() {
  if (!m_shared) return Status::Error("ReleaseMutex", EBADF);
  if (!::ReleaseMutex(m_shared->handle)) {
    DWORD e = ::GetLastError();
    return Status::Error("ReleaseMutex", e == ERROR_NOT_OWNER ? EPERM : detail::ErrnoFromWin32(e));
  }
  return Status::Ok();
}

Status NamedMutex::LockDirectory(std::string* path) {
  // Windows keeps named mutexes in the kernel's namespace, not in files.
  path->clear();
  return Status::Error("LockDirectory", ENOSYS);
}

}  // namespace vx::platform
