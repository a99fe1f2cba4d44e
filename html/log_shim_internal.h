// TEMPORARY: stands in for the library's error log until diagnostics/log.h is
// merged; the call site in html_parse.cpp is already written against it.
#ifndef VXBASE_HTML_LOG_SHIM_INTERNAL_H
#define VXBASE_HTML_LOG_SHIM_INTERNAL_H

#include <cstdarg>
#include <cstdio>

namespace vx::detail {
struct ErrorLogShim {
  void LogError(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    std::fputc('\n', stderr);
    va_end(args);
  }
};
inline ErrorLogShim errorLog;
}  // namespace vx::detail

#endif
