// Start-up of the store: what CnPropertiesImpl::Initialize does at every
// construction, and the reset of the settings file.
//
// Initialize locates the settings file, reads the version that an older
// library left in it, upgrades or resets it, offers a backup of the user's
// data, registers every default of the schema (settings_schema.cpp), writes
// the customer journal files and the values derived from the machine, and
// seeds the "My Documents" catalog. All registrations go through the
// store's own virtual setters, so a derived store sees every write.
//
// Cost: the registrations are some three hundred reads and writes. They run
// inside a profile batch, which takes the file's lock once, reads the file
// once and writes it at most once; a later start whose file already holds
// every default writes nothing. The batch is committed before the backup
// question, so no lock is held while the user decides.
//
// RestoreDefaults reads what it keeps and builds the new file in one batch
// that replaces the old one atomically at the end: a process killed on the
// way leaves the old file with the user's values and alerts intact. A write
// that fails at the end of a batch leaves a line in errorLog.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "foundation/module_internal.h"
#include "platform/directory_copy.h"
#include "platform/file.h"
#include "platform/message_box.h"
#include "platform/module.h"
#include "platform/profile.h"
#include "platform/user_account.h"
#include "platform/shell_folders.h"
#include "settings/properties.h"
#include "settings/settings_file_internal.h"
#include "settings/settings_schema_internal.h"
#include "settings/settings_startup_internal.h"

namespace vx::detail {
namespace {

// Versions that decide the upgrade steps.
constexpr double kResetBelow = 3.0;   // older files are deleted
constexpr double kBackupBelow = 7.0;  // older files get the backup offer

constexpr char kBackupCaption[] = "Backup";
constexpr char kBackupQuestion[] =
    "Even though it may take some time we highly recommend you to backup\n"
    "your data. Would you like to backup your Searches and Folders? ";
constexpr char kBackupWait[] = "Please wait while PELVO saves your searches and folders.";

constexpr char kJournalPublisher[] = "Ovid Technologies, Inc.";
constexpr const char* kVizodudJournals[] = {
    "Diabetes care",
    "Mol Pathol",
    "Heart",
    "Arch Intern Med",
    "Arch Dis Child",
    "Thorax",
    "Arch Gen Psychiatry",
    "J Med Genet",
    "Arterioscler Thromb Vasc Biol",
    "Arch Surg",
    "Arch Dermatol",
    "Arch Ophthalmol",
    "JAMA",
    "J Clin Endocrinol Metab",
    "J Bone Joint Surg Am",
    "J Neurol Neurosurg Psychiatry",
    "Occup Environ Med",
    "J Clin Pathol",
    "Ann Rheum Dis",
    "Chest",
    "Psychosom Med",
    "Arch Dis Child Fetal Neonatal Ed",
    "Neurology",
};
constexpr const char* kZOraZerJournals[] = {"J Am Soc Nephrol"};

constexpr char kCatalogList[] = "SearchEngineCatalogDef";
constexpr char kMyDocuments[] = "My Documents";
constexpr char kMyDocumentsItem0[] = "SearchEngineCatalogDef My Documents_item0";
constexpr char kLocalDirectories[] = "LocalDirectoryEngineDirectories";

// The user values that RestoreDefaults keeps.
constexpr const char* kKeptUserValues[] = {
    "user_tlid",  "user_state", "user_email",    "user_name",  "user_company",
    "user_title", "user_dept",  "user_division", "user_phone",
};
constexpr char kAlertNames[] = "AlertNames_names";

std::string FolderOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string JournalText(const char* const* journals, std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) {
    text += journals[i];
    text += ";;;";
    text += kJournalPublisher;
    text += ";\n";
  }
  return text;
}

// The lines of section `name` as (key, value), split at the first '=';
// lines without one are left out. Unlike the store's array read, no size
// limit applies: what the reset keeps must survive whole.
bool ReadWholeSection(const std::string& file, const std::string& name,
                      std::vector<std::pair<std::string, std::string>>* pairs) {
  std::vector<std::string> lines;
  if (!platform::ReadProfileSectionLines(file, name.c_str(), &lines)) return false;
  pairs->clear();
  for (const std::string& line : lines) {
    std::size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    pairs->emplace_back(line.substr(0, eq), line.substr(eq + 1));
  }
  return true;
}

}  // namespace

std::string EngineModulePath(const std::string& module_folder, const char* name) {
  // The library's own file may carry a version suffix (libvxbase.so.7); the
  // engine modules are named with the plain module extension.
  std::string folder = module_folder;
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder + name + platform::ModuleExtension();
}

void RegisterSchemaBlock(CnProperties& store, const SchemaBlock& block,
                         const VersionConditions& conditions, const StartupValues& values) {
  for (std::size_t i = 0; i < block.count; ++i) {
    const SchemaEntry& e = block.entries[i];
    bool always = false;
    if (!ResolveSchemaMode(e.mode, conditions, &always)) continue;
    const CnProperties::SetMode mode = always ? CnProperties::SetAlways : CnProperties::SetIfMissing;
    const vxstring name(e.name);
    std::string text;
    switch (e.source) {
      case SchemaSource::kConstant:
        switch (e.kind) {
          case SchemaKind::kInt: store.SetPropertyValue(name, e.int_value, mode); break;
          case SchemaKind::kDouble: store.SetPropertyValue(name, e.double_value, mode); break;
          case SchemaKind::kText: store.SetPropertyValue(name, e.text, mode); break;
        }
        continue;
      case SchemaSource::kBrowserVersion:
        store.SetPropertyValue(name, values.browser_version, mode);
        continue;
      case SchemaSource::kChecksumFile: text = values.checksum_file; break;
      case SchemaSource::kDataFolder: text = values.data_folder; break;
      case SchemaSource::kEngineModule: text = EngineModulePath(values.module_folder, e.text); break;
      case SchemaSource::kBrowserBuild: text = std::to_string(values.browser_build); break;
      case SchemaSource::kUserName: text = values.user_name; break;
      case SchemaSource::kUserCompany: text = values.user_company; break;
      case SchemaSource::kUserCookies: text = values.user_cookies; break;
    }
    store.SetPropertyValue(name, text.c_str(), mode);
  }
}

void WriteJournalFiles(const std::string& folder) {
  // The rewrite restores the list at every start; a file that already holds
  // it exactly is left alone, which spares the disk a rewrite at each start.
  // Both files are written as whole new files put in place by a rename (or
  // a link for the one created once), never by opening the name: whatever
  // stands there (a link, a fifo) is replaced or left alone, never written
  // through.
  const std::string every_start = folder + "/Vizodud.ini";
  const std::string list = JournalText(kVizodudJournals, std::size(kVizodudJournals));
  std::string current;
  if (!platform::ReadWholeFile(every_start, &current, platform::File::LinkPolicy::kNoFollow).ok() ||
      current != list)
    platform::ReplaceFileContents(every_start, list);
  // The user's copy, or anything else under the name, stays as it is.
  platform::ReplaceFileContents(folder + "/ZOraZer.ini",
                                JournalText(kZOraZerJournals, std::size(kZOraZerJournals)),
                                platform::ReplaceMode::kCreateNew);
}

long long CatalogItemNumber(const std::string& key) {
  if (key.size() <= 4) return 0;
  // atoi's reading, bounded: blanks, a sign, digits; an overlong number
  // stops growing instead of overflowing.
  const char* p = key.c_str() + 4;
  while (*p == ' ' || *p == '\t') ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  long long n = 0;
  for (; *p >= '0' && *p <= '9'; ++p)
    if (n < 1000000000000LL) n = n * 10 + (*p - '0');
  return negative ? -n : n;
}

namespace {
std::function<void()>& RestoreDefaultsHook() {
  static auto* hook = new std::function<void()>;
  return *hook;
}
}  // namespace

void SetRestoreDefaultsHookForTesting(std::function<void()> hook) {
  RestoreDefaultsHook() = std::move(hook);
}

void RunRestoreDefaultsHookForTesting() {
  if (RestoreDefaultsHook()) RestoreDefaultsHook()();
}

std::vector<std::string> ParseAlertNames(const std::string& names) {
  std::vector<std::string> result;
  std::set<std::string> seen;
  std::size_t pos = 0;
  for (;;) {
    std::size_t colon = names.find(':', pos);
    if (colon == std::string::npos || colon == 0) break;
    std::string name = names.substr(pos, colon - pos);
    if (seen.insert(name).second) result.push_back(std::move(name));
    pos = colon + 1;
  }
  return result;
}

}  // namespace vx::detail

namespace {

namespace detail = vx::detail;
namespace platform = vx::platform;

// Step 13: the "My Documents" catalog with the user's documents folder as
// the local-directory engine's resource.
void SeedCatalogs(CnProperties& store, const detail::VersionConditions& conditions,
                  const detail::StartupValues& values) {
  std::vector<std::pair<vxstring, vxstring>> items;
  if (!store.GetPropertyValueArray(detail::kCatalogList, items)) return;

  bool listed = false;
  for (const auto& item : items)
    if (std::string(item.second.c_str()).find(detail::kMyDocuments) != std::string::npos)
      listed = true;
  if (!listed) {
    long long last = items.empty() ? 0 : detail::CatalogItemNumber(items.back().first.c_str());
    std::string name = std::string(detail::kCatalogList) + "_item" + std::to_string(last + 1);
    store.SetPropertyValue(vxstring(name.c_str()), detail::kMyDocuments, CnProperties::SetIfMissing);
  }

  // Does the catalog's first resource already point at a folder?
  bool seeded = false;
  std::string item0 = store.GetStrPropertyValue(detail::kMyDocumentsItem0).c_str();
  std::size_t comma = item0.find(',');
  if (comma != std::string::npos && item0.substr(0, comma) == detail::kLocalDirectoryEngineGuid) {
    std::string name = std::string(detail::kLocalDirectories) + "_item" + item0.substr(comma + 1);
    seeded = !store.GetStrPropertyValue(vxstring(name.c_str())).empty();
  }
  if (seeded) return;

  std::string documents;
  if (platform::GetShellFolder(platform::ShellFolder::kDocuments, platform::FolderCreation::kCreate,
                               &documents)
          .ok()) {
    std::vector<std::pair<vxstring, vxstring>> folders;
    long long m = 1;
    if (store.GetPropertyValueArray(detail::kLocalDirectories, folders))
      m = (folders.empty() ? 0 : detail::CatalogItemNumber(folders.back().first.c_str())) + 1;
    // A folder already listed keeps its item: adding it again at every
    // start (while item0 names another engine) would grow the section
    // without end.
    bool listed_folder = false;
    for (const auto& folder : folders) {
      if (std::string(folder.second.c_str()) != documents) continue;
      const std::string key = folder.first.c_str();
      if (key.compare(0, 4, "item") == 0 && key.size() > 4) {
        m = detail::CatalogItemNumber(key);
        listed_folder = true;
        break;
      }
    }
    if (!listed_folder) {
      std::string folder_name = std::string(detail::kLocalDirectories) + "_item" + std::to_string(m);
      store.SetPropertyValue(vxstring(folder_name.c_str()), documents.c_str(),
                             CnProperties::SetIfMissing);
    }
    std::string entry = std::string(detail::kLocalDirectoryEngineGuid) + "," + std::to_string(m);
    store.SetPropertyValue(vxstring(detail::kMyDocumentsItem0), entry.c_str(),
                           CnProperties::SetIfMissing);
  }
  // An undeterminable documents folder skips the seeding, not the rest.
  detail::RegisterSchemaBlock(store, detail::kSchemaChannelBase, conditions, values);
}

// Step 7: copies the data folder to "<data folder>_backup" while a notice
// box is up. Only absolute folders are copied: a relative one would copy
// whatever the current folder is.
void BackUpDataFolder(std::string data) {
  auto separator = [](char c) {
    return c == '/' || c == static_cast<char>(std::filesystem::path::preferred_separator);
  };
  while (data.size() > 1 && separator(data.back())) data.pop_back();
  const std::filesystem::path folder(data);
  if (data.empty() || !folder.is_absolute() || !folder.has_relative_path()) return;
  platform::NoticeBox wait(detail::kBackupWait, detail::kBackupCaption,
                           platform::kMessageBoxOk | platform::kMessageBoxIconExclamation);
  platform::CopyDirectoryTree(data, data + "_backup", /*fail_if_exists=*/false, nullptr);
}

}  // namespace

void CnPropertiesImpl::Initialize() {
  using detail::RegisterSchemaBlock;

  // 1. Locate the settings file; every store in the process uses this path.
  const std::string file = detail::LocateSettingsFile();
  detail::SetSettingsFilePath(file);
  const std::string folder = detail::FolderOf(file);

  detail::StartupValues values;
  values.checksum_file = folder + "/chksm";
  values.data_folder = folder + "/Data";
  values.module_folder = detail::LibraryDataFolder();

  std::optional<platform::ProfileBatch> batch;
  batch.emplace(file);

  // 2.-4. The checksum file's name, then the version an older library left.
  // A file older than 3.0 is started afresh; the old version still decides
  // the upgrade steps below.
  detail::VersionConditions none = detail::VersionConditions::For(detail::CurrentVersion());
  RegisterSchemaBlock(*this, detail::kSchemaChecksum, none, values);
  const double old_version = GetDoublePropertyValue("version_number");
  const detail::VersionConditions conditions = detail::VersionConditions::For(old_version);
  if (old_version > 0 && old_version < detail::kResetBelow) {
    platform::DeleteProfileFile(file);
    RegisterSchemaBlock(*this, detail::kSchemaChecksum, conditions, values);
  }

  // 5.-6.
  FixAcrobat();
  RegisterSchemaBlock(*this, detail::kSchemaBlock1, conditions, values);

  // 7. The backup offer, outside the batch: the user may take a while.
  if (old_version > 0 && old_version < detail::kBackupBelow) {
    platform::Status s = batch->Commit();
    if (!s) detail::ReportSettingsWriteFailure(file, s);
    batch.reset();
    std::string data = GetStrPropertyValue("data_dir").c_str();
    int answer = platform::ShowMessageBox(
        detail::kBackupQuestion, detail::kBackupCaption,
        platform::kMessageBoxYesNo | platform::kMessageBoxIconInformation, platform::kAnswerYes);
    if (answer == platform::kAnswerYes) BackUpDataFolder(data);
    batch.emplace(file);
  }

  // 8.
  RegisterSchemaBlock(*this, detail::kSchemaBlock3, conditions, values);

  // 9.
  detail::WriteJournalFiles(detail::UserSettingsFolder());

  // 10. The engine list is seeded only until the engine modules are known.
  RegisterSchemaBlock(*this, detail::kSchemaBlock5, conditions, values);
  RegisterSchemaBlock(*this, detail::kSchemaBlock6, conditions, values);
  if (GetStrPropertyValue("engineDLLs_main").empty())
    RegisterSchemaBlock(*this, detail::kSchemaDefaultEngines, conditions, values);
  RegisterSchemaBlock(*this, detail::kSchemaEngineModules, conditions, values);
  RegisterSchemaBlock(*this, detail::kSchemaBlock8, conditions, values);
  RegisterSchemaBlock(*this, detail::kSchemaBlock9, conditions, values);
  RegisterSchemaBlock(*this, detail::kSchemaBlock10, conditions, values);

  // 11. There is no web-browser component to ask: version 0, build 0.
  vxstring name, company, cookies;
  GetDefaultUserProfile(name, company, cookies);
  values.user_name = name.c_str();
  values.user_company = company.c_str();
  values.user_cookies = cookies.c_str();
  values.browser_version = 0;
  values.browser_build = 0;
  RegisterSchemaBlock(*this, detail::kSchemaUser, conditions, values);

  // 12.
  RegisterSchemaBlock(*this, detail::kSchemaBlock12, conditions, values);
  RegisterSchemaBlock(*this, detail::kSchemaBlock13, conditions, values);
  RegisterSchemaBlock(*this, detail::kSchemaChannelBase, conditions, values);

  // 13.
  SeedCatalogs(*this, conditions, values);
  platform::Status s = batch->Commit();
  if (!s) detail::ReportSettingsWriteFailure(file, s);
}

void CnPropertiesImpl::RestoreDefaults() {
  // 1. The file as the location rule finds it now.
  const std::string file = detail::LocateSettingsFile();
  detail::SetSettingsFilePath(file);

  // Everything happens in one batch that holds the file's lock from the
  // first read to the end: a value that another process writes meanwhile
  // either lands before the batch (and is kept) or after it, never in
  // between to be reverted. The new file is built in memory and replaces
  // the old one at the end. Without the lock (no runtime folder) the reset
  // works file by file.
  platform::ProfileBatch batch(file);

  // 2.-3. What survives the reset. Values are read whole (not through the
  // store's 1,023-character read) so that nothing kept is cut.
  auto read_whole = [&](const char* property) {
    vxstring section, key;
    ParseProp(property, section, key);
    std::string value;
    platform::ReadProfileValue(file, section.c_str(), key.c_str(), &value);
    return value;
  };
  std::vector<std::pair<const char*, std::string>> user;
  for (const char* property : detail::kKeptUserValues) user.emplace_back(property, read_whole(property));
  const std::string alert_names = read_whole(detail::kAlertNames);
  std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>> alerts;
  for (std::string& alert : detail::ParseAlertNames(alert_names)) {
    std::vector<std::pair<std::string, std::string>> pairs;
    if (detail::ReadWholeSection(file, alert, &pairs)) alerts.emplace_back(std::move(alert), std::move(pairs));
  }
  detail::RunRestoreDefaultsHookForTesting();

  // 4.-9. Inside the batch the deletion empties the text in memory.
  platform::DeleteProfileFile(file);
  Initialize();
  for (const auto& [property, value] : user) SetPropertyValue(property, value.c_str(), SetAlways);
  SetPropertyValue("daro_ruve_home_base", "", SetAlways);
  for (const auto& [alert, pairs] : alerts) {
    // The alert's own section, line by line. A name with an underscore
    // would be split into another section as a property name, so such an
    // alert is written into its section directly.
    const bool plain = alert.find('_') == std::string::npos;
    for (const auto& [key, value] : pairs) {
      if (plain)
        SetPropertyValue(vxstring((alert + "_" + key).c_str()), value.c_str(), SetAlways);
      else
        platform::WriteProfileString(file, alert.c_str(), key.c_str(), value.c_str());
    }
  }
  SetPropertyValue(detail::kAlertNames, alert_names.c_str(), SetAlways);
  platform::Status s = batch.Commit();
  if (!s) detail::ReportSettingsWriteFailure(file, s);
}

// No host settings to adjust on this platform.
void CnPropertiesImpl::FixAcrobat() {}

// The registered owner is the account's full name, else its login name. No
// company name or cookie folder exists here.
void CnPropertiesImpl::GetDefaultUserProfile(vxstring& name, vxstring& company, vxstring& cookies) {
  name.clear();
  company.clear();
  cookies.clear();
  std::string owner;
  if (!platform::UserFullName(&owner).ok() || owner.empty()) {
    owner.clear();
    platform::UserLoginName(&owner);
  }
  name = owner.c_str();
}
