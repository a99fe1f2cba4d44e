// URL services on Windows: wininet's InternetCanonicalizeUrlA (browser mode)
// and InternetCrackUrlA; a file URL becomes a path by decoding its
// path ('|' read as ':', '/' turned into '\').
#include "platform/url.h"

#include <windows.h>
#include <wininet.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/win32/win_error_internal.h"

namespace vx::platform {
namespace {

UrlScheme SchemeOf(INTERNET_SCHEME s) {
  switch (s) {
    case INTERNET_SCHEME_FTP: return UrlScheme::kFtp;
    case INTERNET_SCHEME_GOPHER: return UrlScheme::kGopher;
    case INTERNET_SCHEME_HTTP: return UrlScheme::kHttp;
    case INTERNET_SCHEME_HTTPS: return UrlScheme::kHttps;
    case INTERNET_SCHEME_FILE: return UrlScheme::kFile;
    case INTERNET_SCHEME_NEWS: return UrlScheme::kNews;
    case INTERNET_SCHEME_MAILTO: return UrlScheme::kMailto;
    default: return UrlScheme::kUnknown;
  }
}

// A scheme of at least two characters before ':', so "C:\x" is a path.
bool HasScheme(const std::string& url) {
  std::size_t colon = url.find(':');
  if (colon == std::string::npos || colon < 2) return false;
  for (std::size_t i = 0; i < colon; ++i) {
    char c = url[i];
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
              (i > 0 && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'));
    if (!ok) return false;
  }
  return true;
}

int HexValue(char h) {
  return h >= '0' && h <= '9' ? h - '0' : h >= 'a' && h <= 'f' ? h - 'a' + 10 : h >= 'A' && h <= 'F' ? h - 'A' + 10 : -1;
}

// %XX escapes decoded; invalid ones stay as they are.
std::string Decode(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
      out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// The authority of a "scheme://" URL: host and port as written, the
// user's part left out. False when the URL has no authority.
bool SplitAuthority(const std::string& url, std::string* host, std::string* port, bool* has_port) {
  std::size_t start = url.find("://");
  if (start == std::string::npos) return false;
  start += 3;
  std::size_t end = url.find_first_of("/?#", start);
  std::string authority = url.substr(start, end == std::string::npos ? std::string::npos : end - start);
  std::size_t at = authority.rfind('@');
  if (at != std::string::npos) authority.erase(0, at + 1);
  std::size_t colon;
  if (!authority.empty() && authority[0] == '[') {
    std::size_t close = authority.find(']');
    if (close == std::string::npos) return false;
    *host = authority.substr(1, close - 1);
    colon = close + 1 < authority.size() && authority[close + 1] == ':' ? close + 1 : std::string::npos;
  } else {
    colon = authority.find(':');
    *host = authority.substr(0, colon);
  }
  *has_port = colon != std::string::npos;
  *port = *has_port ? authority.substr(colon + 1) : std::string();
  return true;
}

std::uint16_t DefaultPort(UrlScheme scheme) {
  switch (scheme) {
    case UrlScheme::kHttp: return 80;
    case UrlScheme::kHttps: return 443;
    case UrlScheme::kFtp: return 21;
    default: return 0;
  }
}

// The port as written: the scheme's default when there is none or it is
// empty, 0 when it is not a number or is out of range.
std::uint16_t PortOf(const std::string& text, bool has_port, UrlScheme scheme) {
  if (!has_port || text.empty()) return DefaultPort(scheme);
  unsigned long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return 0;
    value = value * 10 + static_cast<unsigned long>(c - '0');
    if (value > 65535) return 0;
  }
  return static_cast<std::uint16_t>(value);
}

}  // namespace

Status CanonicalizeUrl(const std::string& url, std::string* canonical) {
  if (!HasScheme(url)) return Status::Error("InternetCanonicalizeUrl", EINVAL);
  std::vector<char> buf(url.size() * 3 + 16);
  for (int attempt = 0; attempt < 2; ++attempt) {
    DWORD size = static_cast<DWORD>(buf.size());
    if (::InternetCanonicalizeUrlA(url.c_str(), buf.data(), &size, ICU_BROWSER_MODE)) {
      canonical->assign(buf.data(), size);
      return Status::Ok();
    }
    if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER) break;
    buf.resize(size + 1);
  }
  return detail::LastError("InternetCanonicalizeUrl");
}

Status CrackUrl(const std::string& url, UrlDecode decode, UrlParts* parts) {
  if (!HasScheme(url)) return Status::Error("InternetCrackUrl", EINVAL);
  std::vector<char> scheme(url.size() + 1), host(url.size() + 1), user(url.size() + 1),
      password(url.size() + 1), path(url.size() * 3 + 1), extra(url.size() * 3 + 1);
  URL_COMPONENTSA c{};
  c.dwStructSize = sizeof c;
  c.lpszScheme = scheme.data();
  c.dwSchemeLength = static_cast<DWORD>(scheme.size());
  c.lpszHostName = host.data();
  c.dwHostNameLength = static_cast<DWORD>(host.size());
  c.lpszUserName = user.data();
  c.dwUserNameLength = static_cast<DWORD>(user.size());
  c.lpszPassword = password.data();
  c.dwPasswordLength = static_cast<DWORD>(password.size());
  c.lpszUrlPath = path.data();
  c.dwUrlPathLength = static_cast<DWORD>(path.size());
  c.lpszExtraInfo = extra.data();
  c.dwExtraInfoLength = static_cast<DWORD>(extra.size());
  // The path is decoded here rather than with ICU_DECODE: Wine's
  // InternetCrackUrlA ends a decoded path at an encoded NUL ("%00").
  if (!::InternetCrackUrlA(url.c_str(), static_cast<DWORD>(url.size()), 0, &c))
    return detail::LastError("InternetCrackUrl");
  UrlParts out;
  out.scheme = SchemeOf(c.nScheme);
  out.scheme_name.assign(c.lpszScheme, c.dwSchemeLength);
  out.user.assign(c.lpszUserName, c.dwUserNameLength);
  out.password.assign(c.lpszPassword, c.dwPasswordLength);
  out.host.assign(c.lpszHostName, c.dwHostNameLength);
  out.port = c.nPort;
  // Host and port are read from the authority here: Wine's
  // InternetCrackUrlA ends an IPv6 literal's host at its first ':'
  // ("[fe80::1]" gives the host "[fe80" and the port 1), takes a port
  // above 65535 modulo 65536 and gives an empty port 0; the header
  // promises the literal without brackets, the default for an empty port
  // and 0 for one out of range.
  std::string authority_host, port;
  bool has_port = false;
  if (SplitAuthority(url, &authority_host, &port, &has_port)) {
    out.host = authority_host;
    out.port = PortOf(port, has_port, out.scheme);
  }
  out.path.assign(c.lpszUrlPath, c.dwUrlPathLength);
  out.path.append(c.lpszExtraInfo, c.dwExtraInfoLength);
  if (decode == UrlDecode::kDecode) out.path = Decode(out.path);
  if ((out.scheme == UrlScheme::kHttp || out.scheme == UrlScheme::kHttps || out.scheme == UrlScheme::kFtp ||
       out.scheme == UrlScheme::kGopher) &&
      out.host.empty())
    return Status::Error("InternetCrackUrl", EINVAL);
  *parts = std::move(out);
  return Status::Ok();
}

Status FileUrlToPath(const std::string& url, std::string* path) {
  // Not through InternetCrackUrlA: Wine's refuses "file:///C|/..." URLs that
  // Windows' accepts. A file URL is simple enough to take apart here.
  if (url.size() < 5 || _strnicmp(url.c_str(), "file:", 5) != 0) return Status::Error("FileUrlToPath", EINVAL);
  std::string rest = url.substr(5);
  if (rest.compare(0, 2, "//") == 0) {
    std::size_t end = rest.find('/', 2);
    std::string host = rest.substr(2, end == std::string::npos ? std::string::npos : end - 2);
    if (!host.empty() && _stricmp(host.c_str(), "localhost") != 0) return Status::Error("FileUrlToPath", EINVAL);
    rest = end == std::string::npos ? std::string() : rest.substr(end);
  }
  std::string p;
  for (std::size_t i = 0; i < rest.size(); ++i) {
    char ch = rest[i];
    auto hex = [](char h) {
      return h >= '0' && h <= '9' ? h - '0' : h >= 'a' && h <= 'f' ? h - 'a' + 10 : h >= 'A' && h <= 'F' ? h - 'A' + 10 : -1;
    };
    if (ch == '%' && i + 2 < rest.size() && hex(rest[i + 1]) >= 0 && hex(rest[i + 2]) >= 0) {
      ch = static_cast<char>(hex(rest[i + 1]) * 16 + hex(rest[i + 2]));
      i += 2;
    }
    if (ch == '\0') return Status::Error("FileUrlToPath", EINVAL);
    if (ch == '/') ch = '\\';
    if (ch == '|') ch = ':';
    // Repeated separators are one, as on POSIX: "file:////host/share"
    // must not become the network path "\\\\host\\share", which the
    // host check above keeps out.
    if (ch == '\\' && !p.empty() && p.back() == '\\') continue;
    p += ch;
  }
  // "\C:\x" names the drive path "C:\x".
  if (p.size() >= 3 && p[0] == '\\' && p[2] == ':') p.erase(0, 1);
  if (p.empty()) return Status::Error("FileUrlToPath", EINVAL);
  char full[MAX_PATH];
  DWORD n = ::GetFullPathNameA(p.c_str(), sizeof full, full, nullptr);
  if (n == 0) return detail::LastError("GetFullPathName");
  if (n >= sizeof full) return Status::Error("GetFullPathName", ENAMETOOLONG);
  path->assign(full, n);
  return Status::Ok();
}

LocalPathStyle LocalPathStyleOfPlatform() { return LocalPathStyle::kWindows; }

Status CurrentFolder(std::string* folder) {
  char buf[MAX_PATH + 1];
  DWORD n = ::GetCurrentDirectoryA(sizeof buf, buf);
  if (n == 0) return detail::LastError("GetCurrentDirectory");
  if (n >= sizeof buf) return Status::Error("GetCurrentDirectory", ENAMETOOLONG);
  folder->assign(buf, n);
  return Status::Ok();
}

}  // namespace vx::platform
