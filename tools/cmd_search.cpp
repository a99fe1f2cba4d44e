// vxbase search WORDS...: one search end to end, as the client runs it.
//
// Start: the logs as the settings ask ("logging_on", "logging_trace_level"),
// the settings store, the shared entity table, the engine modules named in
// section [engineDLLs] with their handlers and resources, the catalogs.
// Search: for each engine of the chosen catalog (or every enabled engine),
// at the same time as the others (a task of a thread pool), a slot of its
// counting lock, its query, its result pages downloaded by
// the engine and parsed into a results container, the records read by
// index, next pages followed, the slot given back.
// Shut-down: results, catalogs and resources, handlers, modules, the entity
// table, the store.
#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <vxbase.h>

#include "platform/file.h"
#include "tools/tool_client.h"
#include "tools/tool_commands.h"
#include "tools/tool_support.h"
#include "tools/url_for_log.h"

namespace vxtool {
namespace {

// Bounds that keep a search from running away: pages per engine, and how
// long to wait for a lock slot.
constexpr int kMaxPages = 1000;
constexpr auto kLockPatience = std::chrono::seconds(60);
// Engines searched at the same time when the setting
// "search_numberParallelDownloads" holds no number.
constexpr int kDefaultParallelSearches = 10;
// An engine that stays in one call into its module (its query, a lock
// attempt, a page's download or parse) for longer than the setting
// "search_MaxDownloadTime" (seconds; the sample engine's default when unset)
// plus this grace is given up: its own download limit should have ended the
// call before.
constexpr long kDefaultDownloadSeconds = 30;
constexpr long kUpperDownloadSeconds = 3600;
constexpr auto kCallGrace = std::chrono::seconds(5);
// The catalogs' section and the name of the current catalog in it, as the
// library's catalogs keep them.
const char kCatalogSection[] = "SearchEngineCatalogDef";
const char kCurrentCatalogSetting[] = "SearchEngineCatalogDef_propCurrent";

struct Options {
  std::vector<std::string> words;
  std::string catalog;
  std::string pages;
  int max = 0;  // 0: the setting "search_max_results_per_search"
  bool json = false;
  bool quiet = false;
  bool progress = false;  // a progress line per engine on standard error
};

std::string HResultText(HRESULT hr) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
  return text;
}

// Why a download failed, in words where the code is a common one.
std::string DownloadFailureText(HRESULT hr) {
  switch (static_cast<unsigned>(hr)) {
    case 0x80004001u: return "the engine does not download pages";
    case 0x80070002u: return "there is no such page";
    case 0x80070005u: return "access to the page is denied";
    case 0x8007000Du: return "it is not a regular file";
    case 0x80070057u: return "the engine cannot fetch this address";
    case 0x800700DFu: return "the page is larger than the limit (setting search_MaxDownloadSize, in KiB)";
    case 0x80072EE2u: return "no complete answer in time (setting search_MaxDownloadTime, in seconds)";
    case 0x80072EE6u: return "refused: the address or a redirect leads to a scheme that is not allowed";
    case 0x80072F7Cu: return "too many redirects";
    case 0x80072EFDu: return "the server cannot be reached";
    case 0x80072EFFu: return "the connection was broken before the page was complete";
    case 0x80072EE7u: return "the host name is unknown";
    case 0x80072F7Du: return "the secure connection failed";
    default: break;
  }
  // HTTP statuses that are not a page: 0x80190000 + status.
  if ((static_cast<unsigned>(hr) & 0xFFFF0000u) == 0x80190000u)
    return "the server answered HTTP status " + std::to_string(static_cast<unsigned>(hr) & 0xFFFFu);
  return "failure " + HResultText(hr);
}

// The store as engine modules see it during this search: every call goes to
// the settings store, except reads of the names given here, which answer
// their value. So `--pages DIR` reaches the engine without being written to
// the user's settings.
class OverlayProperties : public CnProperties {
 public:
  explicit OverlayProperties(CnProperties& store) : m_store(store) {}
  ~OverlayProperties() {}

  void Override(const std::string& name, const std::string& value) { m_values[Lower(name)] = value; }

  void SetPropertyValue(const vxstring& n, void* d, ULONG s, SetMode m) override { m_store.SetPropertyValue(n, d, s, m); }
  void SetPropertyValue(const vxstring& n, double v, SetMode m) override { m_store.SetPropertyValue(n, v, m); }
  void SetPropertyValue(const vxstring& n, const char* v, SetMode m) override { m_store.SetPropertyValue(n, v, m); }
  void SetPropertyValue(const vxstring& n, const vxstring& v, SetMode m) override { m_store.SetPropertyValue(n, v, m); }
  void SetPropertyValue(const vxstring& n, int v, SetMode m) override { m_store.SetPropertyValue(n, v, m); }
  int GetIntPropertyValue(const vxstring& n) const override {
    const std::string* v = Find(n);
    return v ? (v->empty() ? -1 : std::atoi(v->c_str())) : m_store.GetIntPropertyValue(n);
  }
  double GetDoublePropertyValue(const vxstring& n) const override {
    const std::string* v = Find(n);
    return v ? (v->empty() ? -1.0 : std::atof(v->c_str())) : m_store.GetDoublePropertyValue(n);
  }
  vxstring GetStrPropertyValue(const vxstring& n) const override {
    const std::string* v = Find(n);
    return v ? vxstring(v->c_str()) : m_store.GetStrPropertyValue(n);
  }
  void GetBinaryPropertyValue(const vxstring& n, void* d, ULONG s) const override { m_store.GetBinaryPropertyValue(n, d, s); }
  void SetEncryptedPropertyValue(const vxstring& n, const vxstring& v, SetMode m) override { m_store.SetEncryptedPropertyValue(n, v, m); }
  void SetEncryptedPropertyValue(const vxstring& n, const char* v, SetMode m) override { m_store.SetEncryptedPropertyValue(n, v, m); }
  vxstring GetEncryptedStrPropertyValue(const vxstring& n) const override { return m_store.GetEncryptedStrPropertyValue(n); }
  bool GetPropertyValueArray(const vxstring& n, std::vector<std::pair<vxstring, vxstring>>& items) const override {
    return m_store.GetPropertyValueArray(n, items);
  }
  bool GetPropertyValueArray(const vxstring& n, std::vector<vxstring>& values) const override {
    return m_store.GetPropertyValueArray(n, values);
  }
  bool DeletePropertyValueArray(const vxstring& n) override { return m_store.DeletePropertyValueArray(n); }
  bool GetFontColorProperty(const char* n, CnFONTCOLOR& v) const override { return m_store.GetFontColorProperty(n, v); }
  void SetFontColorProperty(const char* n, const CnFONTCOLOR& v) override { m_store.SetFontColorProperty(n, v); }
  void RestoreDefaults() override { m_store.RestoreDefaults(); }

 private:
  static std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  }
  const std::string* Find(const vxstring& name) const {
    auto it = m_values.find(Lower(name.c_str()));
    return it == m_values.end() ? nullptr : &it->second;
  }

  CnProperties& m_store;
  std::map<std::string, std::string> m_values;
};

// What one engine's search found: its records in page order, and what went
// wrong on the way. `searched` is true once a page of results was read.
struct EngineOutcome {
  std::string name;
  std::vector<ResultRecord> records;
  std::vector<std::string> errors;
  bool searched = false;
};

// What the search's main thread sees of the engines' tasks: which have
// ended, with their outcome, and since when each has been inside one call
// into its engine module, so that an engine that does not come back is given
// up instead of holding the search. Every operation may be called from any
// thread.
class EngineWatch {
 public:
  explicit EngineWatch(std::size_t engines) : m_engines(engines) {}
  EngineWatch(const EngineWatch&) = delete;
  EngineWatch& operator=(const EngineWatch&) = delete;

  // The engine's name and GUID, for the message should it be given up.
  void Name(std::size_t engine, const std::string& label) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_engines[engine].label = label;
  }
  // The engine's task is about to call its module to do `what` on page
  // `page` (0: before the first page); Leave once the call came back.
  void Enter(std::size_t engine, const char* what, int page) {
    std::lock_guard<std::mutex> lock(m_mutex);
    State& e = m_engines[engine];
    e.what = what;
    e.page = page;
    e.since = std::chrono::steady_clock::now();
    e.inCall = true;
  }
  void Leave(std::size_t engine) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_engines[engine].inCall = false;
  }
  // The records found so far, and whether a page was read: what is printed
  // if the engine is given up.
  void Publish(std::size_t engine, const std::vector<ResultRecord>& records, bool searched) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_engines[engine].records = records;
    m_engines[engine].searched = searched;
  }
  void Finish(std::size_t engine, EngineOutcome outcome) {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      State& e = m_engines[engine];
      if (e.finished) return;
      e.finished = true;
      e.outcome = std::move(outcome);
    }
    m_changed.notify_all();
  }

  // Blocks until every engine's task has ended or been given up: an engine
  // is given up when it has been inside one call for longer than `limit`.
  // `gaveUp` runs (without the watch's lock) once for each engine given up.
  // Returns the outcomes in engine order; one given up has the records it
  // published, an error naming the call, and `searched` as published.
  // `*anyGivenUp` says whether a task may still be running.
  template <typename GaveUp>
  std::vector<EngineOutcome> Wait(std::chrono::seconds limit, GaveUp gaveUp, bool* anyGivenUp) {
    std::unique_lock<std::mutex> lock(m_mutex);
    *anyGivenUp = false;
    for (;;) {
      const auto now = std::chrono::steady_clock::now();
      bool waiting = false;
      std::size_t newlyGivenUp = 0;
      for (State& e : m_engines) {
        if (e.finished) continue;
        if (e.inCall && now - e.since > limit) {
          e.finished = true;
          e.outcome.name = e.label;
          e.outcome.records = std::move(e.records);
          e.outcome.searched = e.searched;
          e.outcome.errors.push_back(
              "the engine " + e.label + (e.page > 0 ? ", page " + std::to_string(e.page) : std::string()) +
              ": did not come back from " + e.what + " within " + std::to_string(limit.count()) +
              " seconds (the setting search_MaxDownloadTime plus " + std::to_string(kCallGrace.count()) + " seconds" +
              "); the engine is given up" +
              (e.outcome.records.empty() ? "" : ", the records of its earlier pages are kept"));
          *anyGivenUp = true;
          ++newlyGivenUp;
          continue;
        }
        waiting = true;
      }
      if (newlyGivenUp > 0) {
        lock.unlock();
        for (std::size_t i = 0; i < newlyGivenUp; ++i) gaveUp();
        lock.lock();
      }
      if (!waiting) break;
      m_changed.wait_for(lock, std::chrono::milliseconds(200));
    }
    std::vector<EngineOutcome> outcomes;
    for (State& e : m_engines) outcomes.push_back(std::move(e.outcome));
    // A task given up that comes back later finds its engine finished.
    return outcomes;
  }

 private:
  struct State {
    std::string label;
    const char* what = "";
    int page = 0;
    bool inCall = false;
    bool finished = false;
    bool searched = false;
    std::chrono::steady_clock::time_point since;
    std::vector<ResultRecord> records;
    EngineOutcome outcome;
  };
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::vector<State> m_engines;
};

// One call of an engine's task into its module, seen by the watch.
class ModuleCall {
 public:
  ModuleCall(EngineWatch& watch, std::size_t engine, const char* what, int page) : m_watch(watch), m_engine(engine) {
    m_watch.Enter(engine, what, page);
  }
  ~ModuleCall() { m_watch.Leave(m_engine); }
  ModuleCall(const ModuleCall&) = delete;
  ModuleCall& operator=(const ModuleCall&) = delete;

 private:
  EngineWatch& m_watch;
  std::size_t m_engine;
};

// Waits for a slot of the handler's counting lock, trying again after the
// time the engine asks for, but never past the tool's own limit: "" when a
// slot is taken, else why not.
std::string LockEngine(ISEHandler& handler, const std::string& url, const std::string& engine, EngineWatch& watch,
                       std::size_t engineNumber) {
  const auto deadline = std::chrono::steady_clock::now() + kLockPatience;
  for (;;) {
    ULONG wait = 0;
    HRESULT hr;
    {
      ModuleCall call(watch, engineNumber, "taking its lock", 0);
      hr = handler.LockSeResource(url.c_str(), 1, wait, false);
    }
    if (hr == S_OK) return "";
    if (hr != S_FALSE) return "the engine " + engine + " cannot be locked (" + HResultText(hr) + ")";
    const auto now = std::chrono::steady_clock::now();
    const auto pause = std::chrono::milliseconds(wait > 0 ? wait : 10);
    if (now >= deadline || pause > deadline - now)
      return "the engine " + engine + " stayed busy for longer than " +
             std::to_string(std::chrono::duration_cast<std::chrono::seconds>(kLockPatience).count()) +
             " seconds; try again later";
    std::this_thread::sleep_for(pause);
  }
}

// The lock slot taken by LockEngine, given back on every way out.
class EngineSlot {
 public:
  EngineSlot(ISEHandler& handler, const std::string& url, EngineWatch& watch, std::size_t engine)
      : m_handler(handler), m_url(url), m_watch(watch), m_engine(engine) {}
  ~EngineSlot() {
    ModuleCall call(m_watch, m_engine, "giving its lock back", 0);
    m_handler.UnlockSeResource(m_url.c_str(), 1, false);
  }
  EngineSlot(const EngineSlot&) = delete;
  EngineSlot& operator=(const EngineSlot&) = delete;

 private:
  ISEHandler& m_handler;
  std::string m_url;
  EngineWatch& m_watch;
  std::size_t m_engine;
};

// The downloaded pages of one engine: files of its own in the search's
// private folder, which is removed with its content.
class DownloadFolder {
 public:
  DownloadFolder(const TempFolder& folder, std::size_t engine)
      : m_prefix(folder.path() + "/engine" + std::to_string(engine + 1) + "-page") {}

  std::string NewFile() { return m_prefix + std::to_string(++m_count) + ".html"; }

 private:
  std::string m_prefix;
  int m_count = 0;
};

// The progress of the engines on a terminal: one line per engine with the
// pages and records so far, redrawn in place (the engines search at the
// same time).
class Progress {
 public:
  Progress(bool on, std::size_t engines) : m_on(on), m_lines(engines) {}
  void Update(std::size_t engine, const std::string& name, int page, std::size_t records) {
    if (!m_on) return;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_lines[engine] = TerminalText(name) + ": page " + std::to_string(page) + ", " + std::to_string(records) +
                      (records == 1 ? " record" : " records");
    if (m_drawn > 0) std::fprintf(stderr, "\033[%zuA", m_drawn);
    m_drawn = 0;
    for (const std::string& line : m_lines) {
      if (line.empty() && m_drawn == 0) continue;
      std::fprintf(stderr, "\r%s\033[K\n", line.c_str());
      ++m_drawn;
    }
    std::fflush(stderr);
  }
  // No more drawing: the results are about to be printed while an engine
  // that was given up may still report.
  void Stop() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_on = false;
  }

 private:
  bool m_on;
  std::mutex m_mutex;
  std::vector<std::string> m_lines;
  std::size_t m_drawn = 0;  // lines on the screen, the cursor below them
};

// One engine's whole search, self-contained: a slot of its counting lock,
// its query, its pages downloaded into a private folder and parsed, in
// order, until there is no next page or `max` records are in. A failure
// ends this engine's search and is recorded with the page it happened on;
// the records read before it stay. A page that was read already (the same
// address or the same content) ends the search.
EngineOutcome SearchOneEngine(ISEHandler& handler, const std::vector<std::string>& wordTexts, std::size_t max,
                              const TempFolder& folder, std::size_t engineNumber, Progress& progress,
                              EngineWatch& watch) {
  EngineOutcome outcome;
  std::string engine;
  std::vector<vxstring> words;
  for (const std::string& word : wordTexts) words.emplace_back(word.c_str());
  vxstring url, query;
  HRESULT hr;
  {
    ModuleCall call(watch, engineNumber, "making its query", 0);
    vxstring name;
    handler.GetName(name);
    outcome.name = name.c_str();
    const char* guid = handler.GetEngineGuid();
    engine = "'" + outcome.name + "' (" + (guid ? guid : "") + ")";
    watch.Name(engineNumber, engine);
    ULONG perPage = 0;
    if (FAILED(handler.GetMaxResults(static_cast<ULONG>(max), perPage)) || perPage == 0)
      perPage = static_cast<ULONG>(max);
    hr = handler.FormulateQuery(words, static_cast<int>(perPage), url, query);
  }
  if (FAILED(hr) || url.empty()) {
    outcome.errors.push_back("the engine " + engine + " cannot make a query of these words (" + HResultText(hr) + ")");
    return outcome;
  }
  systemLog.LogInfo("search %s: %s", engine.c_str(), UrlForLog(url.c_str()).c_str());

  std::string locked = LockEngine(handler, url.c_str(), engine, watch, engineNumber);
  if (!locked.empty()) {
    outcome.errors.push_back(locked);
    return outcome;
  }
  EngineSlot slot(handler, url.c_str(), watch, engineNumber);

  std::unique_ptr<CSEResultsImpl, void (*)(CSEResultsImpl*)> results(new CSEResultsImpl(),
                                                                     [](CSEResultsImpl* r) { r->Release(); });
  results->SetQuery(words);
  results->SetQuery(query.c_str());
  DownloadFolder downloads(folder, engineNumber);
  std::set<std::string> visited;
  std::set<std::size_t> contents;
  std::string referrer;
  std::string pageUrl = url.c_str();
  auto fail = [&](int page, const std::string& why) {
    // A user name and password in the address are not shown.
    outcome.errors.push_back("the engine " + engine + ", page " + std::to_string(page) + " (" +
                             TerminalText(UrlForLog(pageUrl)) + "): " + why);
  };
  for (int page = 1; outcome.records.size() < max; ++page) {
    if (page > kMaxPages || !visited.insert(pageUrl).second) {
      fail(page, "this page was read already; the search of this engine stops there");
      break;
    }
    const std::string file = downloads.NewFile();
    {
      ModuleCall call(watch, engineNumber, "downloading the page", page);
      hr = handler.DownloadResultsFileToFile(pageUrl.c_str(), "", file.c_str(), 0, referrer.c_str());
    }
    if (FAILED(hr)) {
      fail(page, "could not be downloaded: " + DownloadFailureText(hr));
      break;
    }
    std::string text, error;
    if (!ReadTextFile(file, &text, &error)) {
      fail(page, "cannot be read: " + error);
      break;
    }
    std::string notHtml = NotHtmlReason(text);
    if (!notHtml.empty()) {
      fail(page, "is not an HTML page: " + notHtml);
      break;
    }
    if (!contents.insert(std::hash<std::string>()(text)).second) {
      fail(page, "this page was read already; the search of this engine stops there");
      break;
    }

    results->Initialize();
    {
      ModuleCall call(watch, engineNumber, "parsing the page", page);
      hr = handler.ParseResultsFile(pageUrl.c_str(), file.c_str(), *results);
    }
    if (FAILED(hr)) {
      fail(page, "could not be parsed (" + HResultText(hr) + ")");
      break;
    }
    outcome.searched = true;
    for (ResultRecord& record : ReadRecords(*results)) {
      if (outcome.records.size() >= max) break;
      record.engine = outcome.name;
      outcome.records.push_back(std::move(record));
    }
    watch.Publish(engineNumber, outcome.records, outcome.searched);
    progress.Update(engineNumber, outcome.name, page, outcome.records.size());

    bool more = false;
    results->CanGetNextPage(more);
    if (!more) break;
    vxstring next;
    results->GetNextPageURL(next);
    referrer = pageUrl;
    pageUrl = next.c_str();
  }
  return outcome;
}

// One engine's search as a task of the thread pool. Whatever happens in it
// ends up in the watch, named with the engine (`name`).
class EngineTask : public IPoolThread {
 public:
  EngineTask(ISEHandler& handler, const std::vector<std::string>& words, std::size_t max, const TempFolder& folder,
             std::size_t number, Progress& progress, EngineWatch& watch, const std::string& name)
      : m_handler(handler), m_words(words), m_max(max), m_folder(folder), m_number(number), m_progress(progress),
        m_watch(watch), m_name(name) {}

  LONG Run(ULONG, UINT, LONG) override {
    EngineOutcome outcome;
    try {
      outcome = SearchOneEngine(m_handler, m_words, m_max, m_folder, m_number, m_progress, m_watch);
    } catch (const std::exception& e) {
      outcome.name = m_name;
      outcome.errors.push_back("the engine '" + m_name + "' failed: " + e.what());
    } catch (...) {
      outcome.name = m_name;
      outcome.errors.push_back("the engine '" + m_name + "' failed");
    }
    m_watch.Finish(m_number, std::move(outcome));
    return -1;
  }

 private:
  ISEHandler& m_handler;
  const std::vector<std::string>& m_words;
  std::size_t m_max;
  const TempFolder& m_folder;
  std::size_t m_number;
  Progress& m_progress;
  EngineWatch& m_watch;
  std::string m_name;
};

void RunSearch(const Options& options) {
  bool anyWord = false;
  for (const std::string& word : options.words) anyWord |= word.find_first_not_of(" \t") != std::string::npos;
  if (!anyWord) throw ToolError("WORDS: give at least one word to search for", kExitBadInput);
  // The shut-down runs backwards through these scopes: the client's objects
  // (and so the modules), the entity table, then the store.
  SettingsSession session;
  CnProperties& store = session.properties();
  EnableLogsFromSettings(store);
  EntityTableScope entities;

  std::size_t max = options.max > 0 ? static_cast<std::size_t>(options.max) : 0;
  if (max == 0) {
    int setting = store.GetIntPropertyValue("search_max_results_per_search");
    max = setting > 0 ? static_cast<std::size_t>(setting) : 20;
  }
  OverlayProperties engineStore(store);
  const bool webPages = strncasecmp(options.pages.c_str(), "http://", 7) == 0 ||
                        strncasecmp(options.pages.c_str(), "https://", 8) == 0;
  if (webPages) {
    engineStore.Override("semain_pages", options.pages);
  } else if (!options.pages.empty()) {
    vx::platform::PathKind kind;
    vx::platform::Status status = vx::platform::GetPathKind(options.pages, &kind);
    if (!status)
      throw ToolError("the pages folder '" + options.pages + "' cannot be found: " + StatusReason(status),
                      kExitFailure);
    if (kind != vx::platform::PathKind::kDirectory) throw ToolError("'" + options.pages + "' is not a folder", kExitFailure);
    engineStore.Override("semain_pages", options.pages);
  }

  Client client;
  StartClient(store, engineStore, client, ModuleErrors::kStrict);

  // Search step 1: the resources of the chosen catalog, else of the saved
  // current one, else every enabled resource. A current catalog that cannot
  // be searched (it is gone, empty, or holds no engine that is loaded) is
  // named in a warning before every enabled engine is searched instead.
  auto handlersOf = [](const std::vector<SEResource*>& resources) {
    std::vector<ISEHandler*> found;
    for (SEResource* resource : resources) {
      ISEHandler* handler = HandlerOf(*resource);
      if (!handler) continue;
      bool seen = false;
      for (ISEHandler* h : found) seen |= h == handler;
      if (!seen) found.push_back(handler);
    }
    return found;
  };
  std::vector<SEResource*> chosen;
  if (!options.catalog.empty()) {
    SEResourceCatalog* catalog = FindCatalog(client, options.catalog);
    std::string known;
    for (SEResourceCatalog* c : client.catalogs)
      if (c) known += (known.empty() ? "" : ", ") + std::string(c->GetName());
    if (!catalog)
      throw ToolError("there is no catalog named '" + options.catalog + "' (" +
                          (known.empty() ? "the settings hold none" : "catalogs: " + known) + ")",
                      kExitFailure);
    chosen.assign(catalog->begin(), catalog->end());
  } else {
    std::string unusable;
    if (client.current) {
      chosen.assign(client.current->begin(), client.current->end());
      if (handlersOf(chosen).empty()) {
        // Entries of engines that no loaded module makes are not in the
        // catalog as loaded, only in its section of the settings.
        std::vector<std::pair<vxstring, vxstring>> entries;
        store.GetPropertyValueArray(
            (std::string(kCatalogSection) + " " + client.current->GetName()).c_str(), entries);
        bool listed = !chosen.empty();
        for (const auto& entry : entries) listed |= strncasecmp(entry.first.c_str(), "item", 4) == 0;
        unusable = "the current catalog '" + TerminalText(client.current->GetName()) + "' holds no engine" +
                   (listed ? " that is loaded" : "");
      }
    } else {
      const std::string name = store.GetStrPropertyValue(kCurrentCatalogSetting).c_str();
      if (!name.empty()) unusable = "the current catalog '" + TerminalText(name) + "' does not exist";
    }
    if (!unusable.empty()) {
      std::fprintf(stderr, "vxbase: %s; searching every enabled engine instead ('vxbase catalogs' lists the catalogs)\n",
                   unusable.c_str());
      chosen.clear();
    }
    if (chosen.empty())
      for (SEResource* resource : client.all)
        if (resource->IsEnabled()) chosen.push_back(resource);
  }

  std::vector<ISEHandler*> handlers = handlersOf(chosen);
  if (handlers.empty())
    throw ToolError(options.catalog.empty()
                        ? "no engine to search: no engine module's engine is enabled in the settings (section engines)"
                        : "the catalog '" + options.catalog + "' holds no engine that is loaded",
                    kExitFailure);

  // The engines search at the same time, each as a task of a thread pool of
  // at most "search_numberParallelDownloads" threads; the records are
  // printed in the order of the engines, whatever order they finish in.
  // An engine that does not come back from a call into its module is given
  // up (see kCallGrace); its thread is left running, and the process ends
  // without shutting down the pool, the modules or the store under it.
  Progress progress(options.progress, handlers.size());
  EngineWatch watch(handlers.size());
  TempFolder folder("the result pages");
  std::vector<std::unique_ptr<EngineTask>> tasks;
  for (std::size_t i = 0; i < handlers.size(); ++i) {
    vxstring name;
    handlers[i]->GetName(name);
    tasks.push_back(std::make_unique<EngineTask>(*handlers[i], options.words, max, folder, i, progress, watch,
                                                 name.c_str()));
    watch.Name(i, "'" + std::string(name.c_str()) + "'");
  }
  int parallel = store.GetIntPropertyValue("search_numberParallelDownloads");
  if (parallel <= 0) parallel = kDefaultParallelSearches;
  long downloadSeconds = store.GetIntPropertyValue("search_MaxDownloadTime");
  downloadSeconds = downloadSeconds > 0 ? std::min(downloadSeconds, kUpperDownloadSeconds) : kDefaultDownloadSeconds;
  const std::chrono::seconds callLimit = std::chrono::seconds(downloadSeconds) + kCallGrace;
  std::unique_ptr<PriorityThreadPool> pool(new PriorityThreadPool());
  if (!pool->Initialize()) throw ToolError("the search's threads cannot be started", kExitFailure);
  ULONG threads = static_cast<ULONG>(std::min<std::size_t>(static_cast<std::size_t>(parallel), handlers.size()));
  pool->SetMaxThreadCount(threads);
  for (std::size_t i = 0; i < tasks.size(); ++i) {
    if (!pool->AddTask(tasks[i].get(), 0, 0, 0, 0)) {
      vxstring name;
      handlers[i]->GetName(name);
      EngineOutcome failed;
      failed.errors.push_back("the engine '" + std::string(name.c_str()) + "' could not be started");
      watch.Finish(i, std::move(failed));
    }
  }
  // A thread held by an engine given up is replaced, so that engines still
  // queued get one.
  bool givenUp = false;
  std::vector<EngineOutcome> outcomes = watch.Wait(callLimit, [&] { pool->SetMaxThreadCount(++threads); }, &givenUp);
  if (givenUp) {
    progress.Stop();
    pool.release();  // never shut down: a thread of it does not come back
  } else {
    pool->Wait();
    pool->Uninitialize();
  }
  std::vector<ResultRecord> records;
  std::vector<std::string> errors;
  bool searched = false;
  for (EngineOutcome& outcome : outcomes) {
    searched |= outcome.searched;
    for (ResultRecord& record : outcome.records)
      if (records.size() < max) records.push_back(std::move(record));
    for (std::string& error : outcome.errors) errors.push_back(std::move(error));
  }
  for (const std::string& error : errors) std::fprintf(stderr, "vxbase: %s\n", error.c_str());
  if (!searched) {
    if (givenUp) {
      if (errors.size() != 1) std::fprintf(stderr, "vxbase: no engine could be searched\n");
      ExitLeavingThreads(kExitFailure);
    }
    throw ToolError(errors.size() == 1 ? "" : "no engine could be searched", kExitFailure);
  }
  if (options.json)
    PrintRecordJson(records);
  else if (records.empty())
    std::fprintf(stderr, "no records\n");
  else
    PrintRecordTable(records);
  if (givenUp) ExitLeavingThreads(kExitOk);
}

}  // namespace

void RegisterSearchCommand(CLI::App& app) {
  CLI::App* search = app.add_subcommand(
      "search",
      "Search for WORDS with the engines of the settings (engine modules of section [engineDLLs])\n"
      "and print the records found: a table of title and URL, or JSON with --json. An engine that\n"
      "does not come back from one call (a page's download, ...) within the setting\n"
      "search_MaxDownloadTime (seconds, default 30) plus 5 seconds is given up and named.");
  auto options = std::make_shared<Options>();
  search->add_option("WORDS", options->words, "The words to search for")->required();
  search->add_option("--catalog", options->catalog,
                     "Search the engines of this catalog (default: the current catalog, else every enabled engine)");
  search->add_option("--pages", options->pages,
                     "Folder of result pages for the sample engine: a local folder of saved pages (default: its\n"
                     "own, beside the module), or an http:// or https:// address of a folder on a web server");
  search->add_option("-n,--limit,--max", options->max,
                     "At most N records (default: setting search_max_results_per_search)")
      ->check(CLI::Validator(
          [](std::string& text) {
            return std::atoi(text.c_str()) >= 1 ? std::string() : std::string("N must be 1 or more");
          },
          "N>=1"));
  search->add_flag("--json", options->json, "Print a JSON array of records (url, title, engine, ...)");
  search->add_flag("-q,--quiet", options->quiet, "No progress line on the terminal");
  search->callback([options] {
    const char* noColor = std::getenv("NO_COLOR");
    options->progress = !options->quiet && StderrIsTerminal() && !(noColor && *noColor);
    RunSearch(*options);
  });
}

}  // namespace vxtool
