// vxbase engines: the engine modules the settings name and the engines they
// make, enabled or not, with their GUID texts and module paths.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <vxbase.h>

#include "tools/tool_client.h"
#include "tools/tool_commands.h"
#include "tools/tool_support.h"

namespace vxtool {
namespace {

// One line of the engine table. It describes either one resource or a handler that made no
// resource; such a placeholder has index -1, enabled false and resource false. `module` is the
// module's key, `path` its file.
struct EngineRow {
  std::string name, guid, module, path;
  int index = -1;  // the resource's index
  bool enabled = false;
  bool resource = true;  // false for an engine that adds no resource
};

// Pads by display width of the terminal-safe text, not by bytes, so multi-byte characters still
// line up. Text wider than `columns` gets no padding and is not cut. Example: "ENGINE" to 10
// columns gets 4 spaces.
std::string Padded(const std::string& text, std::size_t columns) {
  std::string out = TerminalText(text);
  std::size_t width = DisplayWidth(out);
  return out + std::string(width < columns ? columns - width : 0, ' ');
}

// Opens the settings read-only and starts the client with ModuleErrors::kListAll. Each module is
// then read with its problem text, which is empty for a loaded one.
void RunEngines(bool json) {
  SettingsSession session(SettingsSession::kReadOnly);
  CnProperties& store = session.properties();
  EntityTableScope entities;
  Client client;
  StartClient(store, store, client, ModuleErrors::kListAll);

  std::vector<EngineRow> rows;
  // For every handler of every module, one row per resource whose HandlerOf is that handler. A
  // handler with none gets a single placeholder row with its own name and GUID, or an empty GUID
  // when it gives none.
  for (const EngineModule& module : client.modules) {
    for (ISEHandler* handler : module.handlers) {
      vxstring name;
      handler->GetName(name);
      const char* guid = handler->GetEngineGuid();
      bool any = false;
      for (const SEResource* resource : client.all) {
        if (HandlerOf(*resource) != handler) continue;
        any = true;
        // The fields in order are name, guid, module, path, index and enabled; `resource` keeps
        // its default of true.
        rows.push_back({resource->GetDisplayName(), resource->GetID().GetGuid(), module.key, module.path,
                        resource->GetID().GetIndex(), resource->IsEnabled()});
      }
      if (!any) rows.push_back({name.c_str(), guid ? guid : "", module.key, module.path, -1, false, false});
    }
  }

  // The modules come first, then the engines. "loaded" is true exactly when the problem text is
  // empty, and "problem" is only printed then. A placeholder row's index is null, and "module"
  // holds the module's path, not its key. Every element but the first is preceded by a comma.
  if (json) {
    std::printf("{\"modules\": [");
    for (std::size_t i = 0; i < client.modules.size(); ++i) {
      const EngineModule& m = client.modules[i];
      std::printf("%s\n  {\"setting\": %s, \"path\": %s, \"loaded\": %s, \"engines\": %zu", i ? "," : "",
                  JsonString(m.setting).c_str(), JsonString(m.path).c_str(), m.problem.empty() ? "true" : "false",
                  m.handlers.size());
      if (!m.problem.empty()) std::printf(", \"problem\": %s", JsonString(m.problem).c_str());
      std::printf("}");
    }
    std::printf("\n], \"engines\": [");
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const EngineRow& r = rows[i];
      std::printf("%s\n  {\"name\": %s, \"guid\": %s, \"index\": %s, \"enabled\": %s, \"module\": %s}",
                  i ? "," : "", JsonString(r.name).c_str(), JsonString(r.guid).c_str(),
                  r.resource ? std::to_string(r.index).c_str() : "null", r.enabled ? "true" : "false",
                  JsonString(r.path).c_str());
    }
    std::printf("\n]}\n");
    return;
  }

  // The column is at least 7 wide so the "MODULE" header fits, and grows to the widest setting
  // name.
  std::size_t settingWidth = 7;
  for (const EngineModule& m : client.modules) settingWidth = std::max(settingWidth, DisplayWidth(TerminalText(m.setting)));
  std::printf("%s  %s  %s\n", Padded("MODULE", settingWidth).c_str(), Padded("STATUS", 22).c_str(), "PATH");
  for (const EngineModule& m : client.modules) {
    // A problem text containing "skipped" shows as "skipped (not shipped)"; any other problem
    // shows as "not loaded".
    std::string status = m.problem.empty()
                             ? "loaded, " + std::to_string(m.handlers.size()) + (m.handlers.size() == 1 ? " engine" : " engines")
                             : m.problem.find("skipped") != std::string::npos ? "skipped (not shipped)" : "not loaded";
    std::printf("%s  %s  %s\n", Padded(m.setting, settingWidth).c_str(), Padded(status, 22).c_str(),
                TerminalText(m.path).c_str());
  }
  // Only problems that are not skips reach standard error, after the table.
  for (const EngineModule& m : client.modules)
    if (!m.problem.empty() && m.problem.find("skipped") == std::string::npos)
      std::fprintf(stderr, "vxbase: %s\n", m.problem.c_str());

  // At least 6 columns, the width of "ENGINE". The MODULE column shows the key with the prefix
  // "engineDLLs_".
  std::size_t nameWidth = 6;
  for (const EngineRow& r : rows) nameWidth = std::max(nameWidth, DisplayWidth(TerminalText(r.name)));
  std::printf("\n%s  %s  %s  %s  %s\n", Padded("ENGINE", nameWidth).c_str(), Padded("GUID", 26).c_str(), "INDEX",
              "ENABLED", "MODULE");
  for (const EngineRow& r : rows) {
    std::string index = r.resource ? std::to_string(r.index) : "-";
    std::printf("%s  %s  %s  %s  %s\n", Padded(r.name, nameWidth).c_str(), Padded(r.guid, 26).c_str(),
                Padded(index, 5).c_str(), Padded(r.enabled ? "yes" : "no", 7).c_str(),
                TerminalText("engineDLLs_" + r.module).c_str());
  }
}

}  // namespace

void RegisterEnginesCommand(CLI::App& app) {
  CLI::App* engines = app.add_subcommand(
      "engines",
      "List the engine modules of the settings (section [engineDLLs]) and their engines: name, GUID text,\n"
      "resource index, whether the settings enable it (section [engines]) and its module");
  auto json = std::make_shared<bool>(false);
  engines->add_flag("--json", *json, "Print JSON: {\"modules\": [...], \"engines\": [...]}");
  engines->callback([json] { RunEngines(*json); });
}

}  // namespace vxtool
