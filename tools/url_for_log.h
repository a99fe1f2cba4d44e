// The form of an address that may be written to a log: a user name and
// password in its authority ("http://user:secret@host/...") are left out, so
// a log file never holds them.
#ifndef VXBASE_TOOLS_URL_FOR_LOG_H_
#define VXBASE_TOOLS_URL_FOR_LOG_H_

#include <string>

namespace vxtool {

inline std::string UrlForLog(const std::string& url) {
  const std::string::size_type scheme = url.find("://");
  if (scheme == std::string::npos) return url;
  const std::string::size_type host = scheme + 3;
  const std::string::size_type end = url.find_first_of("/?#", host);
  const std::string::size_type at = url.rfind('@', end == std::string::npos ? std::string::npos : end - 1);
  if (at == std::string::npos || at < host) return url;
  return url.substr(0, host) + url.substr(at + 1);
}

}  // namespace vxtool

#endif  // VXBASE_TOOLS_URL_FOR_LOG_H_
