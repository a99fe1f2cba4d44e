// The sample engine's downloads with WinINet. Redirects are followed here,
// not by WinINet, so that each is counted and none leads to another scheme.
// Each download has a session of its own, whose time-outs are what is left
// of the download's time.
#include <windows.h>
#include <wininet.h>

#include <strings.h>

#include <cstdio>
#include <string>
#include <vector>

#include "diagnostics/log.h"
#include "tools/semain/download.h"
#include "tools/url_for_log.h"

namespace semain {
namespace {

// The user agent sent by every session opened in Download.
const char kUserAgent[] = "vxbase-semain/1";

// The download's failure code for a WinINet error.
HRESULT DownloadFailure(DWORD error) {
  // Any WinINet error not listed here becomes E_FAIL.
  switch (error) {
    case ERROR_INTERNET_TIMEOUT: return kDownloadTimeout;
    case ERROR_INTERNET_UNRECOGNIZED_SCHEME: return kSchemeRefused;
    case ERROR_HTTP_REDIRECT_FAILED: return kTooManyRedirects;
    case ERROR_INTERNET_CANNOT_CONNECT: return kCannotConnect;
    case ERROR_INTERNET_NAME_NOT_RESOLVED: return kHostUnknown;
    case ERROR_INTERNET_CONNECTION_ABORTED:
    case ERROR_INTERNET_CONNECTION_RESET:
    case ERROR_HTTP_INVALID_SERVER_RESPONSE: return kConnectionBroken;
    case ERROR_INTERNET_SECURITY_CHANNEL_ERROR:
    case ERROR_INTERNET_SEC_CERT_DATE_INVALID:
    case ERROR_INTERNET_SEC_CERT_CN_INVALID:
    case ERROR_INTERNET_INVALID_CA:
    case ERROR_INTERNET_SEC_INVALID_CERT:
    case ERROR_INTERNET_SEC_CERT_REVOKED:
    case ERROR_INTERNET_SEC_CERT_ERRORS:
    case ERROR_INTERNET_CLIENT_AUTH_CERT_NEEDED: return kSecureChannelFailed;
    case ERROR_INTERNET_INVALID_URL: return E_INVALIDARG;
    default: return E_FAIL;
  }
}

bool IsHttps(const std::string& url) { return strncasecmp(url.c_str(), "https:", 6) == 0; }
bool IsWebUrl(const std::string& url) {
  return strncasecmp(url.c_str(), "http://", 7) == 0 || strncasecmp(url.c_str(), "https://", 8) == 0;
}

// Only these statuses are followed. Others of 300 or more, such as 304, fail as HTTP statuses in
// Download.
bool IsRedirect(DWORD status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The value of the answer's Location header, "" when it has none.
std::string LocationOf(HINTERNET request) {
  // On ERROR_INSUFFICIENT_BUFFER, WinINet sets size to the length it needs. The buffer grows once,
  // to at most 65537 bytes, and the query is retried. On success, size is the length without the
  // terminator.
  std::vector<char> buf(2048);
  for (int attempt = 0; attempt < 2; ++attempt) {
    DWORD size = static_cast<DWORD>(buf.size());
    DWORD index = 0;
    if (::HttpQueryInfoA(request, HTTP_QUERY_LOCATION, buf.data(), &size, &index)) return std::string(buf.data(), size);
    if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER || size > 65536) return "";
    buf.resize(size + 1);
  }
  return "";
}

// Closes its WinINet handle when destroyed; it cannot be copied, so the handle is closed once. In
// Download the request is declared after the session, so it is closed first.
class Handle {
 public:
  explicit Handle(HINTERNET h = nullptr) : m_h(h) {}
  ~Handle() {
    if (m_h) ::InternetCloseHandle(m_h);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HINTERNET get() const { return m_h; }

 private:
  HINTERNET m_h;
};

}  // namespace

// WinINet needs no global start, so this session is always ready.
DownloadSession::DownloadSession() : m_ready(true) {}

DownloadSession::~DownloadSession() {}

std::string ResolveWebUrl(const std::string& base, const std::string& href) {
  std::vector<char> buf(4096);
  for (int attempt = 0; attempt < 2; ++attempt) {
    DWORD size = static_cast<DWORD>(buf.size());
    if (::InternetCombineUrlA(base.c_str(), href.c_str(), buf.data(), &size, 0)) {
      std::string resolved(buf.data(), size);
      return IsWebUrl(resolved) ? resolved : "";
    }
    if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER || size > 65536) return "";
    buf.resize(size + 1);
  }
  return "";
}

HRESULT DownloadSession::Download(const std::string& url, const char* path, const char* referrer,
                                  const DownloadLimits& limits) const {
  if (!m_ready) return E_FAIL;
  // This is refused before the file is created, so there is nothing to remove.
  if (!IsWebUrl(url)) return kSchemeRefused;
  // The one file serves every hop, but redirect answers write nothing, so it holds only the final
  // page.
  std::FILE* file = std::fopen(path, "wb");
  if (!file) return E_FAIL;
  // The referrer goes in a header line of its own: one with a line break
  // is not sent.
  std::string headers;
  if (referrer && IsWebUrl(referrer) && std::string(referrer).find_first_of("\r\n") == std::string::npos)
    headers = std::string("Referer: ") + referrer + "\r\n";
  const bool https = IsHttps(url);
  // With maxSeconds 30 and a tick count of 1000, the deadline is 31000 ms.
  const ULONGLONG deadline = ::GetTickCount64() + static_cast<ULONGLONG>(limits.maxSeconds) * 1000;
  std::string current = url;
  long redirects = 0;
  DWORD status = 0;
  DWORD error = 0;
  HRESULT hr = E_FAIL;
  for (;;) {
    const ULONGLONG now = ::GetTickCount64();
    if (now >= deadline) {
      hr = kDownloadTimeout;
      break;
    }
    // A new session each hop lets its time-outs be set to the time that is left.
    Handle session(::InternetOpenA(kUserAgent, INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0));
    if (!session.get()) {
      error = ::GetLastError();
      hr = E_FAIL;
      break;
    }
    // With now 21000 and deadline 31000, connecting, sending and receiving each get 10000 ms.
    DWORD left = static_cast<DWORD>(deadline - now);
    ::InternetSetOptionA(session.get(), INTERNET_OPTION_CONNECT_TIMEOUT, &left, sizeof left);
    ::InternetSetOptionA(session.get(), INTERNET_OPTION_SEND_TIMEOUT, &left, sizeof left);
    ::InternetSetOptionA(session.get(), INTERNET_OPTION_RECEIVE_TIMEOUT, &left, sizeof left);
    // Redirects are left to this loop, nothing comes from or goes to the cache or a cookie jar,
    // and no dialog is shown.
    const DWORD flags = INTERNET_FLAG_NO_AUTO_REDIRECT | INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE |
                        INTERNET_FLAG_PRAGMA_NOCACHE | INTERNET_FLAG_NO_COOKIES | INTERNET_FLAG_NO_UI;
    // The Referer line is sent with every hop, redirects included.
    Handle request(::InternetOpenUrlA(session.get(), current.c_str(), headers.empty() ? nullptr : headers.c_str(),
                                      static_cast<DWORD>(headers.size()), flags, 0));
    if (!request.get()) {
      error = ::GetLastError();
      hr = DownloadFailure(error);
      break;
    }
    DWORD size = sizeof status, index = 0;
    status = 0;
    if (!::HttpQueryInfoA(request.get(), HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size, &index)) {
      error = ::GetLastError();
      hr = kConnectionBroken;
      break;
    }
    if (IsRedirect(status)) {
      const std::string location = LocationOf(request.get());
      if (location.empty()) {  // a redirect with no place to go
        hr = static_cast<HRESULT>(kHttpStatusBase + status);
        break;
      }
      // With maxRedirects 5, five redirects are followed and the sixth fails.
      if (++redirects > limits.maxRedirects) {
        hr = kTooManyRedirects;
        break;
      }
      // A relative Location is resolved against the current hop, not the first address.
      std::string next = ResolveWebUrl(current, location);
      if (next.empty() || IsHttps(next) != https) {
        // No other scheme than the one asked for (no https to http, no file:).
        hr = next.empty() && IsWebUrl(location) ? E_INVALIDARG : kSchemeRefused;
        break;
      }
      current = next;
      continue;
    }
    if (status >= 300 && status <= 999) {
      hr = static_cast<HRESULT>(kHttpStatusBase + status);
      break;
    }
    // Success is assumed from here; any failed read or write below replaces it.
    hr = S_OK;
    long long written = 0;
    char buf[16384];
    for (;;) {
      DWORD n = 0;
      // A read error WinINet has no mapped code for counts as a broken connection here, since the
      // answer had already started.
      if (!::InternetReadFile(request.get(), buf, sizeof buf, &n)) {
        error = ::GetLastError();
        hr = DownloadFailure(error);
        if (hr == E_FAIL) hr = kConnectionBroken;
        break;
      }
      if (n == 0) break;
      // Checked before writing, so the file never holds more than maxBytes.
      if (static_cast<long long>(n) > limits.maxBytes - written) {
        hr = kPageTooLarge;
        break;
      }
      if (std::fwrite(buf, 1, n, file) != n) {
        hr = E_FAIL;
        break;
      }
      written += n;
      // The time-outs bound each call, not the whole download, so the deadline is checked after
      // every chunk.
      if (::GetTickCount64() >= deadline) {
        hr = kDownloadTimeout;
        break;
      }
    }
    break;
  }
  // error stays 0 for failures that no WinINet call reported, such as an HTTP status.
  if (FAILED(hr))
    systemLog.LogInfo("semain: %s: WinINet error %lu (HTTP %lu)", vxtool::UrlForLog(url).c_str(),
                      static_cast<unsigned long>(error), static_cast<unsigned long>(status));
  // A failed close only spoils a success.
  if (std::fclose(file) != 0 && SUCCEEDED(hr)) hr = E_FAIL;
  // No partial page is left behind on failure.
  if (FAILED(hr)) std::remove(path);
  return hr;
}

}  // namespace semain
