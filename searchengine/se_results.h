// The results of one search page: ISEResults, the interface through which
// the client and the engine modules fill and read them, and CSEResultsImpl,
// the library's in-memory implementation. One record per document found,
// plus header fields that describe the page as a whole.
//
// The container stores what it is given: it checks no URL, removes no
// duplicate and enforces no size.
#ifndef VXBASE_SEARCHENGINE_SE_RESULTS_H
#define VXBASE_SEARCHENGINE_SE_RESULTS_H

#include <map>
#include <vector>

#include "foundation/vxstring.h"
#include "platform/export.h"
#include "platform/win_types.h"

// Extended data of one record: free-form name/value pairs.
typedef std::map<vxstring, vxstring> SEExtendedData;

// Every operation but Release and the destructor returns S_OK, or
// E_INVALIDARG when a record index is not less than the number of records
// (the output is then left unchanged). Indexes are 0-based. Objects that
// cross a module boundary end with Release. The order of the operations is
// part of the interface.
class VX_EXPORT ISEResults {
 public:
  // Destroys and frees the object.
  virtual void Release() = 0;
  // Removes all records and empties the next-page URL; the query, the
  // header texts and the numbers stay.
  virtual HRESULT Initialize() = 0;
  virtual HRESULT GetURLCount(unsigned int& count) = 0;
  virtual HRESULT GetURL(unsigned int index, vxstring& url) = 0;
  virtual HRESULT GetAltURL(unsigned int index, vxstring& url) = 0;
  virtual HRESULT GetAbstractUrlByIndex(unsigned int index, vxstring& url) = 0;
  virtual HRESULT GetPubUrlByIndex(unsigned int index, vxstring& url) = 0;
  // The page's title (a header field).
  virtual HRESULT GetTitle(vxstring& title) = 0;
  // A record's title.
  virtual HRESULT GetTitle(unsigned int index, vxstring& title) = 0;
  virtual HRESULT GetSummary(unsigned int index, vxstring& summary) = 0;
  virtual HRESULT GetLastModifiedTime(unsigned int index, LONG& time) = 0;
  virtual HRESULT GetSessionUrl(unsigned int index, vxstring& url) = 0;
  virtual HRESULT GetSessionOpts(unsigned int index, vxstring& options) = 0;
  // Sets *data to null, then, for a valid index, to a new copy of the
  // record's extended data, which the caller owns and deletes. A null `data`
  // gives E_INVALIDARG.
  virtual HRESULT GetExtendedDataByIndex(unsigned int index, SEExtendedData** data) = 0;
  // True when the next-page URL is not empty.
  virtual HRESULT CanGetNextPage(bool& can) = 0;
  virtual HRESULT GetNextPageURL(vxstring& url) = 0;
  // Appends one record; always S_OK. Null texts read as "". The extended
  // data (may be null) is copied and stays the caller's.
  virtual HRESULT AddURL(const char* url, const char* title, const char* summary, const char* altUrl,
                         LONG lastModifiedTime, const char* lastModified, const char* localPath,
                         const char* pubUrl, const char* abstractUrl, const char* sessionUrl,
                         const char* sessionOpts, const SEExtendedData* extendedData) = 0;
  virtual HRESULT SetNextPageURL(const char* url) = 0;
  // The query words and the query text are separate fields: setting one
  // leaves the other as it was.
  virtual HRESULT SetQuery(const std::vector<vxstring>& words) = 0;
  virtual HRESULT SetQuery(const char* query) = 0;
  virtual HRESULT GetQuery(std::vector<vxstring>& words) = 0;
  virtual HRESULT GetQuery(vxstring& query) = 0;
  virtual HRESULT SetPublisher(const char* publisher) = 0;
  virtual HRESULT GetPublisher(vxstring& publisher) = 0;
  virtual HRESULT SetTitle(const char* title) = 0;
  virtual HRESULT SetAuthors(const char* authors) = 0;
  virtual HRESULT GetAuthors(vxstring& authors) = 0;
  virtual HRESULT SetPubUrl(const char* url) = 0;
  virtual HRESULT GetPubUrl(vxstring& url) = 0;
  virtual HRESULT SetAbstractUrl(const char* url) = 0;
  virtual HRESULT GetAbstractUrl(vxstring& url) = 0;
  virtual HRESULT SetHostUrl(const char* url) = 0;
  virtual HRESULT GetHostUrl(vxstring& url) = 0;
  // Phase, max size, expected size, load doc and need for multithreading are
  // stored and returned as given; the container attaches no meaning.
  virtual HRESULT SetPhase(int phase) = 0;
  virtual HRESULT GetPhase(int& phase) = 0;
  virtual HRESULT SetMaxSize(int size) = 0;
  virtual HRESULT GetMaxSize(int& size) = 0;
  virtual HRESULT SetExpectedSize(int size) = 0;
  virtual HRESULT GetExpectedSize(int& size) = 0;
  virtual HRESULT SetLoadDoc(int loadDoc) = 0;
  virtual HRESULT GetLoadDoc(int& loadDoc) = 0;
  virtual HRESULT SetNeedForMultiThreading(int need) = 0;
  virtual HRESULT GetNeedForMultiThreading(int& need) = 0;
  // Reverses the order of the records.
  virtual HRESULT Reverse() = 0;
  virtual ~ISEResults() = default;
};

// The library's results container. All text is copied in. The five integer
// fields start at 0.
class VX_EXPORT CSEResultsImpl : public ISEResults {
 public:
  // One result, as AddURL received it.
  struct Record {
    vxstring url;
    vxstring title;
    vxstring summary;
    vxstring altUrl;
    vxstring pubUrl;
    LONG lastModifiedTime = 0;
    vxstring lastModified;
    vxstring localPath;
    vxstring abstractUrl;
    vxstring sessionUrl;
    vxstring sessionOpts;
    SEExtendedData extendedData;
  };

  CSEResultsImpl();
  // Deep copies, records included.
  CSEResultsImpl(CSEResultsImpl& other);
  CSEResultsImpl& operator=(const CSEResultsImpl& other);

  void Release() override;
  HRESULT Initialize() override;
  HRESULT GetURLCount(unsigned int& count) override;
  HRESULT GetURL(unsigned int index, vxstring& url) override;
  HRESULT GetAltURL(unsigned int index, vxstring& url) override;
  HRESULT GetAbstractUrlByIndex(unsigned int index, vxstring& url) override;
  HRESULT GetPubUrlByIndex(unsigned int index, vxstring& url) override;
  HRESULT GetTitle(vxstring& title) override;
  HRESULT GetTitle(unsigned int index, vxstring& title) override;
  HRESULT GetSummary(unsigned int index, vxstring& summary) override;
  HRESULT GetLastModifiedTime(unsigned int index, LONG& time) override;
  HRESULT GetSessionUrl(unsigned int index, vxstring& url) override;
  HRESULT GetSessionOpts(unsigned int index, vxstring& options) override;
  HRESULT GetExtendedDataByIndex(unsigned int index, SEExtendedData** data) override;
  HRESULT CanGetNextPage(bool& can) override;
  HRESULT GetNextPageURL(vxstring& url) override;
  HRESULT AddURL(const char* url, const char* title, const char* summary, const char* altUrl,
                 LONG lastModifiedTime, const char* lastModified, const char* localPath, const char* pubUrl,
                 const char* abstractUrl, const char* sessionUrl, const char* sessionOpts,
                 const SEExtendedData* extendedData) override;
  HRESULT SetNextPageURL(const char* url) override;
  HRESULT SetQuery(const std::vector<vxstring>& words) override;
  HRESULT SetQuery(const char* query) override;
  HRESULT GetQuery(std::vector<vxstring>& words) override;
  HRESULT GetQuery(vxstring& query) override;
  HRESULT SetPublisher(const char* publisher) override;
  HRESULT GetPublisher(vxstring& publisher) override;
  HRESULT SetTitle(const char* title) override;
  HRESULT SetAuthors(const char* authors) override;
  HRESULT GetAuthors(vxstring& authors) override;
  HRESULT SetPubUrl(const char* url) override;
  HRESULT GetPubUrl(vxstring& url) override;
  HRESULT SetAbstractUrl(const char* url) override;
  HRESULT GetAbstractUrl(vxstring& url) override;
  HRESULT SetHostUrl(const char* url) override;
  HRESULT GetHostUrl(vxstring& url) override;
  HRESULT SetPhase(int phase) override;
  HRESULT GetPhase(int& phase) override;
  HRESULT SetMaxSize(int size) override;
  HRESULT GetMaxSize(int& size) override;
  HRESULT SetExpectedSize(int size) override;
  HRESULT GetExpectedSize(int& size) override;
  HRESULT SetLoadDoc(int loadDoc) override;
  HRESULT GetLoadDoc(int& loadDoc) override;
  HRESULT SetNeedForMultiThreading(int need) override;
  HRESULT GetNeedForMultiThreading(int& need) override;
  HRESULT Reverse() override;
  ~CSEResultsImpl() override;

  // Only for callers that know the implementation class.
  virtual HRESULT GetLastModified(unsigned int index, vxstring& text);
  virtual HRESULT GetLocalPath(unsigned int index, vxstring& path);

 private:
  // The record at `index`, or null when the index is out of range.
  const Record* RecordAt(unsigned int index) const;

  std::vector<Record> m_records;
  vxstring m_nextPageUrl;
  vxstring m_query;
  std::vector<vxstring> m_queryWords;
  int m_phase;
  int m_maxSize;
  int m_expectedSize;
  vxstring m_publisher;
  int m_loadDoc;
  vxstring m_title;
  vxstring m_pubUrl;
  vxstring m_abstractUrl;
  vxstring m_hostUrl;
  vxstring m_authors;
  int m_needForMultiThreading;
};

#endif
