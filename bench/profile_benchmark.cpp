// The settings file's profile layer against SimpleIni doing the same work on
// the same file of 300 keys, both with the guarantees of the settings store:
//  - a get that sees what other processes wrote (SimpleIni loads the file for
//    every get; the profile layer checks its change counter and the file);
//  - a set that is in the file when it returns (SimpleIni saves the whole
//    file for every set, truncating it in place, which a crash can tear; the
//    profile layer writes a temporary file and renames it over the old one).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

// Narrow text as the settings file holds it, without conversion.
#define SI_NO_CONVERSION
#include <SimpleIni.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/profile.h"
#include "settings/properties.h"
#include "settings/settings_file_internal.h"

namespace {

namespace platform = vx::platform;

// A settings file like the client's: 300 keys in 12 sections, with a few
// comments, in a fresh temporary folder.
class SettingsFile {
 public:
  SettingsFile() {
    char templ[] = "/tmp/vxbase-bench-XXXXXX";
    m_dir = mkdtemp(templ);
    m_path = m_dir + "/Pelvo.ini";
    std::ofstream out(m_path, std::ios::binary);
    out << "; settings\r\n";
    for (int s = 0; s < 12; ++s) {
      out << "[section" << s << "]\r\n";
      for (int k = 0; k < 25; ++k)
        out << "key" << k << "=value of key " << k << " in section " << s << "\r\n";
      out << "\r\n";
    }
  }
  ~SettingsFile() {
    std::error_code ec;
    std::filesystem::remove_all(m_dir, ec);
  }
  const std::string& path() const { return m_path; }
  const std::string& dir() const { return m_dir; }

 private:
  std::string m_dir, m_path;
};

void BM_Profile_Get(benchmark::State& state) {
  SettingsFile file;
  char buf[1024];
  for (auto _ : state) {
    std::size_t n = platform::ReadProfileString(file.path(), "section7", "key13", "", buf, sizeof buf);
    benchmark::DoNotOptimize(n);
  }
}
BENCHMARK(BM_Profile_Get);

void BM_SimpleIni_Get(benchmark::State& state) {
  SettingsFile file;
  for (auto _ : state) {
    CSimpleIniA ini;
    ini.LoadFile(file.path().c_str());
    const char* v = ini.GetValue("section7", "key13", "");
    benchmark::DoNotOptimize(v);
  }
}
BENCHMARK(BM_SimpleIni_Get);

void BM_Profile_GetMissing(benchmark::State& state) {
  SettingsFile file;
  char buf[1024];
  for (auto _ : state) {
    std::size_t n = platform::ReadProfileString(file.path(), "section7", "nokey", "", buf, sizeof buf);
    benchmark::DoNotOptimize(n);
  }
}
BENCHMARK(BM_Profile_GetMissing);

// The store's int read: name split, text read, number scan.
void BM_Store_GetInt(benchmark::State& state) {
  SettingsFile file;
  vx::detail::SetSettingsFoldersForTesting(file.dir(), file.dir());
  CnPropertiesImpl store;
  store.SetPropertyValue("search_max", 30, CnProperties::SetAlways);
  for (auto _ : state) benchmark::DoNotOptimize(store.GetIntPropertyValue("search_max"));
  vx::detail::ClearSettingsFoldersForTesting();
}
BENCHMARK(BM_Store_GetInt);

void ProfileSet(benchmark::State& state, platform::ProfileDurability durability) {
  SettingsFile file;
  platform::SetProfileDurability(durability);
  int i = 0;
  for (auto _ : state) {
    // A different value every time, so that every set rewrites the file.
    platform::Status s = platform::WriteProfileString(file.path(), "section7", "key13",
                                                      (i++ & 1) ? "odd" : "even");
    if (!s) state.SkipWithError(s.ToString().c_str());
  }
  platform::SetProfileDurability(platform::ProfileDurability::kReplace);
}

void BM_Profile_Set(benchmark::State& state) { ProfileSet(state, platform::ProfileDurability::kReplace); }
BENCHMARK(BM_Profile_Set);

void BM_Profile_SetSynced(benchmark::State& state) {
  ProfileSet(state, platform::ProfileDurability::kSyncAndReplace);
}
BENCHMARK(BM_Profile_SetSynced);

void BM_SimpleIni_Set(benchmark::State& state) {
  SettingsFile file;
  CSimpleIniA ini;
  ini.LoadFile(file.path().c_str());
  int i = 0;
  for (auto _ : state) {
    ini.SetValue("section7", "key13", (i++ & 1) ? "odd" : "even");
    if (ini.SaveFile(file.path().c_str()) < 0) state.SkipWithError("SaveFile failed");
  }
}
BENCHMARK(BM_SimpleIni_Set);

// A write that changes nothing is skipped, not rewritten.
void BM_Profile_SetUnchanged(benchmark::State& state) {
  SettingsFile file;
  for (auto _ : state) platform::WriteProfileString(file.path(), "section7", "key13", "same");
}
BENCHMARK(BM_Profile_SetUnchanged);

}  // namespace
