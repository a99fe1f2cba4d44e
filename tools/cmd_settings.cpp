// vxbase settings get|set|list|restore-defaults|path: the settings store from
// the shell, in the manner of git config. Property names are the store's:
// section, underscore, key ("search_max" is key max of section [search]).
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <vxbase.h>

#include "settings/settings_schema_internal.h"
#include "tools/tool_commands.h"
#include "tools/tool_support.h"

namespace vxtool {
namespace {

// The store reads at most this many characters of a value.
constexpr std::size_t kMaxValueLength = 1023;

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// Names that the INI file could not hold as one key of one section.
void CheckName(const std::string& name) {
  std::size_t underscore = name.find('_');
  std::string section = underscore == std::string::npos ? "" : name.substr(0, underscore);
  std::string key = underscore == std::string::npos ? name : name.substr(underscore + 1);
  if (key.empty())
    throw ToolError("'" + name + "' is not a property name (section_key, with a key)", kExitBadInput);
  if (name.find_first_of("\r\n") != std::string::npos || key.find('=') != std::string::npos ||
      section.find_first_of("[]") != std::string::npos || key.front() == '[' ||
      key.front() == ';' || std::isspace(static_cast<unsigned char>(name.front())) ||
      std::isspace(static_cast<unsigned char>(name.back())))
    throw ToolError("'" + name + "' is not a property name the settings file can hold", kExitBadInput);
}

// A value that the settings file would not read back as written is refused
// before anything is written: its reader drops blanks at either end of a
// value and a pair of matching quotes around it.
void CheckValue(const std::string& value) {
  if (!value.empty() && (value.front() == ' ' || value.front() == '\t' || value.back() == ' ' || value.back() == '\t'))
    throw ToolError("the settings file drops blanks at either end of a value, so it would not read back as given",
                    kExitBadInput);
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
    throw ToolError(std::string("the settings file drops a pair of matching quotes (") + value.front() +
                        ") around a value, so it would not read back as given",
                    kExitBadInput);
  if (value.find_first_of("\r\n") != std::string::npos)
    throw ToolError("a value is one line: it cannot hold a line break", kExitBadInput);
  if (value.find('\0') != std::string::npos)
    throw ToolError("a value cannot hold a NUL character", kExitBadInput);
  if (value.size() > kMaxValueLength)
    throw ToolError("a value holds at most " + std::to_string(kMaxValueLength) + " characters",
                    kExitBadInput);
}

// A name that the store's start-up writes at every start: a value set under
// it would not last until the next start. The module paths, for instance,
// always name the modules beside the library that runs.
// The name as the store reads it: blanks around the section and the key
// do not count ("engineDLLs _main" is engineDLLs_main).
std::string StoredName(const std::string& name) {
  auto trim = [](std::string s) {
    const char* blanks = " \t";
    std::size_t first = s.find_first_not_of(blanks);
    if (first == std::string::npos) return std::string();
    return s.substr(first, s.find_last_not_of(blanks) - first + 1);
  };
  std::size_t underscore = name.find('_');
  if (underscore == std::string::npos) return trim(name);
  return trim(name.substr(0, underscore)) + "_" + trim(name.substr(underscore + 1));
}

void CheckNotRewritten(const std::string& given) {
  using namespace vx::detail;
  const std::string name = StoredName(given);
  for (std::size_t b = 0; b < kSchemaAllBlockCount; ++b) {
    const SchemaBlock& block = kSchemaAllBlocks[b];
    for (std::size_t i = 0; i < block.count; ++i) {
      const SchemaEntry& e = block.entries[i];
      if (e.mode == SchemaMode::kAlways && Lower(e.name) == Lower(name))
        throw ToolError("the library sets " + std::string(e.name) +
                            " at every start, so a value set now would not last" +
                            (e.source == SchemaSource::kEngineModule
                                 ? " (it names the module beside the library; add a module under another name, "
                                   "such as engineDLLs_mine)"
                                 : ""),
                        kExitBadInput);
    }
  }
}

// The section names of the settings file in file order, each once (the
// store compares them without regard to case).
std::vector<std::string> SectionsOf(const std::string& text) {
  std::vector<std::string> sections;
  std::set<std::string> seen;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    std::size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] != '[') continue;
    std::size_t close = line.find(']', first);
    if (close == std::string::npos) continue;
    std::string name = line.substr(first + 1, close - first - 1);
    if (seen.insert(Lower(name)).second) sections.push_back(name);
  }
  return sections;
}

// Prints the properties of `section` as name=value lines; false when the
// store has none.
bool PrintSection(const SettingsSession& session, const std::string& section) {
  std::vector<std::pair<vxstring, vxstring>> items;
  if (!session.properties().GetPropertyValueArray(vxstring(section.c_str()), items)) return false;
  for (const auto& item : items) {
    std::string name = section.empty() ? std::string(item.first.c_str())
                                       : section + "_" + item.first.c_str();
    std::printf("%s=%s\n", name.c_str(), session.UserText(item.second.c_str()).c_str());
  }
  return !items.empty();
}

}  // namespace

void RegisterSettingsCommand(CLI::App& app) {
  CLI::App* settings = app.add_subcommand(
      "settings",
      "Read and change the settings file (names are SECTION_KEY, as in search_max).\n"
      "Set XDG_DATA_HOME to use a settings file in another folder.");
  settings->require_subcommand(1);

  CLI::App* get = settings->add_subcommand(
      "get", "Print the value of NAME; exit code 1 and nothing printed when it has none");
  auto get_name = std::make_shared<std::string>();
  get->add_option("NAME", *get_name, "Property name, SECTION_KEY")->required();
  get->callback([get_name] {
    CheckName(*get_name);
    SettingsSession session(SettingsSession::kReadOnly);
    vxstring value = session.properties().GetStrPropertyValue(vxstring(get_name->c_str()));
    if (value.empty()) throw ToolError("", kExitFailure);
    std::printf("%s\n", session.UserText(value.c_str()).c_str());
  });

  CLI::App* set = settings->add_subcommand("set", "Store VALUE under NAME");
  auto set_name = std::make_shared<std::string>();
  auto set_value = std::make_shared<std::string>();
  auto if_missing = std::make_shared<bool>(false);
  set->add_option("NAME", *set_name, "Property name, SECTION_KEY")->required();
  set->add_option("VALUE", *set_value, "One line of text")->required();
  set->add_flag("--if-missing", *if_missing, "Keep a value NAME already holds (not empty)");
  set->callback([set_name, set_value, if_missing] {
    CheckName(*set_name);
    CheckValue(*set_value);
    CheckNotRewritten(*set_name);
    SettingsSession session;
    CnProperties& store = session.properties();
    const vxstring name(set_name->c_str());
    if (*if_missing && !store.GetStrPropertyValue(name).empty()) return;
    const std::string path = SettingsFilePath();
    CheckSettingsFileWritable(path);
    store.SetPropertyValue(name, set_value->c_str(), CnProperties::SetAlways);
    // The store reports nothing; reading the value back tells whether the
    // file took it.
    if (std::string(store.GetStrPropertyValue(name).c_str()) != *set_value)
      throw ToolError("the settings file '" + path + "' did not take the value of " + *set_name,
                      kExitFailure);
  });

  CLI::App* list = settings->add_subcommand(
      "list", "Print every setting as NAME=VALUE, or those of one SECTION (exit code 1 when it has none)");
  auto list_section = std::make_shared<std::string>();
  auto list_given = std::make_shared<bool>(false);
  auto list_defaults = std::make_shared<bool>(false);
  list->add_option("SECTION", *list_section, "Section name, such as search")
      ->each([list_given](const std::string&) { *list_given = true; });
  list->add_flag("--defaults", *list_defaults,
                 "Print what a fresh settings file holds: every setting of the library with its default");
  list->callback([list_section, list_given, list_defaults] {
    if (*list_given && list_section->find_first_of("[]\r\n") != std::string::npos)
      throw ToolError("'" + *list_section + "' is not a section name", kExitBadInput);
    SettingsSession session(*list_defaults ? SettingsSession::kDefaults : SettingsSession::kReadOnly);
    if (*list_given) {
      if (!PrintSection(session, *list_section)) throw ToolError("", kExitFailure);
      return;
    }
    std::string text, error;
    if (!ReadTextFile(session.file(), &text, &error))
      throw ToolError("the settings file '" + session.file() + "' cannot be read: " + error, kExitFailure);
    for (const std::string& section : SectionsOf(text)) PrintSection(session, section);
  });

  CLI::App* unset = settings->add_subcommand(
      "unset", "Remove NAME from the settings file (a setting of the library gets its default at the next start)");
  auto unset_name = std::make_shared<std::string>();
  unset->add_option("NAME", *unset_name, "Property name, SECTION_KEY")->required();
  unset->callback([unset_name] {
    CheckName(*unset_name);
    CheckNotRewritten(*unset_name);
    SettingsSession session;
    CnProperties& store = session.properties();
    const vxstring name(unset_name->c_str());
    if (store.GetStrPropertyValue(name).empty()) throw ToolError("", kExitFailure);
    CheckSettingsFileWritable(session.file());
    store.SetPropertyValue(name, static_cast<const char*>(nullptr), CnProperties::SetAlways);
    if (!store.GetStrPropertyValue(name).empty())
      throw ToolError("the settings file '" + session.file() + "' did not let go of " + *unset_name, kExitFailure);
  });

  CLI::App* restore = settings->add_subcommand(
      "restore-defaults", "Rebuild the settings file from the defaults, keeping the user's identity");
  restore->callback([] {
    SettingsSession session;
    CheckSettingsFileWritable(SettingsFilePath());
    session.properties().RestoreDefaults();
  });

  CLI::App* path = settings->add_subcommand("path", "Print the settings file's path");
  path->callback([] { std::printf("%s\n", SettingsFilePath().c_str()); });
}

}  // namespace vxtool
