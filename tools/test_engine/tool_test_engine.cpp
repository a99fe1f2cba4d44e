// An engine module that misbehaves on purpose, for the tool's tests. The
// environment variable VX_TOOL_TEST_ENGINE picks the fault:
//   twice  the entry point hands out the same handler for 0 and 1
//   busy   the counting lock always refuses and asks for 0xFFFFFFFF ms
//   slow   the download takes 30 seconds
//   crash  the download writes a page, then the process aborts
//   fail   every download fails
//   parallel  three engines whose downloads wait (up to 10 s) until all
//          three have started; the first then finishes last, the third
//          fails (access denied)
//   count  three engines whose records' titles say how many downloads ran
//          at once at most
//   hang   three engines; the second one's download never returns (it is
//          searched first: engines go in the order of their GUID texts)
//   hanglock, hangunlock  as hang, but the second engine's lock or unlock
//          call never returns (its page, read before the unlock, is empty)
// Otherwise it answers like the sample engine's first page: one link.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <thread>

#include "searchengine/engine_module.h"

namespace {

const char* const kGuids[] = {"mis71hru4qtkf6lm4b8u18ogas", "5tbcbeb76vl4j36vtaid1n0c2s", "5s951e0vbgq431d3161v2raa2k"};
constexpr unsigned kEngines = 3;
std::atomic<unsigned> g_arrived{0};
std::atomic<int> g_active{0};
std::atomic<int> g_mostActive{0};

bool Mode(const char* name) {
  const char* mode = std::getenv("VX_TOOL_TEST_ENGINE");
  return mode && std::strcmp(mode, name) == 0;
}

[[noreturn]] void HangForever() {
  for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

class ToolTestHandler : public CSEHandlerImpl {
 public:
  explicit ToolTestHandler(unsigned index = 0) : m_index(index) {
    SetName(index == 0 ? "Tool test engine" : ("Tool test engine " + std::to_string(index + 1)).c_str());
  }
  HRESULT UnlockSeResource(const char* url, ULONG count, bool exclusive) override {
    if (Mode("hangunlock") && m_index == 1) HangForever();
    return CSEHandlerImpl::UnlockSeResource(url, count, exclusive);
  }
  const char* GetEngineGuid() override { return kGuids[m_index]; }
  HRESULT FormulateQuery(std::vector<vxstring> words, int max, vxstring& url, vxstring& query) override {
    url = "https://test.invalid/?q=1";
    query = "q";
    return S_OK;
  }
  HRESULT DownloadResultsFileToFile(const char* url, const char* post, const char* path, unsigned int flags,
                                    const char* referrer) override {
    if (Mode("fail")) return E_FAIL;
    if (Mode("hang") && m_index == 1) HangForever();
    std::string title = "Test record";
    if (Mode("hangunlock") && m_index == 1) {
      std::FILE* f = std::fopen(path, "wb");
      if (!f) return E_FAIL;
      std::fputs("<html><p>no records</p></html>", f);
      std::fclose(f);
      return S_OK;
    }
    if (Mode("parallel")) {
      ++g_arrived;
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (g_arrived.load() < kEngines && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      if (g_arrived.load() < kEngines) return E_FAIL;
      if (m_index == 2) return static_cast<HRESULT>(0x80070005u);
      if (m_index == 0) std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    if (Mode("count")) {
      int now = ++g_active;
      for (int most = g_mostActive.load(); now > most && !g_mostActive.compare_exchange_weak(most, now);) {
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      --g_active;
      title += ", at most " + std::to_string(g_mostActive.load()) + " at once";
    }
    std::FILE* f = std::fopen(path, "wb");
    if (!f) return E_FAIL;
    std::fprintf(f, "<html><a href=\"https://test.invalid/%u\">%s</a></html>", m_index + 1, title.c_str());
    std::fclose(f);
    if (Mode("crash")) std::abort();
    if (Mode("slow")) std::this_thread::sleep_for(std::chrono::seconds(30));
    return S_OK;
  }
  HRESULT LockSeResource(const char* url, ULONG count, ULONG& wait, bool exclusive) override {
    if (Mode("busy")) return wait = 0xFFFFFFFFu, S_FALSE;
    if (Mode("hanglock") && m_index == 1) HangForever();
    return CSEHandlerImpl::LockSeResource(url, count, wait, exclusive);
  }

 private:
  unsigned m_index;
};

ToolTestHandler* g_shared = nullptr;

}  // namespace

VX_ENGINE_MODULE_ENTRY ISEHandler* CreateSEHandler(unsigned int index) {
  if (Mode("twice") && index < 2) {
    if (index == 0) g_shared = new (std::nothrow) ToolTestHandler();
    return g_shared;
  }
  unsigned engines =
      Mode("parallel") || Mode("count") || Mode("hang") || Mode("hanglock") || Mode("hangunlock") ? kEngines : 1;
  return index < engines ? new (std::nothrow) ToolTestHandler(index) : nullptr;
}
