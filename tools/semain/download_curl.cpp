// The sample engine's downloads with libcurl.
#include <strings.h>

#include <cstdio>
#include <string>

#include <curl/curl.h>

#include "diagnostics/log.h"
#include "tools/semain/download.h"
#include "tools/url_for_log.h"

namespace semain {
namespace {

// The download's failure code for a libcurl result.
HRESULT DownloadFailure(CURLcode code) {
  // Only the libcurl results listed here get a specific code; any other result, including
  // CURLE_WRITE_ERROR from an aborted write, becomes E_FAIL.
  switch (code) {
    case CURLE_OPERATION_TIMEDOUT: return kDownloadTimeout;
    case CURLE_UNSUPPORTED_PROTOCOL: return kSchemeRefused;
    case CURLE_TOO_MANY_REDIRECTS: return kTooManyRedirects;
    case CURLE_FILESIZE_EXCEEDED: return kPageTooLarge;
    case CURLE_COULDNT_CONNECT: return kCannotConnect;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: return kHostUnknown;
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_GOT_NOTHING: return kConnectionBroken;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE: return kSecureChannelFailed;
    case CURLE_URL_MALFORMAT: return E_INVALIDARG;
    default: return E_FAIL;
  }
}

// One page downloaded to an open file, no larger than `maxBytes`.
struct PageSink {
  // The caller keeps this file open and closes it; the sink only writes to it.
  std::FILE* file;
  curl_off_t maxBytes;
  curl_off_t written = 0;
  bool tooLarge = false;
  bool writeFailed = false;
};

// libcurl's write callback: returning fewer bytes than it was given aborts the transfer. The flags
// tell Download why it was aborted, because libcurl reports both cases only as a write error.
std::size_t WritePage(char* data, std::size_t size, std::size_t count, void* context) {
  auto* sink = static_cast<PageSink*>(context);
  std::size_t bytes = size * count;
  // This is checked before writing, so the file never exceeds maxBytes. With maxBytes 1048576,
  // written 1048000 and a 16384-byte chunk: 16384 > 576, so nothing of that chunk is written and
  // the page is too large.
  if (static_cast<curl_off_t>(bytes) > sink->maxBytes - sink->written) {
    sink->tooLarge = true;
    return 0;
  }
  if (std::fwrite(data, 1, bytes, sink->file) != bytes) {
    sink->writeFailed = true;
    return 0;
  }
  sink->written += static_cast<curl_off_t>(bytes);
  return bytes;
}

}  // namespace

// The global init is paired with the cleanup only when it succeeded.
DownloadSession::DownloadSession() : m_ready(curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK) {}

DownloadSession::~DownloadSession() {
  if (m_ready) curl_global_cleanup();
}

std::string ResolveWebUrl(const std::string& base, const std::string& href) {
  CURLU* u = curl_url();
  if (!u) return "";
  std::string resolved;
  char* text = nullptr;
  if (curl_url_set(u, CURLUPART_URL, base.c_str(), 0) == CURLUE_OK &&
      curl_url_set(u, CURLUPART_URL, href.c_str(), 0) == CURLUE_OK &&
      curl_url_get(u, CURLUPART_URL, &text, 0) == CURLUE_OK) {
    resolved = text;
  }
  // text stays null unless curl_url_get succeeded; curl_free accepts null.
  curl_free(text);
  curl_url_cleanup(u);
  return resolved;
}

HRESULT DownloadSession::Download(const std::string& url, const char* path, const char* referrer,
                                  const DownloadLimits& limits) const {
  if (!m_ready) return E_FAIL;
  std::FILE* file = std::fopen(path, "wbe");
  if (!file) return E_FAIL;
  PageSink sink{file, static_cast<curl_off_t>(limits.maxBytes)};
  HRESULT hr = E_FAIL;
  CURL* curl = curl_easy_init();
  if (curl) {
    // Redirects stay on the scheme asked for.
    const char* scheme = strncasecmp(url.c_str(), "https:", 6) == 0 ? "https" : "http";
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
#if LIBCURL_VERSION_NUM >= 0x075500
    // Limiting both the first request and redirects to the one scheme makes a redirect to another
    // scheme fail with CURLE_UNSUPPORTED_PROTOCOL, which maps to kSchemeRefused.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, scheme);
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, scheme);
#else
    // "https"[4] is 's' and "http"[4] is the terminator, so this picks the bit for the scheme
    // above.
    long protocol = scheme[4] == 's' ? CURLPROTO_HTTPS : CURLPROTO_HTTP;
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS, protocol);
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS, protocol);
#endif
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, limits.maxRedirects);
    // Keeps libcurl from using signals for its time-outs.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, limits.maxSeconds);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, limits.maxSeconds);
    // A size announced by the server above the limit stops the download early with
    // CURLE_FILESIZE_EXCEEDED. Bodies with no announced size are caught by WritePage.
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.maxBytes));
    // An empty string offers every encoding libcurl supports and has it decode them, so the limit
    // counts decoded bytes.
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "vxbase-semain/1");
    if (referrer && *referrer &&
        (strncasecmp(referrer, "http://", 7) == 0 || strncasecmp(referrer, "https://", 8) == 0))
      curl_easy_setopt(curl, CURLOPT_REFERER, referrer);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, WritePage);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
    CURLcode code = curl_easy_perform(curl);
    // The status stays 0 when no answer arrived.
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    // The sink's flags are checked before code because an aborted write shows up in code only as a
    // write error.
    if (sink.tooLarge)
      hr = kPageTooLarge;
    else if (sink.writeFailed)
      hr = E_FAIL;
    else if (code != CURLE_OK)
      hr = DownloadFailure(code);
    else if (status >= 300 && status <= 999)  // an error, or a redirect with no place to go
      hr = static_cast<HRESULT>(kHttpStatusBase + static_cast<std::uint32_t>(status));
    else
      hr = S_OK;
    if (FAILED(hr))
      systemLog.LogInfo("semain: %s: %s (HTTP %ld)", vxtool::UrlForLog(url).c_str(), curl_easy_strerror(code), status);
    curl_easy_cleanup(curl);
  }
  // A failed close only spoils a success; an earlier failure code is kept.
  if (std::fclose(file) != 0 && SUCCEEDED(hr)) hr = E_FAIL;
  // No partial page is left behind on failure.
  if (FAILED(hr)) std::remove(path);
  return hr;
}

}  // namespace semain
