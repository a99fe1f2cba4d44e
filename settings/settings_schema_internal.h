// The client's settings schema as data: every default that the store's
// start-up registers, block by block in registration order, with its kind,
// its default and how it is written. The start-up sequence
// (settings_startup.cpp) walks these tables; tests compare them with a
// freshly written settings file.
#ifndef VXBASE_SETTINGS_SETTINGS_SCHEMA_INTERNAL_H
#define VXBASE_SETTINGS_SETTINGS_SCHEMA_INTERNAL_H

#include <cstddef>
#include <string>

namespace vx::detail {

enum class SchemaKind : unsigned char { kInt, kDouble, kText };

// How a registration is written, given the version found in the settings
// file before the start-up wrote anything (the old version, -1.0 when the
// file has none).
enum class SchemaMode : unsigned char {
  kIfMissing,  // written only into a file that does not hold the key yet
  kAlways,     // rewritten at every start
  // Upgrade groups: written always when the old version meets the group's
  // condition, else only when missing.
  kV718,  // 0 < old < 7.18
  kV604,  // 0 < old < 6.04
  kV608,  // old < 6.08
  kV613,  // old < 6.13
  // A row inside the V718 group that both of its branches write only when
  // missing.
  kV718IfMissing,
  // Extra writes made only when the old version meets the condition.
  kAlwaysIfV718,  // 0 < old < 7.18
  kAlwaysIfV71,   // old <= 7.1
};

// Where a default comes from when it is not a constant.
enum class SchemaSource : unsigned char {
  kConstant,
  kChecksumFile,   // "chksm" beside the settings file
  kDataFolder,     // "Data" beside the settings file
  kEngineModule,   // the engine module named by `text`, beside the library
  kBrowserVersion, // 10 * major + minor of the web-browser component
  kBrowserBuild,   // its build number, "%d"
  kUserName,       // the registered owner
  kUserCompany,    // the company of the installation
  kUserCookies,    // the cookie folder
};

struct SchemaEntry {
  const char* name;
  SchemaKind kind;
  SchemaMode mode;
  int int_value;        // kInt
  double double_value;  // kDouble
  const char* text;     // kText; the module name for kEngineModule
  SchemaSource source;
};

struct SchemaBlock {
  const SchemaEntry* entries;
  std::size_t count;
};

// The blocks, in the order the start-up registers them. The steps between
// them (backup offer, journal files, user values, catalog seeding) belong
// to the start-up sequence.
extern const SchemaBlock kSchemaChecksum;       // "system_chksm", first of all
extern const SchemaBlock kSchemaBlock1;         // before the backup offer, ends with "data_dir"
extern const SchemaBlock kSchemaBlock3;         // after the backup offer
extern const SchemaBlock kSchemaBlock5;         // caches and the result-list columns (V718)
extern const SchemaBlock kSchemaBlock6;         // workspace-list columns (V604)
extern const SchemaBlock kSchemaDefaultEngines; // only while "engineDLLs_main" is empty
extern const SchemaBlock kSchemaEngineModules;  // the four engine module paths
extern const SchemaBlock kSchemaBlock8;         // display percentages
extern const SchemaBlock kSchemaBlock9;         // appearances
extern const SchemaBlock kSchemaBlock10;        // highlight colours, caches, similarity
extern const SchemaBlock kSchemaUser;           // values derived from the machine
extern const SchemaBlock kSchemaBlock12;        // parallelism raised for old versions (V71)
extern const SchemaBlock kSchemaBlock13;        // "HW" engine weights (V613)
extern const SchemaBlock kSchemaChannelBase;    // the two Ovid addresses

// Every block above in registration order (for tests and tools).
extern const SchemaBlock kSchemaAllBlocks[];
extern const std::size_t kSchemaAllBlockCount;

// The text of "version_number" that this library writes, and its value.
extern const char kCurrentVersionText[];  // "7.419"
double CurrentVersion();

// GUID text of the local-directory engine, whose catalog the start-up seeds.
extern const char kLocalDirectoryEngineGuid[];

// Whether the old version meets the conditions of the upgrade groups.
struct VersionConditions {
  bool v718, v604, v608, v613, v71;
  static VersionConditions For(double old_version);
};

// What a registration does under `conditions`: false when it is skipped,
// else `*always` tells SetAlways from SetIfMissing.
bool ResolveSchemaMode(SchemaMode mode, const VersionConditions& conditions, bool* always);

}  // namespace vx::detail

#endif
