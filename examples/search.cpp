// Search-engine framework: an engine handler derived from the library's
// base, its default result parser filling a results container, the records
// read by index, and the engine's counting lock. A real engine lives in a
// module of its own (see searchengine/engine_module.h and the sample engine
// tools/semain/semain.cpp).
#include <vxbase.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

class ExampleHandler : public CSEHandlerImpl {
 public:
  ExampleHandler() { SetName("Example engine"); }
  const char* GetEngineGuid() override { return "example0123456789abcdefghi"; }
};

}  // namespace

int main(int argc, char** argv) {
  const std::string page = std::string(argc > 1 ? argv[1] : "/tmp") + "/example-results.html";
  std::ofstream(page) << "<a href=\"https://example.org/1\">Early reperfusion</a>\n"
                         "<a href=\"/help\">Help (a link to the site itself: no record)</a>\n"
                         "<a href=\"https://example.org/2\">Troponin &amp; infarction</a>\n";

  CHtmlParse::InitGlobalHackTable();
  ISEHandler* handler = new ExampleHandler();
  ULONG wait = 0;
  if (handler->LockSeResource(nullptr, 1, wait, false) != S_OK) return 1;

  ISEResults* results = new CSEResultsImpl();
  handler->ParseResultsFile(nullptr, page.c_str(), *results);
  unsigned int count = 0;
  results->GetURLCount(count);
  for (unsigned int i = 0; i < count; ++i) {
    vxstring url, title;
    results->GetURL(i, url);
    results->GetTitle(i, title);
    std::printf("%u  %-28s %s\n", i + 1, title.c_str(), url.c_str());
  }

  handler->UnlockSeResource(nullptr, 1, false);
  results->Release();  // objects that cross module boundaries end with Release
  handler->Release();
  CHtmlParse::ReleaseGlobalHackTable();
  return count == 2 ? 0 : 1;
}
