// Where the settings file lives, and the one path every store in the process
// reads and writes.
#ifndef VXBASE_SETTINGS_SETTINGS_FILE_INTERNAL_H
#define VXBASE_SETTINGS_SETTINGS_FILE_INTERNAL_H

#include <string>

#include "platform/status.h"

namespace vx::detail {

// The settings file's name.
constexpr char kSettingsFileName[] = "Pelvo.ini";
// The user's key of encrypted values, beside the settings file.
constexpr char kSettingsKeyFileName[] = "Pelvo.key";
// The subfolder of the per-user data folder that holds it.
constexpr char kSettingsFolderName[] = "Pelvo";

// The settings file in use: empty until the first store locates it. Safe to
// call from any thread.
std::string SettingsFilePath();
void SetSettingsFilePath(const std::string& path);

// The location rule: "Pelvo.ini" beside the library when that file can be
// opened for reading; otherwise "Pelvo.ini" in the user's settings folder
// (UserSettingsFolder); when that cannot be located, beside the library
// after all. Creates the folders, never the file.
std::string LocateSettingsFile();

// The per-user data folder with its "Pelvo" subfolder, both created if
// absent; the library's own folder when the data folder cannot be located.
std::string UserSettingsFolder();

// Writes "Settings: cannot write <what>: <status>" to errorLog: every failed
// write of the settings file leaves one line there.
void ReportSettingsWriteFailure(const std::string& what, const platform::Status& status);

// Makes the location rule use `module_dir` as the library's folder and
// `data_dir` as the per-user data folder ("" for one that cannot be
// located). ClearSettingsFoldersForTesting returns to the real ones.
void SetSettingsFoldersForTesting(const std::string& module_dir, const std::string& data_dir);
void ClearSettingsFoldersForTesting();

}  // namespace vx::detail

#endif
