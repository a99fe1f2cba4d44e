// vxbase links FILE: the links of a saved page as the library's default
// result-page parser records them.
#include <memory>
#include <string>

#include <vxbase.h>

#include "tools/tool_commands.h"
#include "tools/tool_support.h"

namespace vxtool {
namespace {

// The handler base with nothing of its own: its ParseResultsFile is the
// default parser.
class DefaultParserHandler : public CSEHandlerImpl {
 public:
  const char* GetEngineGuid() override { return ""; }
};

}  // namespace

void RegisterLinksCommand(CLI::App& app) {
  CLI::App* links = app.add_subcommand(
      "links", "Print the links of a saved HTML page as the default result parser records them");
  auto file = std::make_shared<std::string>();
  auto json = std::make_shared<bool>(false);
  links->add_option("FILE", *file, "A saved HTML page (it is read, never changed)")->required();
  links->add_flag("--json", *json, "Print a JSON array of records (url, title, ...)");
  links->callback([file, json] {
    PageCopy page(*file);
    EntityTableScope entities;
    std::unique_ptr<CSEResultsImpl> results(new CSEResultsImpl());
    auto* handler = new DefaultParserHandler();
    HRESULT hr = handler->ParseResultsFile(nullptr, page.path().c_str(), *results);
    handler->Release();
    if (FAILED(hr)) throw ToolError("the page '" + *file + "' could not be parsed", kExitFailure);
    std::vector<ResultRecord> records = ReadRecords(*results);
    if (*json)
      PrintRecordJson(records);
    else
      PrintRecordTable(records);
  });
}

}  // namespace vxtool
