// Text conversion on Windows: WideCharToMultiByte with the thread's ANSI code
// page (CP_THREAD_ACP), which writes '?' for what the code page lacks.
#include "platform/text_conversion.h"

#include <windows.h>

#include <cstdio>

namespace vx::platform {

const char* NarrowCodeSet() {
  static const std::string name = [] {
    char buf[16];
    std::snprintf(buf, sizeof buf, "CP%u", ::GetACP());
    return std::string(buf);
  }();
  return name.c_str();
}

Status WideToNarrow(const unsigned short* text, std::size_t length, std::string* out) {
  out->clear();
  if (length == 0) return Status::Ok();
  const auto* w = reinterpret_cast<const wchar_t*>(text);
  int n = ::WideCharToMultiByte(CP_THREAD_ACP, 0, w, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
  if (n <= 0) return Status::Error("WideCharToMultiByte", EINVAL);
  out->resize(static_cast<std::size_t>(n));
  ::WideCharToMultiByte(CP_THREAD_ACP, 0, w, static_cast<int>(length), &(*out)[0], n, nullptr, nullptr);
  return Status::Ok();
}

}  // namespace vx::platform
