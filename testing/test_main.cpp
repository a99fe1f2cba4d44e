// The test binary's entry point. Death tests run in the "threadsafe" style
// (a fresh exec of the binary), since the library starts threads of its own.
//
// The run uses a private runtime folder (XDG_RUNTIME_DIR), made here and
// removed at the end, so that the lock files its named mutexes leave, named
// after test processes, never pile up in the user's own lock folder. Child
// processes of the run inherit the folder and leave it to the parent. On
// Windows the library has no variable for its runtime folder: the run's
// folder holds one that every process of the run is pointed at.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#ifdef _WIN32
#include "platform/file.h"
#include "platform/runtime_folder.h"
#endif

namespace {

const char kRunFolderEnv[] = "VX_TEST_RUNTIME_DIR";

#ifdef _WIN32
std::string MakeRunFolder() {
  std::string folder;
  if (!vx::platform::CreateTemporaryFolder("vxbase-run-", &folder)) return "";
  return folder;
}

void setenv(const char* name, const char* value, int) { _putenv_s(name, value); }

// The runtime folder itself is made by the library, with its access list.
void UseRunFolder(const std::string& run_folder) {
  vx::platform::SetUserRuntimeFolderForTesting(run_folder + "\\locks");
}
#else
void UseRunFolder(const std::string&) {}

std::string MakeRunFolder() {
  const char* base = getenv("TMPDIR");
  std::string templ = std::string(base && *base ? base : "/tmp") + "/vxbase-run-XXXXXX";
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back('\0');
  if (mkdtemp(buf.data()) == nullptr) return "";  // mode 0700
  return buf.data();
}
#endif

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  std::string own_folder;
  if (getenv(kRunFolderEnv) == nullptr) {
    own_folder = MakeRunFolder();
    if (!own_folder.empty()) {
      setenv(kRunFolderEnv, own_folder.c_str(), 1);
      setenv("XDG_RUNTIME_DIR", own_folder.c_str(), 1);
    }
  }
  if (const char* run_folder = getenv(kRunFolderEnv)) UseRunFolder(run_folder);
  int result = RUN_ALL_TESTS();
  if (!own_folder.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(own_folder, ec);
  }
  return result;
}
