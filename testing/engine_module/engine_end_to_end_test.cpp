// One search, end to end, through an engine in a separately built module:
// the module is loaded as the client loads engine modules, its user
// interface adds its resource to the set of all resources, a catalog holding
// it goes through the real settings file, and a saved result page is parsed
// while the engine's lock is held. Everything crosses the module boundary:
// virtual operations, vxstring, containers and Release.
#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif
#include <stdlib.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "html/html_parse.h"
#include "searchengine/engine_module.h"
#include "searchengine/se_resource_catalog.h"
#include "searchengine/se_results.h"
#include "searchengine/se_user_interface.h"
#include "settings/properties.h"
#include "testing/test_support.h"

namespace {

// The platform layer is not exported from the library: the module is loaded
// with the system's own calls.
#ifdef _WIN32
void* dlopen(const char* path, int) { return LoadLibraryA(path); }
void* dlsym(void* module, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), name));
}
int dlclose(void* module) { return FreeLibrary(static_cast<HMODULE>(module)) ? 0 : -1; }
std::string dlerror() { return "error " + std::to_string(GetLastError()); }
constexpr int RTLD_NOW = 0, RTLD_LOCAL = 0;

// The settings file in the user's local application-data folder, which
// Windows does not let a process move. Only under Wine (the build's own
// prefix) may the test start it afresh.
std::string SettingsFile() {
  const char* local = std::getenv("LOCALAPPDATA");
  return local ? std::string(local) + "\\Pelvo\\Pelvo.ini" : std::string();
}
bool UnderWine() {
  HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}
#endif

const char kEngineGuid[] = "testengine0123456789abcdef";

// The per-user data folder, and so the settings file, live in a fresh
// folder for this process.
vxtest::TempDir* g_home = nullptr;

SEResource* FindEngineResource(const SEResourceSet& all) {
  auto it = all.find_by_id(all.begin(), SEResourceID(kEngineGuid, -1));
  return it == all.end() ? nullptr : *it;
}

TEST(EngineModuleEndToEnd, OneSearchStepByStep) {
  // Start of the client: the settings store, the shared entity table and
  // the engine module.
#ifdef _WIN32
  if (!UnderWine()) GTEST_SKIP() << "would use the user's own settings file";
  ASSERT_FALSE(SettingsFile().empty());
  DeleteFileA(SettingsFile().c_str());
#endif
  CnBBTransient* holder = GetBBTransient();
  ASSERT_TRUE(holder->InitializeObject());
  CnProperties* store = holder->GetProperties();
  ASSERT_NE(store, nullptr);
  CHtmlParse::InitGlobalHackTable();

  const char* modulePath = std::getenv("VX_TEST_ENGINE_MODULE");
  ASSERT_NE(modulePath, nullptr) << "run through ctest, which names the module";
  void* module = dlopen(modulePath, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module, nullptr) << dlerror();
  auto create = reinterpret_cast<VXCreateSEHandlerFunc>(dlsym(module, VX_ENGINE_FACTORY_NAME));
  ASSERT_NE(create, nullptr) << dlerror();
  ISEHandler* handler = create(0);
  ASSERT_NE(handler, nullptr);
  EXPECT_EQ(create(1), nullptr) << "the module has one engine";
  EXPECT_STREQ(handler->GetEngineGuid(), kEngineGuid);

  // The engine's user interface adds its resource, disabled while the
  // settings do not list the engine; enabling and saving lists it, so that
  // the next start finds it enabled.
  ISEUserInterface* ui = nullptr;
  ASSERT_EQ(handler->GetUIInterface(&ui), S_OK);
  SEResourceSet all;
  ASSERT_EQ(ui->LoadResource(store, all), S_OK);
  SEResource* resource = FindEngineResource(all);
  ASSERT_NE(resource, nullptr);
  EXPECT_FALSE(resource->IsEnabled());
  EXPECT_STREQ(resource->GetDisplayName(), "Test Engine");
  resource->Enable(true);
  ASSERT_EQ(ui->SaveResources(store, all), S_OK);
  all.remove(resource);
  resource->Release();
  ASSERT_EQ(ui->LoadResource(store, all), S_OK);
  resource = FindEngineResource(all);
  ASSERT_NE(resource, nullptr);
  EXPECT_TRUE(resource->IsEnabled());

  // A catalog holding the resource, saved to the settings file and loaded
  // back against the set of all resources.
  {
    SEResourceCatalog pubmed("PubMed");
    pubmed.add(resource);
    pubmed.storeProp(SEResourceProperty("Timeout", 30));
    SEResourceCatalogSet catalogs;
    catalogs.add(&pubmed);
    ASSERT_EQ(catalogs.Save(store, &pubmed), S_OK);
  }
#ifdef _WIN32
  const std::string settingsText = vxtest::ReadFile(SettingsFile());
#else
  const std::string settingsText = vxtest::ReadFile(g_home->File("data/Pelvo/Pelvo.ini"));
#endif
  ASSERT_FALSE(settingsText.empty()) << "the store did not use the per-user settings file (is there a "
                                        "Pelvo.ini beside the library?)";
  EXPECT_NE(settingsText.find("[SearchEngineCatalogDef PubMed]"), std::string::npos) << settingsText;
  EXPECT_NE(settingsText.find("item0=testengine0123456789abcdef,-1"), std::string::npos) << settingsText;
  EXPECT_NE(settingsText.find("propTimeout=i,30"), std::string::npos) << settingsText;
  EXPECT_NE(settingsText.find("=testengine0123456789abcdef\r\n"), std::string::npos) << "the engines list";

  SEResourceCatalogSet catalogs;
  SEResourceCatalog* current = nullptr;
  ASSERT_EQ(catalogs.Load(store, current, all), S_OK);
  ASSERT_NE(current, nullptr);
  EXPECT_STREQ(current->GetName(), "PubMed");
  ASSERT_EQ(current->size(), 1u);
  EXPECT_EQ(*current->begin(), resource);
  ASSERT_NE(current->findProp("Timeout"), current->propEnd());
  EXPECT_EQ(current->findProp("Timeout")->ToInt(), 30);

  // One search: from the catalog's resource to its handler, the lock taken,
  // the query formulated by the module, a saved page parsed, the records
  // read by index, the lock given back.
  ISEHandler* searchHandler = nullptr;
  ASSERT_EQ((*current->begin())->GetHandlerUI()->GetHandler(&searchHandler), S_OK);
  ASSERT_EQ(searchHandler, handler);
  ULONG wait = 0;
  ASSERT_EQ(searchHandler->LockSeResource(nullptr, 0, wait, false), S_OK);

  vxstring url, query;
  ASSERT_EQ(searchHandler->FormulateQuery({"heart", "attack"}, 20, url, query), S_OK);
  EXPECT_EQ(query, "heart+attack");
  EXPECT_EQ(url, "https://search.example.org/find?q=heart+attack&max=20");

  const std::string page = g_home->File("page1.html");
  vxtest::WriteFile(page,
                    "<html><head><title>Results</title></head><body>\n"
                    "<a href=\"https://example.org/doc?id=1&amp;v=2\">Heart &amp; <b>attack</b></a>\n"
                    "<a href=\"/help\">Help</a>\n"
                    "<a name=\"top\">anchor</a>\n"
                    "<A HREF=abstract2.html>Second result</A>\n"
                    "</body></html>\n");
  auto* results = new CSEResultsImpl();
  ASSERT_EQ(searchHandler->ParseResultsFile(url.c_str(), page.c_str(), *results), S_OK);

  unsigned int count = 0;
  ASSERT_EQ(results->GetURLCount(count), S_OK);
  ASSERT_EQ(count, 2u);
  struct Expected {
    const char* url;
    const char* title;
  } expected[] = {
      {"https://example.org/doc?id=1&v=2", "Heart & attack"},
      {"abstract2.html", "Second result"},
  };
  for (unsigned int i = 0; i < count; ++i) {
    SCOPED_TRACE(i);
    vxstring recordUrl, title;
    EXPECT_EQ(results->GetURL(i, recordUrl), S_OK);
    EXPECT_EQ(results->GetTitle(i, title), S_OK);
    EXPECT_EQ(recordUrl, expected[i].url);
    EXPECT_EQ(title, expected[i].title);
    SEExtendedData* extended = nullptr;
    ASSERT_EQ(results->GetExtendedDataByIndex(i, &extended), S_OK);
    std::unique_ptr<SEExtendedData> owned(extended);
    EXPECT_TRUE(owned->empty());
  }
  vxstring host;
  results->GetHostUrl(host);
  EXPECT_EQ(host, url) << "set by the module's own parser";
  bool more = true;
  results->CanGetNextPage(more);
  EXPECT_FALSE(more);
  EXPECT_EQ(searchHandler->UnlockSeResource(nullptr, 0, false), S_OK);

  // Shut-down: results, catalogs and resources before the handler, the
  // handler before its module, then the store.
  results->Release();
  for (SEResourceCatalog* catalog : catalogs) delete catalog;
  catalogs.clear();
  for (SEResource* r : all) r->Release();
  all.clear();
  handler->Release();
  EXPECT_EQ(dlclose(module), 0);
  CHtmlParse::ReleaseGlobalHackTable();
  holder->Release();
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  // Before the store is built: its per-user folder is found from these.
  vxtest::TempDir home;
  g_home = &home;
#ifdef _WIN32
  // Windows finds the per-user folder through the shell, not the
  // environment: the store lives in the user's application-data folder
  // (under Wine, the build's own prefix).
#else
  ::setenv("HOME", home.path().c_str(), 1);
  ::setenv("XDG_DATA_HOME", home.File("data").c_str(), 1);
#endif
  return RUN_ALL_TESTS();
}
