// A small search engine in a module of its own: its handler derives from
// the library's base, formulates queries itself and parses result pages with
// the base's default parser, noting the page's address as the results' host.
#include <new>

#include "searchengine/engine_module.h"
#include "searchengine/se_results.h"

namespace {

const char kEngineGuid[] = "testengine0123456789abcdef";

class TestEngineHandler : public CSEHandlerImpl {
 public:
  TestEngineHandler() { SetName("Test Engine"); }

  const char* GetEngineGuid() override { return kEngineGuid; }

  // The words joined with '+', in a query URL that asks for `max` results.
  HRESULT FormulateQuery(std::vector<vxstring> words, int max, vxstring& url, vxstring& query) override {
    query.clear();
    for (const vxstring& word : words) {
      if (!query.empty()) query += '+';
      query += word;
    }
    url.Format("https://search.example.org/find?q=%s&max=%d", query.c_str(), max);
    return S_OK;
  }

  HRESULT ParseResultsFile(const char* url, const char* path, ISEResults& results) override {
    HRESULT hr = CSEHandlerImpl::ParseResultsFile(url, path, results);
    results.SetHostUrl(url);
    return hr;
  }
};

}  // namespace

VX_ENGINE_MODULE_ENTRY ISEHandler* CreateSEHandler(unsigned int index) {
  return index == 0 ? new (std::nothrow) TestEngineHandler() : nullptr;
}
