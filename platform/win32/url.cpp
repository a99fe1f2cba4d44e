// URL services on Windows: wininet's InternetCanonicalizeUrlA (browser mode)
// and InternetCrackUrlA, and a file URL's path from the cracked, decoded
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
  UrlParts parts;
  Status s = CrackUrl(url, UrlDecode::kDecode, &parts);
  if (!s) return s;
  if (parts.scheme != UrlScheme::kFile) return Status::Error("InternetCrackUrl", EINVAL);
  if (!parts.host.empty() && _stricmp(parts.host.c_str(), "localhost") != 0)
    return Status::Error("InternetCrackUrl", EINVAL);
  std::string p = parts.path;
  if (p.find('\0') != std::string::npos) return Status::Error("InternetCrackUrl", EINVAL);
  for (char& ch : p) {
    if (ch == '/') ch = '\\';
    if (ch == '|') ch = ':';
  }
  // "\C:\x" names the drive path "C:\x".
  if (p.size() >= 3 && p[0] == '\\' && p[2] == ':') p.erase(0, 1);
  char full[MAX_PATH];
  DWORD n = ::GetFullPathNameA(p.c_str(), sizeof full, full, nullptr);
  if (n == 0) return detail::LastError("GetFullPathName");
  if (n >= sizeof full) return Status::Error("GetFullPathName", ENAMETOOLONG);
  path->assign(full, n);
  return Status::Ok();
}

}  // namespace vx::platform
