// Construction of the settings store, which registers every default of the
// schema: on a missing settings file (the first start) and on a complete
// file of the current version (every later start), against the cost of
// reading and parsing that file once. Folders are private temporary ones.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/file.h"
#include "platform/profile.h"
#include "platform/profile_text.h"
#include "settings/properties.h"
#include "settings/settings_file_internal.h"

namespace {

// A temporary library folder, data folder and home for the store.
class Sandbox {
 public:
  Sandbox() {
    char pattern[] = "/tmp/vxbench.XXXXXX";
    m_root = ::mkdtemp(pattern) ? pattern : "/tmp";
    vx::platform::CreateDirectories(m_root + "/lib");
    vx::platform::CreateDirectories(m_root + "/data");
    vx::platform::CreateDirectories(m_root + "/home");
    ::setenv("HOME", (m_root + "/home").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (m_root + "/home/.config").c_str(), 1);
    vx::detail::SetSettingsFoldersForTesting(m_root + "/lib", m_root + "/data");
  }
  ~Sandbox() {
    vx::detail::ClearSettingsFoldersForTesting();
    std::string command = "rm -rf '" + m_root + "'";
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "cannot remove %s\n", m_root.c_str());
  }
  std::string SettingsFile() const { return m_root + "/data/Pelvo/Pelvo.ini"; }

 private:
  std::string m_root;
};

void BM_SettingsFile_ReadAndParse(benchmark::State& state) {
  Sandbox sandbox;
  { CnPropertiesImpl store; }
  std::string text;
  vx::platform::ReadWholeFile(sandbox.SettingsFile(), &text);
  for (auto _ : state) {
    std::string content;
    vx::platform::ReadWholeFile(sandbox.SettingsFile(), &content);
    vx::platform::ProfileText doc(std::move(content));
    benchmark::DoNotOptimize(doc.text().data());
  }
  state.counters["file_bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_SettingsFile_ReadAndParse)->Unit(benchmark::kMicrosecond);

void BM_Store_FirstStart(benchmark::State& state) {
  Sandbox sandbox;
  for (auto _ : state) {
    state.PauseTiming();
    ::unlink(sandbox.SettingsFile().c_str());
    state.ResumeTiming();
    CnPropertiesImpl store;
    benchmark::DoNotOptimize(&store);
  }
}
BENCHMARK(BM_Store_FirstStart)->Unit(benchmark::kMicrosecond);

void BM_Store_LaterStart(benchmark::State& state) {
  Sandbox sandbox;
  { CnPropertiesImpl store; }
  for (auto _ : state) {
    CnPropertiesImpl store;
    benchmark::DoNotOptimize(&store);
  }
}
BENCHMARK(BM_Store_LaterStart)->Unit(benchmark::kMicrosecond);

// For scale: one default registered outside a batch, on a complete file.
void BM_Store_OneRegistrationUnbatched(benchmark::State& state) {
  Sandbox sandbox;
  CnPropertiesImpl store;
  for (auto _ : state) store.SetPropertyValue("search_max", 30, CnProperties::SetIfMissing);
}
BENCHMARK(BM_Store_OneRegistrationUnbatched)->Unit(benchmark::kMicrosecond);

}  // namespace
