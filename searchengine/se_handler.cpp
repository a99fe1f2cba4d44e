// The engine handler base: defaults, the link-collecting result parser and
// the process-wide counting lock. Its class-wide members are defined with
// the library's other process-wide objects (foundation/process_objects.cpp).
#include "searchengine/se_handler.h"

#include <new>

#include "html/html_parse.h"
#include "searchengine/se_results.h"
#include "searchengine/se_user_interface.h"

CSEHandlerImpl::CSEHandlerImpl() : m_counter(0), m_ui(nullptr) {}

CSEHandlerImpl::~CSEHandlerImpl() {
  delete m_ui;
  m_ui = nullptr;
}

void CSEHandlerImpl::Release() { delete this; }

HRESULT CSEHandlerImpl::FormulateQuery(std::vector<vxstring>, int, vxstring&, vxstring&) { return E_NOTIMPL; }

void CSEHandlerImpl::AdjustNumResults(int&, vxstring&) {}

namespace {

// The attribute rules give an href even where the page holds no address: a
// bare href reads as " ", an empty quoted one as the quote and what follows
// it. Such links are not results.
bool IsUsableHref(const vxstring& href) {
  const char* p = href.c_str();
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  return *p != '\0' && *p != '"' && *p != '\'';
}

}  // namespace

HRESULT CSEHandlerImpl::ParseResultsFile(const char*, const char* path, ISEResults& results) {
  CHtmlParse page;
  page.Load(path);  // a page that cannot be opened reads as the end at once
  while (!page.GetEof()) {
    if (!page.GetIsTag() || page.GetTagName() != "a") {
      page.Next();
      continue;
    }
    vxstring href = page.GetParam("href", "");
    if (!IsUsableHref(href)) {
      page.Next();
      continue;
    }
    vxstring title;
    for (page.Next(); !page.GetEof(); page.Next()) {
      if (!page.GetIsTag())
        title += page.GetText();
      else if (page.GetTagName() == "/a")
        break;
    }
    // A link cut off by the end of the page still has its whole href; it is
    // added with the text read so far.
    if (href[0] != '/')
      results.AddURL(href.c_str(), title.c_str(), "", "", 0, "", "", "", "", "", "", nullptr);
    page.Next();  // on from the "/a" tag (or stay at the end)
  }
  return S_OK;
}

HRESULT CSEHandlerImpl::SetName(const char* name) {
  m_name = name != nullptr ? name : "";
  return S_OK;
}

HRESULT CSEHandlerImpl::GetName(vxstring& name) {
  name = m_name;
  return S_OK;
}

HRESULT CSEHandlerImpl::LoadProperties(CnProperties*) { return S_OK; }

HRESULT CSEHandlerImpl::DownloadResultsFileToFile(const char*, const char*, const char*, unsigned int,
                                                  const char*) {
  return E_NOTIMPL;
}

HRESULT CSEHandlerImpl::GetMaxResults(ULONG requested, ULONG& maximum) const {
  maximum = requested;
  return S_OK;
}

HRESULT CSEHandlerImpl::Initialize() const { return E_NOTIMPL; }

HRESULT CSEHandlerImpl::FreeResources() { return E_NOTIMPL; }

HRESULT CSEHandlerImpl::GetUIInterface(ISEUserInterface** ui) const {
  if (ui == nullptr) return E_INVALIDARG;
  if (m_ui == nullptr) m_ui = new (std::nothrow) SEUserInterfaceImpl(const_cast<CSEHandlerImpl*>(this));
  *ui = m_ui;
  return m_ui != nullptr ? S_OK : E_OUTOFMEMORY;
}

HRESULT CSEHandlerImpl::ProcessDownloadedDocument(const char*, const char*, const char*, const char*, const char*,
                                                  const char*) const {
  return E_NOTIMPL;
}

HRESULT CSEHandlerImpl::GetParseFlags(ULONG& flags) const {
  flags = 0;
  return S_OK;
}

HRESULT CSEHandlerImpl::IsSourceURL(const char*, ULONG& answer) const {
  answer = 0;
  return S_OK;
}

HRESULT CSEHandlerImpl::SetPostData(vxstring&) { return E_NOTIMPL; }
HRESULT CSEHandlerImpl::GetProgressCounter(int&) { return E_NOTIMPL; }
HRESULT CSEHandlerImpl::ResetProgressCounter() { return E_NOTIMPL; }
HRESULT CSEHandlerImpl::IncrementProgressCounter() { return E_NOTIMPL; }
HRESULT CSEHandlerImpl::PostPrereadDocument(PostPrereadDocumentInfo&) { return E_NOTIMPL; }

HRESULT CSEHandlerImpl::LockSeResource(const char*, ULONG, ULONG& wait, bool) {
  return LockSemaphore(GetEngineGuid(), 0xFFFFFFFFu, 0, wait);
}

HRESULT CSEHandlerImpl::UnlockSeResource(const char*, ULONG, bool) {
  UnlockSemaphore(GetEngineGuid());
  return S_OK;
}

HRESULT CSEHandlerImpl::LockSemaphore(const char* name, ULONG initialCount, ULONG retryValue, ULONG& wait) {
  if (name == nullptr) return E_INVALIDARG;
  VXCriticalSectionLock lock(s_semaphoreSection, true);
  std::map<vxstring, ULONG>::iterator entry;
  try {
    entry = s_semaphores.emplace(vxstring(name), initialCount).first;
  } catch (const std::bad_alloc&) {
    return E_FAIL;
  }
  if (entry->second == 0) {
    wait = retryValue;
    return S_FALSE;
  }
  --entry->second;
  return S_OK;
}

HRESULT CSEHandlerImpl::UnlockSemaphore(const char* name) {
  if (name == nullptr) return S_OK;
  VXCriticalSectionLock lock(s_semaphoreSection, true);
  auto entry = s_semaphores.find(vxstring(name));
  // The count stops at the top of its range: wrapping to 0 would shut the
  // lock for good after one surplus unlock of an unbounded (0xFFFFFFFF) lock.
  if (entry != s_semaphores.end() && entry->second != 0xFFFFFFFFu) ++entry->second;
  return S_OK;
}
