// semain: the sample search-engine module. One engine that stands in for a
// public literature search service (PubMed): it formulates the service's
// query URL, then "downloads" the result pages from a folder of pages,
// parses them with the library's default result parser and follows each
// page's next-page link.
//
// The folder of pages is the setting "semain_pages":
// - empty (the default): the saved pages of the folder "semain-pages" beside
//   this module; nothing goes on the network;
// - a local path or a file:/// address: the saved pages of that folder;
// - an http:// or https:// address: a folder on a web server, whose pages
//   are downloaded with libcurl.
// The query URL stands for the first page of that folder, "results-1.html",
// whatever the words (on the web, that page with the words as its query
// "?term=", after the query of the folder's address if it has one: the
// folder "http://host/f/?key=1" asks "http://host/f/results-1.html?key=1&term=");
// each page names the next with
// <link rel="next" href="...">, resolved against the page's own address.
// Saved pages are served only from inside their folder, and never lead to
// the network.
//
// Downloads are bounded by the settings "search_MaxDownloadSize" (KiB a
// page, 1024 by default) and "search_MaxDownloadTime" (seconds a page, 30
// by default). A redirect may lead only to the scheme of the address asked
// for (no https to http, no file:), at most kMaxRedirects times.
//
// Engine authors: see searchengine/engine_module.h for the entry point.
#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>
#include <stdlib.h>
#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <new>
#include <string>

#include <curl/curl.h>

#include "diagnostics/log.h"
#include "foundation/url_codec.h"
#include "html/html_parse.h"
#include "searchengine/engine_module.h"
#include "searchengine/se_results.h"
#include "settings/properties.h"
#include "tools/url_for_log.h"

namespace {

// The first of the schema's default engines, so a fresh settings file lists
// it as enabled.
const char kEngineGuid[] = "fgcd5dforjf4j9q7m6g2aoofs8";
const char kEngineName[] = "PubMed (saved pages)";
const char kPagesSetting[] = "semain_pages";
const char kDefaultPagesFolder[] = "semain-pages";
const char kFirstPage[] = "results-1.html";
const char kQueryPrefix[] = "https://pubmed.ncbi.nlm.nih.gov/?term=";
// How many searches may hold the engine at once, and how long (ms) a refused
// caller waits before it tries again.
constexpr ULONG kLockSlots = 4;
constexpr ULONG kLockRetryMs = 250;
// Download failures in the platform's HRESULT form of the Windows error
// codes: no such file, access denied.
const HRESULT kPageNotFound = static_cast<HRESULT>(0x80070002u);
const HRESULT kPageOutsideFolder = static_cast<HRESULT>(0x80070005u);
// A page that is not a regular file (a fifo, a device): invalid data.
const HRESULT kPageNotAFile = static_cast<HRESULT>(0x8007000Du);
// Network failures, as the HRESULTs of the Windows internet error codes: a
// page larger than the limit, no answer in time, a redirect to a scheme not
// allowed, too many redirects, no connection, the connection broken, a
// host name unknown, a secure channel that failed. An HTTP status of 400 or
// more is kHttpStatusBase + status.
const HRESULT kPageTooLarge = static_cast<HRESULT>(0x800700DFu);
const HRESULT kDownloadTimeout = static_cast<HRESULT>(0x80072EE2u);
const HRESULT kSchemeRefused = static_cast<HRESULT>(0x80072EE6u);
const HRESULT kTooManyRedirects = static_cast<HRESULT>(0x80072F7Cu);
const HRESULT kCannotConnect = static_cast<HRESULT>(0x80072EFDu);
const HRESULT kConnectionBroken = static_cast<HRESULT>(0x80072EFFu);
const HRESULT kHostUnknown = static_cast<HRESULT>(0x80072EE7u);
const HRESULT kSecureChannelFailed = static_cast<HRESULT>(0x80072F7Du);
constexpr std::uint32_t kHttpStatusBase = 0x80190000u;
// The download limits when the settings hold none (or nonsense): KiB and
// seconds. Larger settings are capped at these upper bounds.
constexpr long long kDefaultMaxKiB = 1024;
constexpr long long kUpperMaxKiB = 1024 * 1024;
constexpr long kDefaultMaxSeconds = 30;
constexpr long kUpperMaxSeconds = 3600;
constexpr long kMaxRedirects = 5;

std::string FolderOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The folder this module was loaded from.
std::string ModuleFolder() {
  Dl_info info{};
  if (::dladdr(reinterpret_cast<void*>(&ModuleFolder), &info) == 0 || !info.dli_fname) return ".";
  return FolderOf(info.dli_fname);
}

// The canonical absolute path of an existing file or folder, "" when there
// is none.
std::string RealPath(const std::string& path) {
  char buf[PATH_MAX];
  return ::realpath(path.c_str(), buf) ? std::string(buf) : std::string();
}

bool IsFileUrl(const char* text) { return strncasecmp(text, "file:", 5) == 0; }

bool IsWebUrl(const char* text) {
  return strncasecmp(text, "http://", 7) == 0 || strncasecmp(text, "https://", 8) == 0;
}

// `href` resolved against the address `base`; "" when it is no address.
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
  curl_free(text);
  curl_url_cleanup(u);
  return resolved;
}

// The web folder of the address `pages`: the address without its query and
// fragment, its path ending in '/' (`folder`), and the query without '?'
// (`query`, "" when none). False when it is no address libcurl can read.
bool SplitWebFolder(const std::string& pages, std::string* folder, std::string* query) {
  CURLU* u = curl_url();
  if (!u) return false;
  bool ok = curl_url_set(u, CURLUPART_URL, pages.c_str(), 0) == CURLUE_OK;
  char* text = nullptr;
  query->clear();
  if (ok && curl_url_get(u, CURLUPART_QUERY, &text, 0) == CURLUE_OK && text) *query = text;
  curl_free(text);
  text = nullptr;
  if (ok && curl_url_get(u, CURLUPART_PATH, &text, 0) == CURLUE_OK && text) {
    std::string path = text;
    if (path.empty() || path.back() != '/') path += '/';
    ok = curl_url_set(u, CURLUPART_PATH, path.c_str(), 0) == CURLUE_OK;
  }
  curl_free(text);
  text = nullptr;
  ok = ok && curl_url_set(u, CURLUPART_QUERY, nullptr, 0) == CURLUE_OK &&
       curl_url_set(u, CURLUPART_FRAGMENT, nullptr, 0) == CURLUE_OK &&
       curl_url_get(u, CURLUPART_URL, &text, 0) == CURLUE_OK && text;
  if (ok) *folder = text;
  curl_free(text);
  curl_url_cleanup(u);
  return ok;
}

// The download's failure code for a libcurl result.
HRESULT DownloadFailure(CURLcode code) {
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
  std::FILE* file;
  curl_off_t maxBytes;
  curl_off_t written = 0;
  bool tooLarge = false;
  bool writeFailed = false;
};

std::size_t WritePage(char* data, std::size_t size, std::size_t count, void* context) {
  auto* sink = static_cast<PageSink*>(context);
  std::size_t bytes = size * count;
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

// A file:/// address of an absolute path.
std::string FileUrlOf(const std::string& path) {
  vxstring escaped;
  EncodeURL(vxstring(path.c_str()), escaped);
  return std::string("file://") + escaped.c_str();
}

class SampleEngineHandler : public CSEHandlerImpl {
 public:
  SampleEngineHandler() : m_curl(curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK) { SetName(kEngineName); }
  ~SampleEngineHandler() override {
    if (m_curl) curl_global_cleanup();
  }

  const char* GetEngineGuid() override { return kEngineGuid; }

  // Reads where the pages are and the download limits.
  HRESULT LoadProperties(CnProperties* store) override {
    std::string pages;
    long long maxKiB = 0;
    long maxSeconds = 0;
    if (store) {
      pages = store->GetStrPropertyValue(kPagesSetting).c_str();
      maxKiB = store->GetIntPropertyValue("search_MaxDownloadSize");
      maxSeconds = store->GetIntPropertyValue("search_MaxDownloadTime");
    }
    m_maxBytes = (maxKiB > 0 ? std::min(maxKiB, kUpperMaxKiB) : kDefaultMaxKiB) * 1024;
    m_maxSeconds = maxSeconds > 0 ? std::min(maxSeconds, kUpperMaxSeconds) : kDefaultMaxSeconds;
    m_web.clear();
    m_webQuery.clear();
    if (IsWebUrl(pages.c_str())) {
      // The page names go after the folder's path; a query of the address
      // is kept, before the words.
      if (!SplitWebFolder(pages, &m_web, &m_webQuery)) m_web = pages.back() == '/' ? pages : pages + "/";
      return S_OK;
    }
    if (!pages.empty() && IsFileUrl(pages.c_str())) pages = CanonicalizeFileUrl(vxstring(pages.c_str())).c_str();
    if (pages.empty()) pages = ModuleFolder() + "/" + kDefaultPagesFolder;
    m_pages = pages;
    return S_OK;
  }

  // The words, separated by blanks and escaped for a query, on the service's
  // search address; `max` > 0 asks for that many records a page.
  HRESULT FormulateQuery(std::vector<vxstring> words, int max, vxstring& url, vxstring& query) override {
    query.clear();
    for (const vxstring& word : words) {
      if (word.empty()) continue;
      if (!query.empty()) query += ' ';
      query += word;
    }
    if (query.empty()) return E_INVALIDARG;
    vxstring escaped;
    EncodeSearch(query, escaped);
    // On the web, the folder's first page is asked for the words.
    url = m_web.empty()
              ? vxstring(kQueryPrefix) + escaped
              : vxstring((m_web + kFirstPage + "?" + (m_webQuery.empty() ? "" : m_webQuery + "&") + "term=").c_str()) +
                    escaped;
    if (max > 0) {
      vxstring size;
      size.Format("&size=%d", max);
      url += size;
    }
    return S_OK;
  }

  // Copies the page that stands for `url` to `path`. With saved pages:
  // E_INVALIDARG for an address of another service (saved pages never lead
  // to the network), kPageNotFound when the page is not there,
  // kPageOutsideFolder for a file outside the pages folder, E_FAIL when the
  // page cannot be read or written. With a web folder, the download's
  // failure codes (DownloadFailure, kHttpStatusBase + status).
  HRESULT DownloadResultsFileToFile(const char* url, const char* postData, const char* path,
                                    unsigned int flags, const char* referrer) override {
    if (!url || !path) return E_INVALIDARG;
    if (!m_web.empty()) return IsWebUrl(url) ? Download(url, path, referrer) : E_INVALIDARG;
    std::string source;
    HRESULT hr = SavedPageFor(url, &source);
    if (FAILED(hr)) return hr;
    // Opened without blocking and read only when it is a regular file: a
    // fifo in the folder must not hang the search.
    int fd = ::open(source.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return E_FAIL;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      ::close(fd);
      return kPageNotAFile;
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    bool ok = static_cast<bool>(out);
    char buf[65536];
    ssize_t n;
    while (ok && (n = ::read(fd, buf, sizeof buf)) != 0) {
      if (n < 0) {
        ok = errno == EINTR;
        continue;
      }
      ok = static_cast<bool>(out.write(buf, n));
    }
    ::close(fd);
    out.close();
    return ok && out ? S_OK : E_FAIL;
  }

  // The default parser's records, the page's address as host, and the next
  // page's address when the page names one.
  HRESULT ParseResultsFile(const char* url, const char* path, ISEResults& results) override {
    HRESULT hr = CSEHandlerImpl::ParseResultsFile(url, path, results);
    if (FAILED(hr)) return hr;
    results.SetHostUrl(url);
    std::string next = NextPageLink(path);
    if (!next.empty()) results.SetNextPageURL(ResolveNext(url, next).c_str());
    return S_OK;
  }

  HRESULT LockSeResource(const char* url, ULONG count, ULONG& wait, bool exclusive) override {
    return LockSemaphore(kEngineGuid, kLockSlots, kLockRetryMs, wait);
  }

 private:
  // The saved page for an address: the first page for the service's query
  // address; the file itself for a file address or an absolute path inside
  // the pages folder. The download's failure codes otherwise.
  HRESULT SavedPageFor(const char* url, std::string* page) const {
    std::string file;
    if (std::strncmp(url, kQueryPrefix, sizeof kQueryPrefix - 1) == 0)
      file = m_pages + "/" + kFirstPage;
    else if (IsFileUrl(url))
      file = CanonicalizeFileUrl(vxstring(url)).c_str();
    else if (url[0] == '/')
      file = url;
    else
      return E_INVALIDARG;
    std::string real = RealPath(file);
    if (real.empty()) return kPageNotFound;
    // Pages name their successors: none may lead out of the folder.
    std::string folder = RealPath(m_pages);
    if (folder.empty() || real.compare(0, folder.size() + 1, folder + "/") != 0) return kPageOutsideFolder;
    *page = real;
    return S_OK;
  }

  // The href of the page's first <link rel="next">, "" when there is none.
  static std::string NextPageLink(const char* path) {
    CHtmlParse page;
    if (!page.Load(path)) return "";
    for (; !page.GetEof(); page.Next()) {
      if (!page.GetIsTag() || page.GetTagName() != "link") continue;
      if (strcasecmp(page.GetParam("rel", "").c_str(), "next") != 0) continue;
      return page.GetParam("href", "").c_str();
    }
    return "";
  }

  // `href` of the page at `url`: on the web, resolved against the page's
  // address. Otherwise an address with a scheme stays as it is;
  // a relative address (its %XX escapes decoded, any ?query or #fragment
  // dropped) is a file relative to the saved page's folder.
  std::string ResolveNext(const char* url, const std::string& href) const {
    if (!m_web.empty()) return ResolveWebUrl(url, href);
    std::size_t colon = href.find(':');
    if (colon != std::string::npos && href.find('/') > colon) return href;
    vxstring decoded;
    DecodeUrlData(href.substr(0, href.find_first_of("?#")).c_str(), decoded);
    std::string relative = decoded.c_str();
    std::string page;
    std::string base = SUCCEEDED(SavedPageFor(url, &page)) ? FolderOf(page) : m_pages;
    return FileUrlOf(!relative.empty() && relative[0] == '/' ? relative : base + "/" + relative);
  }

  // Downloads `url` (http or https) to `path`, within the limits.
  HRESULT Download(const std::string& url, const char* path, const char* referrer) const {
    if (!m_curl) return E_FAIL;
    std::FILE* file = std::fopen(path, "wbe");
    if (!file) return E_FAIL;
    PageSink sink{file, static_cast<curl_off_t>(m_maxBytes)};
    HRESULT hr = E_FAIL;
    CURL* curl = curl_easy_init();
    if (curl) {
      // Redirects stay on the scheme asked for.
      const char* scheme = strncasecmp(url.c_str(), "https:", 6) == 0 ? "https" : "http";
      curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
#if LIBCURL_VERSION_NUM >= 0x075500
      curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, scheme);
      curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, scheme);
#else
      long protocol = scheme[4] == 's' ? CURLPROTO_HTTPS : CURLPROTO_HTTP;
      curl_easy_setopt(curl, CURLOPT_PROTOCOLS, protocol);
      curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS, protocol);
#endif
      curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
      curl_easy_setopt(curl, CURLOPT_MAXREDIRS, kMaxRedirects);
      curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
      curl_easy_setopt(curl, CURLOPT_TIMEOUT, m_maxSeconds);
      curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, m_maxSeconds);
      curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(m_maxBytes));
      curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
      curl_easy_setopt(curl, CURLOPT_USERAGENT, "vxbase-semain/1");
      if (referrer && *referrer && IsWebUrl(referrer)) curl_easy_setopt(curl, CURLOPT_REFERER, referrer);
      curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, WritePage);
      curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
      CURLcode code = curl_easy_perform(curl);
      long status = 0;
      curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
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
      if (FAILED(hr)) systemLog.LogInfo("semain: %s: %s (HTTP %ld)", vxtool::UrlForLog(url).c_str(), curl_easy_strerror(code), status);
      curl_easy_cleanup(curl);
    }
    if (std::fclose(file) != 0 && SUCCEEDED(hr)) hr = E_FAIL;
    if (FAILED(hr)) std::remove(path);
    return hr;
  }

  bool m_curl;
  std::string m_pages;
  std::string m_web;  // the web folder's address, ending in '/'; "" for saved pages
  std::string m_webQuery;  // the query of the folder's address, without '?'
  long long m_maxBytes = kDefaultMaxKiB * 1024;
  long m_maxSeconds = kDefaultMaxSeconds;
};

}  // namespace

VX_ENGINE_MODULE_ENTRY ISEHandler* CreateSEHandler(unsigned int index) {
  return index == 0 ? new (std::nothrow) SampleEngineHandler() : nullptr;
}
