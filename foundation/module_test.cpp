#include "foundation/module.h"

#include <gtest/gtest.h>

namespace {

TEST(DllGetVersionTest, ReportsTheLibraryVersionAndSetsTheSize) {
  for (DWORD caller_size : {0u, 20u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(caller_size);
    DLLVERSIONINFO info = {caller_size, 0, 0, 0, 0};
    ASSERT_EQ(DllGetVersion(&info), S_OK);
    EXPECT_EQ(info.cbSize, 20u);
    EXPECT_EQ(info.dwMajorVersion, 7u);
    EXPECT_EQ(info.dwMinorVersion, 419u);
    EXPECT_EQ(info.dwBuildNumber, 7u);
    EXPECT_EQ(info.dwPlatformID, static_cast<DWORD>(DLLVER_PLATFORM_WINDOWS));
  }
}

TEST(DllGetVersionTest, NullInfoFails) {
  EXPECT_EQ(DllGetVersion(nullptr), E_FAIL);
  EXPECT_LT(E_FAIL, 0);  // a 32-bit HRESULT: failures are negative
}

// Every supported system that is not Windows answers as a modern NT system.
TEST(IsWindows2000Test, TrueOnThisSystem) { EXPECT_TRUE(IsWindows2000()); }

}  // namespace
