// Engine handlers: ISEHandler, the interface through which the client drives
// one engine of a search-engine module (queries, downloads, result pages,
// downloaded documents, progress), and CSEHandlerImpl, the base from which
// engine modules derive their handlers. The base supplies a name, a default
// result-page parser that collects the page's links, a default user
// interface created on demand, and a process-wide counting lock keyed by
// name; every other operation answers E_NOTIMPL, so a derived handler
// overrides only what its engine needs.
//
// Result codes: S_OK, S_FALSE (no lock slot free), E_NOTIMPL, E_FAIL (a lock
// entry could not be created), E_OUTOFMEMORY, E_INVALIDARG (a null output
// pointer).
#ifndef VXBASE_SEARCHENGINE_SE_HANDLER_H
#define VXBASE_SEARCHENGINE_SE_HANDLER_H

#include <map>
#include <vector>

#include "foundation/critical_section.h"
#include "foundation/vxstring.h"
#include "platform/export.h"
#include "platform/win_types.h"

class CnProperties;
class ISEResults;
class ISEUserInterface;

// The order of the operations is part of the interface. A handler that
// crosses a module boundary ends with Release.
class VX_EXPORT ISEHandler {
 public:
  // What PostPrereadDocument receives. Its layout belongs to the client and
  // the engine modules, which define it; the library only passes it on.
  struct PostPrereadDocumentInfo;

  // Destroys and frees the handler.
  virtual void Release() = 0;
  virtual HRESULT FormulateQuery(std::vector<vxstring> words, int options, vxstring& url, vxstring& query) = 0;
  virtual void AdjustNumResults(int& count, vxstring& url) = 0;
  // Fills `results` from the downloaded page at `path`.
  virtual HRESULT ParseResultsFile(const char* url, const char* path, ISEResults& results) = 0;
  virtual HRESULT SetName(const char* name) = 0;
  virtual HRESULT GetName(vxstring& name) = 0;
  virtual HRESULT LoadProperties(CnProperties* store) = 0;
  virtual HRESULT DownloadResultsFileToFile(const char* url, const char* postData, const char* path,
                                            unsigned int flags, const char* referrer) = 0;
  virtual HRESULT GetMaxResults(ULONG requested, ULONG& maximum) const = 0;
  virtual HRESULT Initialize() const = 0;
  virtual HRESULT FreeResources() = 0;
  // The handler's user interface, which the handler owns and destroys.
  virtual HRESULT GetUIInterface(ISEUserInterface** ui) const = 0;
  // The engine's GUID text (26-character form). It names the engine's
  // resources, its entry in the settings and its lock.
  virtual const char* GetEngineGuid() = 0;
  virtual HRESULT ProcessDownloadedDocument(const char* url, const char* path, const char* contentType,
                                            const char* title, const char* referrer,
                                            const char* extra) const = 0;
  virtual HRESULT GetParseFlags(ULONG& flags) const = 0;
  virtual HRESULT IsSourceURL(const char* url, ULONG& answer) const = 0;
  virtual HRESULT SetPostData(vxstring& data) = 0;
  virtual HRESULT GetProgressCounter(int& counter) = 0;
  virtual HRESULT ResetProgressCounter() = 0;
  virtual HRESULT IncrementProgressCounter() = 0;
  virtual HRESULT PostPrereadDocument(PostPrereadDocumentInfo& info) = 0;
  // Takes one slot of the engine's counting lock: S_OK when taken, S_FALSE
  // (with `wait` set to how long to wait before trying again) when none is
  // free. Never blocks.
  virtual HRESULT LockSeResource(const char* url, ULONG count, ULONG& wait, bool exclusive) = 0;
  // Gives back a slot taken with LockSeResource.
  virtual HRESULT UnlockSeResource(const char* url, ULONG count, bool exclusive) = 0;
  virtual ~ISEHandler() = default;
};

// The base of engine handlers. Not copyable: the handler owns its user
// interface, which a copy would share. Nothing but the counting lock is
// synchronised: the name and the user interface must not be set or created
// from two threads at once.
class VX_EXPORT CSEHandlerImpl : public ISEHandler {
 public:
  // Empty name, counter 0, no user interface.
  CSEHandlerImpl();
  CSEHandlerImpl(const CSEHandlerImpl&) = delete;
  CSEHandlerImpl& operator=(const CSEHandlerImpl&) = delete;

  // delete this.
  void Release() override;
  // E_NOTIMPL.
  HRESULT FormulateQuery(std::vector<vxstring> words, int options, vxstring& url, vxstring& query) override;
  // Does nothing.
  void AdjustNumResults(int& count, vxstring& url) override;
  // The default parser: treats the page as HTML and adds one record per
  // link (an "a" tag with an href attribute) with the link's text as title.
  // Links whose href begins with "/" are skipped; every other href is added
  // as written, duplicates included. A link cut off by the end of the page
  // is added with the text read so far. An unreadable page adds nothing.
  // Always S_OK; `url` is not used.
  HRESULT ParseResultsFile(const char* url, const char* path, ISEResults& results) override;
  // Stores the name (null reads as ""); S_OK.
  HRESULT SetName(const char* name) override;
  HRESULT GetName(vxstring& name) override;
  // Does nothing; S_OK.
  HRESULT LoadProperties(CnProperties* store) override;
  // E_NOTIMPL.
  HRESULT DownloadResultsFileToFile(const char* url, const char* postData, const char* path, unsigned int flags,
                                    const char* referrer) override;
  // maximum = requested; S_OK.
  HRESULT GetMaxResults(ULONG requested, ULONG& maximum) const override;
  // E_NOTIMPL.
  HRESULT Initialize() const override;
  // E_NOTIMPL.
  HRESULT FreeResources() override;
  // Creates the default user interface (SEUserInterfaceImpl) on the first
  // call and hands out the same object afterwards: S_OK. E_OUTOFMEMORY with
  // *ui null when it cannot be allocated (a later call tries again);
  // E_INVALIDARG for a null `ui`.
  HRESULT GetUIInterface(ISEUserInterface** ui) const override;
  // E_NOTIMPL for the six operations below.
  HRESULT ProcessDownloadedDocument(const char* url, const char* path, const char* contentType, const char* title,
                                    const char* referrer, const char* extra) const override;
  // flags = 0; S_OK.
  HRESULT GetParseFlags(ULONG& flags) const override;
  // answer = 0; S_OK.
  HRESULT IsSourceURL(const char* url, ULONG& answer) const override;
  HRESULT SetPostData(vxstring& data) override;
  HRESULT GetProgressCounter(int& counter) override;
  HRESULT ResetProgressCounter() override;
  HRESULT IncrementProgressCounter() override;
  HRESULT PostPrereadDocument(PostPrereadDocumentInfo& info) override;
  // LockSemaphore(GetEngineGuid(), 0xFFFFFFFF, 0, wait): an engine that does
  // not override it is never refused. The other arguments are not used.
  HRESULT LockSeResource(const char* url, ULONG count, ULONG& wait, bool exclusive) override;
  // UnlockSemaphore(GetEngineGuid()); S_OK. The arguments are not used.
  HRESULT UnlockSeResource(const char* url, ULONG count, bool exclusive) override;
  // Destroys the user interface.
  ~CSEHandlerImpl() override;

  // Reserved for the engine modules; no operation of the library reads or
  // writes them.
  static std::map<vxstring, ULONG> jMap;
  static VXCriticalSection journalSection;

 protected:
  // The counting lock, process-wide and keyed by `name` (exact text). The
  // first call for a name fixes its number of slots to `initialCount`; later
  // counts are ignored. Takes a slot and returns S_OK, or, when none is free,
  // sets `wait` to `retryValue` and returns S_FALSE. Never blocks; safe from
  // any thread. E_FAIL when a new name cannot be recorded; E_INVALIDARG for
  // a null name.
  static HRESULT LockSemaphore(const char* name, ULONG initialCount, ULONG retryValue, ULONG& wait);
  // Gives one slot of `name` back (the count may rise above its initial
  // value, up to 0xFFFFFFFF). A name never locked is left unrecorded.
  // Always S_OK.
  static HRESULT UnlockSemaphore(const char* name);

 private:
  vxstring m_name;
  [[maybe_unused]] int m_counter;  // 0; the base never reads or changes it
  mutable ISEUserInterface* m_ui;

  // Lock name to number of free slots. Entries are never removed.
  static std::map<vxstring, ULONG> s_semaphores;
  static VXCriticalSection s_semaphoreSection;
};

#endif
