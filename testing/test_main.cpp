// The test binary's entry point. Death tests run in the "threadsafe" style
// (a fresh exec of the binary), since the library starts threads of its own.
//
// The tests keep their lock files out of the user's runtime folder: the run
// gets a private one of its own (through XDG_RUNTIME_DIR, which the child
// processes of cross-process tests inherit), removed at the end.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "testing/test_support.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  std::string runtime;
  if (!vxtest::IsChild() && getenv("VX_TEST_RUNTIME_OWNER") == nullptr) {
    const char* base = getenv("TMPDIR");
    std::string templ = std::string(base && *base ? base : "/tmp") + "/vxbase-run-XXXXXX";
    if (mkdtemp(&templ[0]) != nullptr) {
      runtime = templ;
      setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
      // Death tests re-run this binary: they share the folder, not own it.
      setenv("VX_TEST_RUNTIME_OWNER", "1", 1);
    }
  }
  int result = RUN_ALL_TESTS();
  if (!runtime.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(runtime, ec);
  }
  return result;
}
