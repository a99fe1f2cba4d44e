// Pieces of the settings start-up that tests reach directly: the schema
// registration, the customer journal files, and the text rules of the
// catalog seeding and the reset.
#ifndef VXBASE_SETTINGS_SETTINGS_STARTUP_INTERNAL_H
#define VXBASE_SETTINGS_SETTINGS_STARTUP_INTERNAL_H

#include <functional>
#include <string>
#include <vector>

#include "settings/properties.h"
#include "settings/settings_schema_internal.h"

namespace vx::detail {

// The defaults that the start-up derives from the machine and the files.
struct StartupValues {
  std::string checksum_file;  // "chksm" beside the settings file
  std::string data_folder;    // "Data" beside the settings file
  std::string module_folder;  // the library's data folder (engine modules)
  int browser_version = 0;    // 10 * major + minor
  int browser_build = 0;
  std::string user_name, user_company, user_cookies;
};

// The engine module file `name` (such as "semain") in the library's folder.
std::string EngineModulePath(const std::string& module_folder, const char* name);

// Writes each row of `block` through the store's typed setters, with the
// mode that `conditions` give it.
void RegisterSchemaBlock(CnProperties& store, const SchemaBlock& block,
                         const VersionConditions& conditions, const StartupValues& values);

// The journal files in `folder`: "Vizodud.ini" rewritten, "ZOraZer.ini"
// created when absent. A file that cannot be written is skipped.
void WriteJournalFiles(const std::string& folder);

// The number after the first four characters ("item") of a catalog key,
// read as a decimal number: 0 when there is none.
long long CatalogItemNumber(const std::string& key);

// The alert names of an "AlertNames_names" text: the pieces before each
// colon, from the start, until a colon at position 0 or no further colon.
// Each name once, in order of first appearance.
std::vector<std::string> ParseAlertNames(const std::string& names);

// Runs `hook` inside RestoreDefaults once the values it keeps are read
// (empty: nothing). Not for concurrent use.
void SetRestoreDefaultsHookForTesting(std::function<void()> hook);
void RunRestoreDefaultsHookForTesting();

}  // namespace vx::detail

#endif
