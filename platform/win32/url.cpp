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
  DWORD flags = decode == UrlDecode::kDecode ? ICU_DECODE : 0;
  if (!::InternetCrackUrlA(url.c_str(), static_cast<DWORD>(url.size()), flags, &c))
    return detail::LastError("InternetCrackUrl");
  UrlParts out;
  out.scheme = SchemeOf(c.nScheme);
  out.scheme_name.assign(c.lpszScheme, c.dwSchemeLength);
  out.user.assign(c.lpszUserName, c.dwUserNameLength);
  out.password.assign(c.lpszPassword, c.dwPasswordLength);
  out.host.assign(c.lpszHostName, c.dwHostNameLength);
  if (out.host.size() >= 2 && out.host.front() == '[' && out.host.back() == ']')
    out.host = out.host.substr(1, out.host.size() - 2);
  out.port = c.nPort;
  out.path.assign(c.lpszUrlPath, c.dwUrlPathLength);
  out.path.append(c.lpszExtraInfo, c.dwExtraInfoLength);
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
