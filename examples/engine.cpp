// A complete search-engine module: a handler, its own user interface and its
// own resource. Build it as a shared library and name it in the settings:
//
//   g++ -shared -fPIC -Wl,--no-undefined examples/engine.cpp \
//       $(pkg-config --cflags --libs vxbase) -o example.so
//   vxbase settings set engineDLLs_example $PWD/example.so
//   vxbase settings set engines_engine9 el3fk1ta1t6ndl5op6e8lbng5s
//   vxbase search heart attack
//
// Every virtual operation a class declares must be defined: -Wl,--no-undefined
// makes a missing one an error at build time instead of at load time.
//
// The engine answers every query with a page of its own making (one link per
// word), so it needs no network; a real engine downloads its service's page.
#include <vxbase.h>

#include <cstdio>
#include <new>
#include <vector>

namespace {

const char kGuid[] = "el3fk1ta1t6ndl5op6e8lbng5s";  // from `vxbase guid new`
const char kName[] = "Example engine";

// The engine's resource: what catalogs list and the user switches on and off.
class ExampleResource : public SEResource {
 public:
  ExampleResource(ISEUserInterface* ui) : SEResource(SEResourceID(kGuid, -1), ui, kName) {}
};

// The user interface: adds the engine's resource to the client's set,
// enabled when section [engines] lists the engine's GUID text.
class ExampleUserInterface : public SEUserInterfaceImpl {
 public:
  explicit ExampleUserInterface(ISEHandler* handler) : SEUserInterfaceImpl(handler) {}

  HRESULT LoadResource(CnProperties* store, SEResourceSet& all) override {
    if (!store) return E_INVALIDARG;
    ExampleResource* resource = new (std::nothrow) ExampleResource(this);
    if (!resource) return E_OUTOFMEMORY;
    std::vector<vxstring> enabled;
    store->GetPropertyValueArray("engines", enabled);
    for (const vxstring& guid : enabled) resource->Enable(resource->IsEnabled() || guid == kGuid);
    if (!all.add(resource)) resource->Release();  // the set keeps its own
    return S_OK;
  }
};

class ExampleHandler : public CSEHandlerImpl {
 public:
  ExampleHandler() { SetName(kName); }
  ~ExampleHandler() override { delete m_ui; }

  const char* GetEngineGuid() override { return kGuid; }

  HRESULT GetUIInterface(ISEUserInterface** ui) const override {
    if (!ui) return E_INVALIDARG;
    if (!m_ui) m_ui = new (std::nothrow) ExampleUserInterface(const_cast<ExampleHandler*>(this));
    *ui = m_ui;
    return m_ui ? S_OK : E_OUTOFMEMORY;
  }

  HRESULT FormulateQuery(std::vector<vxstring> words, int max, vxstring& url, vxstring& query) override {
    query.clear();
    m_words.clear();
    for (const vxstring& word : words) {
      vxstring escaped;
      EncodeSearch(word, escaped);  // safe in a URL and in HTML
      m_words.push_back(escaped);
      if (!query.empty()) query += ' ';
      query += word;
    }
    if (query.empty()) return E_INVALIDARG;
    vxstring escaped;
    EncodeSearch(query, escaped);
    url = vxstring("https://search.example.org/?q=") + escaped;
    return S_OK;
  }

  // Writes the result page for `url` to `path`: here one link per word.
  HRESULT DownloadResultsFileToFile(const char* url, const char* postData, const char* path, unsigned int flags,
                                    const char* referrer) override {
    std::FILE* page = std::fopen(path, "wb");
    if (!page) return E_FAIL;
    std::fprintf(page, "<html><body>\n");
    for (const vxstring& word : m_words)
      std::fprintf(page, "<a href=\"https://search.example.org/doc/%s\">About %s</a>\n", word.c_str(), word.c_str());
    std::fprintf(page, "</body></html>\n");
    return std::fclose(page) == 0 ? S_OK : E_FAIL;
  }

 private:
  mutable ExampleUserInterface* m_ui = nullptr;
  std::vector<vxstring> m_words;  // the words of the last query, escaped
};

}  // namespace

VX_ENGINE_MODULE_ENTRY ISEHandler* CreateSEHandler(unsigned int index) {
  return index == 0 ? new (std::nothrow) ExampleHandler() : nullptr;
}
