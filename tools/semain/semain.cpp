// semain: the sample search-engine module. One engine that stands in for a
// public literature search service (PubMed): it formulates the service's
// query URL, but instead of going on the network it "downloads" result pages
// from a folder of saved pages, parses them with the library's default
// result parser and follows each page's next-page link.
//
// The folder of saved pages is the setting "semain_pages" (a local path or
// a file:/// address); when that is empty, the folder "semain-pages" beside
// this module. The query URL stands for the first page of that folder,
// "results-1.html", whatever the words; each page names the next with
// <link rel="next" href="...">, resolved against the page's own file. Only
// files inside the folder are served.
//
// Engine authors: see searchengine/engine_module.h for the entry point.
#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>
#include <stdlib.h>
#include <strings.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <new>
#include <string>

#include "foundation/url_codec.h"
#include "html/html_parse.h"
#include "searchengine/engine_module.h"
#include "searchengine/se_results.h"
#include "settings/properties.h"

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

// A file:/// address of an absolute path.
std::string FileUrlOf(const std::string& path) {
  vxstring escaped;
  EncodeURL(vxstring(path.c_str()), escaped);
  return std::string("file://") + escaped.c_str();
}

class SampleEngineHandler : public CSEHandlerImpl {
 public:
  SampleEngineHandler() { SetName(kEngineName); }

  const char* GetEngineGuid() override { return kEngineGuid; }

  // Reads where the saved pages are.
  HRESULT LoadProperties(CnProperties* store) override {
    std::string pages;
    if (store) pages = store->GetStrPropertyValue(kPagesSetting).c_str();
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
    url = vxstring(kQueryPrefix) + escaped;
    if (max > 0) {
      vxstring size;
      size.Format("&size=%d", max);
      url += size;
    }
    return S_OK;
  }

  // Copies the saved page that stands for `url` to `path`. E_INVALIDARG for
  // an address of another service (there is no network here),
  // kPageNotFound when the page is not there, kPageOutsideFolder for a file
  // outside the pages folder, E_FAIL when the page cannot be read or
  // written.
  HRESULT DownloadResultsFileToFile(const char* url, const char* postData, const char* path,
                                    unsigned int flags, const char* referrer) override {
    if (!url || !path) return E_INVALIDARG;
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

  // `href` of the page at `url`: an address with a scheme stays as it is;
  // a relative address (its %XX escapes decoded, any ?query or #fragment
  // dropped) is a file relative to the saved page's folder.
  std::string ResolveNext(const char* url, const std::string& href) const {
    std::size_t colon = href.find(':');
    if (colon != std::string::npos && href.find('/') > colon) return href;
    vxstring decoded;
    DecodeUrlData(href.substr(0, href.find_first_of("?#")).c_str(), decoded);
    std::string relative = decoded.c_str();
    std::string page;
    std::string base = SUCCEEDED(SavedPageFor(url, &page)) ? FolderOf(page) : m_pages;
    return FileUrlOf(!relative.empty() && relative[0] == '/' ? relative : base + "/" + relative);
  }

  std::string m_pages;
};

}  // namespace

VX_ENGINE_MODULE_ENTRY ISEHandler* CreateSEHandler(unsigned int index) {
  return index == 0 ? new (std::nothrow) SampleEngineHandler() : nullptr;
}
