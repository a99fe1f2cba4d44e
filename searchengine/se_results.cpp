// The in-memory results container.
#include "searchengine/se_results.h"

#include <algorithm>
#include <new>

namespace {

// Turns a null text into "" so the vxstring assignments never receive null.
const char* OrEmpty(const char* s) { return s != nullptr ? s : ""; }

}  // namespace

// Text fields and vectors start empty through their own constructors; only the five ints need
// explicit zeroes.
CSEResultsImpl::CSEResultsImpl()
    : m_phase(0), m_maxSize(0), m_expectedSize(0), m_loadDoc(0), m_needForMultiThreading(0) {}

// Copies every member, records included. The vectors and maps copy their elements, so the new
// object keeps nothing that points into `other`.
CSEResultsImpl::CSEResultsImpl(CSEResultsImpl& other)
    : ISEResults(),
      m_records(other.m_records),
      m_nextPageUrl(other.m_nextPageUrl),
      m_query(other.m_query),
      m_queryWords(other.m_queryWords),
      m_phase(other.m_phase),
      m_maxSize(other.m_maxSize),
      m_expectedSize(other.m_expectedSize),
      m_publisher(other.m_publisher),
      m_loadDoc(other.m_loadDoc),
      m_title(other.m_title),
      m_pubUrl(other.m_pubUrl),
      m_abstractUrl(other.m_abstractUrl),
      m_hostUrl(other.m_hostUrl),
      m_authors(other.m_authors),
      m_needForMultiThreading(other.m_needForMultiThreading) {}

CSEResultsImpl& CSEResultsImpl::operator=(const CSEResultsImpl& other) {
  // Guards self-assignment, though each member's own assignment would also handle it.
  if (this != &other) {
    m_records = other.m_records;
    m_nextPageUrl = other.m_nextPageUrl;
    m_query = other.m_query;
    m_queryWords = other.m_queryWords;
    m_phase = other.m_phase;
    m_maxSize = other.m_maxSize;
    m_expectedSize = other.m_expectedSize;
    m_publisher = other.m_publisher;
    m_loadDoc = other.m_loadDoc;
    m_title = other.m_title;
    m_pubUrl = other.m_pubUrl;
    m_abstractUrl = other.m_abstractUrl;
    m_hostUrl = other.m_hostUrl;
    m_authors = other.m_authors;
    m_needForMultiThreading = other.m_needForMultiThreading;
  }
  return *this;
}

CSEResultsImpl::~CSEResultsImpl() = default;

// Callers must create the object with new; Release deletes it, so no member may be used
// afterwards.
void CSEResultsImpl::Release() { delete this; }

// Clears only the records and the next-page URL, so CanGetNextPage then reports false. The query,
// header texts and ints keep their values.
HRESULT CSEResultsImpl::Initialize() {
  m_records.clear();
  m_nextPageUrl.clear();
  return S_OK;
}

const CSEResultsImpl::Record* CSEResultsImpl::RecordAt(unsigned int index) const {
  // The index is unsigned, so one comparison rejects both past-the-end values and values such as
  // 0xFFFFFFFF.
  return index < m_records.size() ? &m_records[index] : nullptr;
}

HRESULT CSEResultsImpl::GetURLCount(unsigned int& count) {
  // Narrowed to unsigned int to match the interface; record counts beyond that range are not
  // handled.
  count = static_cast<unsigned int>(m_records.size());
  return S_OK;
}

// Copies one field of the record at `index` into `out`, or answers
// E_INVALIDARG leaving `out` alone.
#define VX_RECORD_FIELD(field)              \
  const Record* r = RecordAt(index);        \
  if (r == nullptr) return E_INVALIDARG;    \
  out = r->field;                           \
  return S_OK

// Each getter expands the macro above. An out-of-range index returns before `out` is written.
HRESULT CSEResultsImpl::GetURL(unsigned int index, vxstring& out) { VX_RECORD_FIELD(url); }
HRESULT CSEResultsImpl::GetAltURL(unsigned int index, vxstring& out) { VX_RECORD_FIELD(altUrl); }
HRESULT CSEResultsImpl::GetAbstractUrlByIndex(unsigned int index, vxstring& out) { VX_RECORD_FIELD(abstractUrl); }
HRESULT CSEResultsImpl::GetPubUrlByIndex(unsigned int index, vxstring& out) { VX_RECORD_FIELD(pubUrl); }
HRESULT CSEResultsImpl::GetTitle(unsigned int index, vxstring& out) { VX_RECORD_FIELD(title); }
HRESULT CSEResultsImpl::GetSummary(unsigned int index, vxstring& out) { VX_RECORD_FIELD(summary); }
// The same macro also handles the LONG field, because it only assigns `r->field` to `out`.
HRESULT CSEResultsImpl::GetLastModifiedTime(unsigned int index, LONG& out) { VX_RECORD_FIELD(lastModifiedTime); }
HRESULT CSEResultsImpl::GetSessionUrl(unsigned int index, vxstring& out) { VX_RECORD_FIELD(sessionUrl); }
HRESULT CSEResultsImpl::GetSessionOpts(unsigned int index, vxstring& out) { VX_RECORD_FIELD(sessionOpts); }
// These two getters are not part of ISEResults, only of this class.
HRESULT CSEResultsImpl::GetLastModified(unsigned int index, vxstring& out) { VX_RECORD_FIELD(lastModified); }
HRESULT CSEResultsImpl::GetLocalPath(unsigned int index, vxstring& out) { VX_RECORD_FIELD(localPath); }

#undef VX_RECORD_FIELD

HRESULT CSEResultsImpl::GetExtendedDataByIndex(unsigned int index, SEExtendedData** data) {
  if (data == nullptr) return E_INVALIDARG;
  *data = nullptr;
  const Record* r = RecordAt(index);
  if (r == nullptr) return E_INVALIDARG;
  // nothrow new returns null instead of throwing, which turns a failed allocation into
  // E_OUTOFMEMORY.
  SEExtendedData* copy = new (std::nothrow) SEExtendedData();
  if (copy == nullptr) return E_OUTOFMEMORY;
  try {
    *copy = r->extendedData;
  } catch (const std::bad_alloc&) {
    delete copy;
    return E_OUTOFMEMORY;
  }
  *data = copy;
  return S_OK;
}

HRESULT CSEResultsImpl::GetTitle(vxstring& title) {
  title = m_title;
  return S_OK;
}

HRESULT CSEResultsImpl::CanGetNextPage(bool& can) {
  // Only an empty URL counts as "no next page"; the URL is not checked in any other way.
  can = !m_nextPageUrl.empty();
  return S_OK;
}

HRESULT CSEResultsImpl::GetNextPageURL(vxstring& url) {
  url = m_nextPageUrl;
  return S_OK;
}

HRESULT CSEResultsImpl::AddURL(const char* url, const char* title, const char* summary, const char* altUrl,
                               LONG lastModifiedTime, const char* lastModified, const char* localPath,
                               const char* pubUrl, const char* abstractUrl, const char* sessionUrl,
                               const char* sessionOpts, const SEExtendedData* extendedData) {
  // The record is filled locally, then moved into the vector, so the vector gains no record if a
  // copy throws first.
  Record r;
  r.url = OrEmpty(url);
  r.title = OrEmpty(title);
  r.summary = OrEmpty(summary);
  r.altUrl = OrEmpty(altUrl);
  r.pubUrl = OrEmpty(pubUrl);
  r.lastModifiedTime = lastModifiedTime;
  r.lastModified = OrEmpty(lastModified);
  r.localPath = OrEmpty(localPath);
  r.abstractUrl = OrEmpty(abstractUrl);
  r.sessionUrl = OrEmpty(sessionUrl);
  r.sessionOpts = OrEmpty(sessionOpts);
  // With no extended data the record keeps an empty map, so GetExtendedDataByIndex still hands out
  // a new, empty map.
  if (extendedData != nullptr) r.extendedData = *extendedData;
  // Duplicates are appended too; the max-size field is not consulted.
  m_records.push_back(std::move(r));
  return S_OK;
}

HRESULT CSEResultsImpl::SetNextPageURL(const char* url) {
  m_nextPageUrl = OrEmpty(url);
  return S_OK;
}

HRESULT CSEResultsImpl::SetQuery(const std::vector<vxstring>& words) {
  // Replaces the word list as a whole; the query text set by the other overload is untouched.
  m_queryWords = words;
  return S_OK;
}

HRESULT CSEResultsImpl::SetQuery(const char* query) {
  m_query = OrEmpty(query);
  return S_OK;
}

HRESULT CSEResultsImpl::GetQuery(std::vector<vxstring>& words) {
  words = m_queryWords;
  return S_OK;
}

HRESULT CSEResultsImpl::GetQuery(vxstring& query) {
  query = m_query;
  return S_OK;
}

// Defines one setter and getter pair for a text header field. The setter stores "" for null, so
// the getter never sees a null.
#define VX_TEXT_FIELD(Set, Get, member)        \
  HRESULT CSEResultsImpl::Set(const char* v) { \
    member = OrEmpty(v);                       \
    return S_OK;                               \
  }                                            \
  HRESULT CSEResultsImpl::Get(vxstring& v) {   \
    v = member;                                \
    return S_OK;                               \
  }
VX_TEXT_FIELD(SetPublisher, GetPublisher, m_publisher)
VX_TEXT_FIELD(SetAuthors, GetAuthors, m_authors)
VX_TEXT_FIELD(SetPubUrl, GetPubUrl, m_pubUrl)
VX_TEXT_FIELD(SetAbstractUrl, GetAbstractUrl, m_abstractUrl)
VX_TEXT_FIELD(SetHostUrl, GetHostUrl, m_hostUrl)
#undef VX_TEXT_FIELD

HRESULT CSEResultsImpl::SetTitle(const char* title) {
  m_title = OrEmpty(title);
  return S_OK;
}

// Defines one setter and getter pair for an int header field, stored and returned as given with no
// range check.
#define VX_INT_FIELD(Set, Get, member)     \
  HRESULT CSEResultsImpl::Set(int v) {     \
    member = v;                            \
    return S_OK;                           \
  }                                        \
  HRESULT CSEResultsImpl::Get(int& v) {    \
    v = member;                            \
    return S_OK;                           \
  }
VX_INT_FIELD(SetPhase, GetPhase, m_phase)
VX_INT_FIELD(SetMaxSize, GetMaxSize, m_maxSize)
VX_INT_FIELD(SetExpectedSize, GetExpectedSize, m_expectedSize)
VX_INT_FIELD(SetLoadDoc, GetLoadDoc, m_loadDoc)
VX_INT_FIELD(SetNeedForMultiThreading, GetNeedForMultiThreading, m_needForMultiThreading)
#undef VX_INT_FIELD

HRESULT CSEResultsImpl::Reverse() {
  // Reverses in place; zero or one record is a no-op.
  std::reverse(m_records.begin(), m_records.end());
  return S_OK;
}
