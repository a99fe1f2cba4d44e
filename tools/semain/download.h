// The sample engine's downloads of web pages: one unit per platform
// (download_curl.cpp with libcurl, download_wininet.cpp with WinINet), both
// with the same limits and failure codes.
#ifndef VXBASE_TOOLS_SEMAIN_DOWNLOAD_H
#define VXBASE_TOOLS_SEMAIN_DOWNLOAD_H

#include <cstdint>
#include <string>

#include "platform/win_types.h"

namespace semain {

// Network failures, as the HRESULTs of the Windows internet error codes: a
// page larger than the limit, no answer in time, a redirect to a scheme not
// allowed, too many redirects, no connection, the connection broken, a
// host name unknown, a secure channel that failed. An HTTP status of 300 or
// more that is not followed is kHttpStatusBase + status.
const HRESULT kPageTooLarge = static_cast<HRESULT>(0x800700DFu);
const HRESULT kDownloadTimeout = static_cast<HRESULT>(0x80072EE2u);
const HRESULT kSchemeRefused = static_cast<HRESULT>(0x80072EE6u);
const HRESULT kTooManyRedirects = static_cast<HRESULT>(0x80072F7Cu);
const HRESULT kCannotConnect = static_cast<HRESULT>(0x80072EFDu);
const HRESULT kConnectionBroken = static_cast<HRESULT>(0x80072EFFu);
const HRESULT kHostUnknown = static_cast<HRESULT>(0x80072EE7u);
const HRESULT kSecureChannelFailed = static_cast<HRESULT>(0x80072F7Du);
constexpr std::uint32_t kHttpStatusBase = 0x80190000u;

// How far a download may go: bytes of the page, seconds for the whole
// download, redirects followed.
struct DownloadLimits {
  long long maxBytes;
  long maxSeconds;
  long maxRedirects;
};

// The network library for the life of one handler: started by the
// constructor, stopped by the destructor. Ready() is false when it could
// not be started (every download then fails with E_FAIL).
class DownloadSession {
 public:
  DownloadSession();
  ~DownloadSession();
  DownloadSession(const DownloadSession&) = delete;
  DownloadSession& operator=(const DownloadSession&) = delete;
  bool Ready() const { return m_ready; }

  // Downloads `url` (http or https) to the file `path` within `limits`,
  // sending `referrer` (when it is a web address). A redirect may lead only
  // to the scheme of `url`. On failure the file is removed and the code
  // tells why (the constants above, E_INVALIDARG for an address that is
  // none, E_FAIL otherwise).
  HRESULT Download(const std::string& url, const char* path, const char* referrer,
                   const DownloadLimits& limits) const;

 private:
  bool m_ready = false;
};

// `href` resolved against the web address `base`; "" when it is no address.
std::string ResolveWebUrl(const std::string& base, const std::string& href);

}  // namespace semain

#endif
