#include "foundation/module.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "html/character_entity_table.h"
#include "platform/dynamic_library.h"
#include "platform/module.h"
#include "testing/test_support.h"

namespace {

#ifdef _WIN32
const char kLibraryName[] = "vxbase.dll";
#else
const char kLibraryName[] = "libvxbase.so";
#endif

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

// The library finds the files beside it through its own path. A program that
// loads it through a relative path ("LD_LIBRARY_PATH=lib") and then changes
// folder still finds them: the path was made absolute when it was loaded.
// The child loads a copy of the library from lib/ under a fresh folder,
// beside an entity table of its own, then leaves that folder.
TEST(LibraryFolderTest, LoadedThroughARelativePathSurvivesAChangeOfFolder) {
  const std::string library = vx::platform::SelfModuleDirectory() + "/" + kLibraryName;
  if (!vxtest::FileExists(library)) GTEST_SKIP() << "no shared library beside the test binary";
  vxtest::TempDir dir;
  ASSERT_TRUE(std::filesystem::create_directory(dir.File("lib")));
  vxtest::WriteFile(dir.File("lib/") + kLibraryName, vxtest::ReadFile(library));
  vxtest::WriteFile(dir.File("lib/entities.txt"), "amp 99\n");
  EXPECT_EQ(vxtest::RunChild("LibraryFolderChild.LoadsThroughARelativePathThenChangesFolder", dir.File("")), 0);
}

// In the child: loads lib/<library> of the folder given, then leaves that
// folder, and translates "amp" through the library's default entity table.
ULONG ChildTranslatesAmpThroughLoadedCopy() {
  std::filesystem::current_path(vxtest::ChildArg());
  vx::platform::DynamicLibrary library;
  std::string reason;
  if (!library.Open(std::string("lib/") + kLibraryName, &reason)) {
    ADD_FAILURE() << reason;
    return 0;
  }
  std::filesystem::current_path(std::filesystem::current_path().root_path());
  using Construct = void (*)(void*, const char*);
  using Translate = ULONG (*)(const void*, const char*);
  using Destroy = void (*)(void*);
  auto construct = reinterpret_cast<Construct>(library.Symbol("_ZN22CnCharacterEntityTableC1EPKc"));
  auto translate = reinterpret_cast<Translate>(library.Symbol("_ZNK22CnCharacterEntityTable9TranslateEPKc"));
  auto destroy = reinterpret_cast<Destroy>(library.Symbol("_ZN22CnCharacterEntityTableD1Ev"));
  if (!(construct && translate && destroy)) {
    ADD_FAILURE() << "symbols of the entity table not found";
    return 0;
  }
  alignas(CnCharacterEntityTable) unsigned char table[sizeof(CnCharacterEntityTable)];
  construct(table, nullptr);
  const ULONG code = translate(table, "amp");
  destroy(table);
  return code;
}

TEST(LibraryFolderChild, LoadsThroughARelativePathThenChangesFolder) {
  if (!vxtest::IsChild()) GTEST_SKIP() << "runs as a child process only";
  EXPECT_EQ(ChildTranslatesAmpThroughLoadedCopy(), 99u);  // the table beside the library
}

// Installed, the data files lie in lib/vxbase/: that folder, when present,
// is preferred to the library's own.
TEST(LibraryFolderTest, DataFolderBesideTheLibraryIsPreferred) {
  const std::string library = vx::platform::SelfModuleDirectory() + "/" + kLibraryName;
  if (!vxtest::FileExists(library)) GTEST_SKIP() << "no shared library beside the test binary";
  vxtest::TempDir dir;
  ASSERT_TRUE(std::filesystem::create_directories(dir.File("lib/vxbase")));
  vxtest::WriteFile(dir.File("lib/") + kLibraryName, vxtest::ReadFile(library));
  vxtest::WriteFile(dir.File("lib/entities.txt"), "amp 99\n");
  vxtest::WriteFile(dir.File("lib/vxbase/entities.txt"), "amp 77\n");
  EXPECT_EQ(vxtest::RunChild("LibraryFolderChild.ReadsTheDataFolder", dir.File("")), 0);
}

TEST(LibraryFolderChild, ReadsTheDataFolder) {
  if (!vxtest::IsChild()) GTEST_SKIP() << "runs as a child process only";
  EXPECT_EQ(ChildTranslatesAmpThroughLoadedCopy(), 77u);
}

// Every supported system that is not Windows answers as a modern NT system.
TEST(IsWindows2000Test, TrueOnThisSystem) { EXPECT_TRUE(IsWindows2000()); }

}  // namespace
