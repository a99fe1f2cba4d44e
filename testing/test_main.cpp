// The test binary's entry point. Death tests run in the "threadsafe" style
// (a fresh exec of the binary), since the library starts threads of its own.
//
// The run uses a private runtime folder (XDG_RUNTIME_DIR), made here and
// removed at the end, so that the lock files its named mutexes leave, named
// after test processes, never pile up in the user's own lock folder. Child
// processes of the run inherit the folder and leave it to the parent.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

const char kRunFolderEnv[] = "VX_TEST_RUNTIME_DIR";

std::string MakeRunFolder() {
  const char* base = getenv("TMPDIR");
  std::string templ = std::string(base && *base ? base : "/tmp") + "/vxbase-run-XXXXXX";
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back('\0');
  if (mkdtemp(buf.data()) == nullptr) return "";  // mode 0700
  return buf.data();
}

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
  int result = RUN_ALL_TESTS();
  if (!own_folder.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(own_folder, ec);
  }
  return result;
}
