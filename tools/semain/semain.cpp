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
//   are downloaded with libcurl (WinINet on Windows).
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
#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>
#include <system_error>

#include "foundation/url_codec.h"
#include "html/html_parse.h"
#include "platform/dynamic_library.h"
#include "platform/file.h"
#include "searchengine/engine_module.h"
#include "searchengine/se_results.h"
#include "settings/properties.h"
#include "tools/semain/download.h"

namespace {

using namespace semain;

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
// The download limits when the settings hold none (or nonsense): KiB and
// seconds. Larger settings are capped at these upper bounds.
constexpr long long kDefaultMaxKiB = 1024;
constexpr long long kUpperMaxKiB = 1024 * 1024;
constexpr long kDefaultMaxSeconds = 30;
constexpr long kUpperMaxSeconds = 3600;
constexpr long kMaxRedirects = 5;

// Windows paths may separate their folders with either slash.
#ifdef _WIN32
const char kSeparators[] = "/\\";
#else
const char kSeparators[] = "/";
#endif

std::string FolderOf(const std::string& path) {
  std::size_t slash = path.find_last_of(kSeparators);
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The folder this module was loaded from.
std::string ModuleFolder() {
  std::string path;
  if (!vx::platform::ModulePathOf(reinterpret_cast<const void*>(&ModuleFolder),
                                  vx::platform::ModulePathForm::kAsLoaded, &path))
    return ".";
  return FolderOf(path);
}

// The canonical absolute path of an existing file or folder, "" when there
// is none; its folders are separated by '/' on every system.
std::string RealPath(const std::string& path) {
  std::error_code error;
  std::filesystem::path real = std::filesystem::canonical(path, error);
  return error ? std::string() : real.generic_string();
}

// Whether `path` is absolute: from the root, or on Windows from a drive's
// root.
bool IsAbsolutePath(const char* path) {
#ifdef _WIN32
  return std::filesystem::path(path).is_absolute();
#else
  return path[0] == '/';
#endif
}

bool IsFileUrl(const char* text) { return strncasecmp(text, "file:", 5) == 0; }

bool IsWebUrl(const char* text) {
  return strncasecmp(text, "http://", 7) == 0 || strncasecmp(text, "https://", 8) == 0;
}

// The web folder of the address `pages`: the address without its query and
// fragment, its path ending in '/' (`folder`), and the query without '?'
// (`query`, "" when none). False when it is no web address or names no host
// ("http://", "http:///f/", "http://user@/", "http://#f").
bool SplitWebFolder(const std::string& pages, std::string* folder, std::string* query) {
  if (!IsWebUrl(pages.c_str())) return false;
  const std::size_t host = pages.find("://") + 3;
  std::string address = pages.substr(0, pages.find('#'));
  const std::size_t mark = address.find('?');
  *query = mark == std::string::npos ? "" : address.substr(mark + 1);
  address = address.substr(0, mark);
  const std::size_t path = address.find('/', host);
  std::string authority = address.substr(host, path == std::string::npos ? std::string::npos : path - host);
  const std::size_t at = authority.rfind('@');
  if (at != std::string::npos) authority.erase(0, at + 1);
  if (authority.empty() || authority[0] == ':') return false;
  if (path == std::string::npos || address.back() != '/') address += '/';
  *folder = address;
  return true;
}

// A file:/// address of an absolute path.
std::string FileUrlOf(const std::string& path) {
#ifdef _WIN32
  // "C:/a b/x.html": "file:///C:/a%20b/x.html".
  if (path.size() >= 2 && path[1] == ':') {
    vxstring escaped;
    EncodeURL(vxstring(path.c_str() + 2), escaped);
    return std::string("file:///") + path.substr(0, 2) + escaped.c_str();
  }
#endif
  vxstring escaped;
  EncodeURL(vxstring(path.c_str()), escaped);
  return std::string("file://") + escaped.c_str();
}

class SampleEngineHandler : public CSEHandlerImpl {
 public:
  SampleEngineHandler() { SetName(kEngineName); }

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
    m_webBad = false;
    if (IsWebUrl(pages.c_str())) {
      // The page names go after the folder's path; a query of the address
      // is kept, before the words.
      // An address that names no host is asked for as it is, and refused.
      m_webBad = !SplitWebFolder(pages, &m_web, &m_webQuery);
      if (m_webBad) m_web = pages;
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
    if (m_webBad) {
      url = m_web.c_str();
      return S_OK;
    }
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
  // failure codes (DownloadFailure, kHttpStatusBase + status), E_INVALIDARG
  // when its address names no host.
  HRESULT DownloadResultsFileToFile(const char* url, const char* postData, const char* path,
                                    unsigned int flags, const char* referrer) override {
    if (!url || !path) return E_INVALIDARG;
    if (!m_web.empty()) return IsWebUrl(url) && !m_webBad ? Download(url, path, referrer) : E_INVALIDARG;
    std::string source;
    HRESULT hr = SavedPageFor(url, &source);
    if (FAILED(hr)) return hr;
    // Opened without blocking and read only when it is a regular file: a
    // fifo in the folder must not hang the search.
    vx::platform::File in;
    vx::platform::Status opened = in.OpenRegularForReading(source);
    if (!opened) return opened.error() == EINVAL ? kPageNotAFile : E_FAIL;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    bool ok = static_cast<bool>(out);
    char buf[65536];
    for (std::size_t n = 1; ok && n != 0;) {
      ok = static_cast<bool>(in.Read(buf, sizeof buf, &n));
      if (ok && n > 0) ok = static_cast<bool>(out.write(buf, static_cast<std::streamsize>(n)));
    }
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
    else if (IsAbsolutePath(url))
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
    return FileUrlOf(!relative.empty() && IsAbsolutePath(relative.c_str()) ? relative : base + "/" + relative);
  }

  // Downloads `url` (http or https) to `path`, within the limits.
  HRESULT Download(const std::string& url, const char* path, const char* referrer) const {
    return m_downloads.Download(url, path, referrer, DownloadLimits{m_maxBytes, m_maxSeconds, kMaxRedirects});
  }

  DownloadSession m_downloads;
  std::string m_pages;
  std::string m_web;  // the web folder's address, ending in '/'; "" for saved pages
  std::string m_webQuery;  // the query of the folder's address, without '?'
  bool m_webBad = false;   // m_web is a web address that names no host
  long long m_maxBytes = kDefaultMaxKiB * 1024;
  long m_maxSeconds = kDefaultMaxSeconds;
};

}  // namespace

VX_ENGINE_MODULE_ENTRY ISEHandler* CreateSEHandler(unsigned int index) {
  return index == 0 ? new (std::nothrow) SampleEngineHandler() : nullptr;
}
