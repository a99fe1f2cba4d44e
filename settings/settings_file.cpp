// The settings file's location and the process-wide path.
#include "settings/settings_file_internal.h"

#include <mutex>

#include "diagnostics/log.h"
#include "foundation/module_internal.h"
#include "platform/file.h"
#include "platform/module.h"
#include "platform/shell_folders.h"
#include "platform/system_info.h"

namespace vx::detail {
namespace {

struct Folders {
  std::mutex mu;
  std::string path;  // the settings file in use
  bool overridden = false;
  std::string module_dir, data_dir;
};

Folders& State() {
  static Folders* state = new Folders;  // outlives every static store
  return *state;
}

std::string ModuleFolder() {
  Folders& f = State();
  {
    std::lock_guard<std::mutex> lock(f.mu);
    if (f.overridden) return f.module_dir;
  }
  return detail::LibraryFolder();
}

// The per-user data folder, created if absent; false when it cannot be had.
bool DataFolder(std::string* path) {
  Folders& f = State();
  {
    std::lock_guard<std::mutex> lock(f.mu);
    if (f.overridden) {
      if (f.data_dir.empty()) return false;
      *path = f.data_dir;
      return platform::CreateDirectories(*path).ok();
    }
  }
  // Windows NT 4.0 kept the settings in the roaming folder; every later
  // system in the local one.
  platform::SystemVersion v{};
  bool nt4 = platform::GetSystemVersion(&v).ok() && v.nt_family && v.major == 4;
  return platform::GetShellFolder(
             nt4 ? platform::ShellFolder::kAppData : platform::ShellFolder::kLocalAppData,
             platform::FolderCreation::kCreate, path)
      .ok();
}

}  // namespace

std::string SettingsFilePath() {
  Folders& f = State();
  std::lock_guard<std::mutex> lock(f.mu);
  return f.path;
}

void SetSettingsFilePath(const std::string& path) {
  Folders& f = State();
  std::lock_guard<std::mutex> lock(f.mu);
  f.path = path;
}

std::string UserSettingsFolder() {
  std::string data;
  if (!DataFolder(&data)) return ModuleFolder();
  std::string folder = data + "/" + kSettingsFolderName;
  // An existing folder is no error; a folder that cannot be made shows up
  // as a settings file that cannot be written.
  platform::CreateDirectories(folder);
  return folder;
}

std::string LocateSettingsFile() {
  const std::string beside = ModuleFolder() + "/" + kSettingsFileName;
  platform::File probe;
  if (probe.OpenRegularForReading(beside).ok()) return beside;
  std::string data;
  if (!DataFolder(&data)) return beside;
  return UserSettingsFolder() + "/" + kSettingsFileName;
}

void ReportSettingsWriteFailure(const std::string& what, const platform::Status& status) {
  errorLog.LogError("Settings: cannot write %s: %s", what.c_str(), status.ToString().c_str());
}

void SetSettingsFoldersForTesting(const std::string& module_dir, const std::string& data_dir) {
  Folders& f = State();
  std::lock_guard<std::mutex> lock(f.mu);
  f.overridden = true;
  f.module_dir = module_dir;
  f.data_dir = data_dir;
}

void ClearSettingsFoldersForTesting() {
  Folders& f = State();
  std::lock_guard<std::mutex> lock(f.mu);
  f.overridden = false;
}

}  // namespace vx::detail
