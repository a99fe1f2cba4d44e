#include "platform/status.h"

#include <cerrno>
#include <cstring>

namespace vx::platform {

Status Status::FromErrno(const char* call) { return Status(call, errno); }

std::string Status::ToString() const {
  if (ok()) return "ok";
  char buf[256];
  // The GNU strerror_r returns the text, which may not be in buf.
  const char* text = strerror_r(m_error, buf, sizeof buf);
  return std::string(m_call) + ": " + text;
}

}  // namespace vx::platform
