// An engine module that misbehaves on purpose, for the tool's tests. The
// environment variable VX_TOOL_TEST_ENGINE picks the fault:
//   twice  the entry point hands out the same handler for 0 and 1
//   busy   the counting lock always refuses and asks for 0xFFFFFFFF ms
//   slow   the download takes 30 seconds
//   crash  the download writes a page, then the process aborts
//   fail   every download fails
// Otherwise it answers like the sample engine's first page: one link.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>

#include "searchengine/engine_module.h"

namespace {

const char kGuid[] = "mis71hru4qtkf6lm4b8u18ogas";

bool Mode(const char* name) {
  const char* mode = std::getenv("VX_TOOL_TEST_ENGINE");
  return mode && std::strcmp(mode, name) == 0;
}

class ToolTestHandler : public CSEHandlerImpl {
 public:
  ToolTestHandler() { SetName("Tool test engine"); }
  const char* GetEngineGuid() override { return kGuid; }
  HRESULT FormulateQuery(std::vector<vxstring> words, int max, vxstring& url, vxstring& query) override {
    url = "https://test.invalid/?q=1";
    query = "q";
    return S_OK;
  }
  HRESULT DownloadResultsFileToFile(const char* url, const char* post, const char* path, unsigned int flags,
                                    const char* referrer) override {
    if (Mode("fail")) return E_FAIL;
    std::FILE* f = std::fopen(path, "wb");
    if (!f) return E_FAIL;
    std::fputs("<html><a href=\"https://test.invalid/1\">Test record</a></html>", f);
    std::fclose(f);
    if (Mode("crash")) std::abort();
    if (Mode("slow")) std::this_thread::sleep_for(std::chrono::seconds(30));
    return S_OK;
  }
  HRESULT LockSeResource(const char* url, ULONG count, ULONG& wait, bool exclusive) override {
    if (Mode("busy")) return wait = 0xFFFFFFFFu, S_FALSE;
    return CSEHandlerImpl::LockSeResource(url, count, wait, exclusive);
  }
};

ToolTestHandler* g_shared = nullptr;

}  // namespace

VX_ENGINE_MODULE_ENTRY ISEHandler* CreateSEHandler(unsigned int index) {
  if (Mode("twice") && index < 2) {
    if (index == 0) g_shared = new (std::nothrow) ToolTestHandler();
    return g_shared;
  }
  return index == 0 ? new (std::nothrow) ToolTestHandler() : nullptr;
}
