// The test binary's entry point. Death tests run in the "threadsafe" style
// (a fresh exec of the binary), since the library starts threads of its own.
#include <gtest/gtest.h>

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  return RUN_ALL_TESTS();
}
