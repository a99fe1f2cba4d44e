// The platform layer's error value. Platform calls never throw, abort or log:
// they return a Status that names the failing system call and its errno, and
// the caller maps it onto the library's own convention (an HRESULT, a default
// value, false or null, a line in the error log).
#ifndef VXBASE_PLATFORM_STATUS_H
#define VXBASE_PLATFORM_STATUS_H

#include <string>

namespace vx::platform {

class Status {
 public:
  Status() = default;  // success
  static Status Ok() { return Status(); }
  // A failure of `call` with the system error `error` (errno on POSIX).
  static Status Error(const char* call, int error) { return Status(call, error); }
  // A failure of `call` with the current errno.
  static Status FromErrno(const char* call);

  bool ok() const { return m_call == nullptr; }
  explicit operator bool() const { return ok(); }
  int error() const { return m_error; }
  const char* call() const { return m_call ? m_call : ""; }
  // "open: No such file or directory", or "ok".
  std::string ToString() const;

 private:
  Status(const char* call, int error) : m_call(call), m_error(error) {}
  const char* m_call = nullptr;
  int m_error = 0;
};

}  // namespace vx::platform

#endif
