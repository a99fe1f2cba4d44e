/*
 * On Windows, checks that each shell folder is a drive-absolute path with no trailing backslash,
 * and that it exists after kCreate. Elsewhere, the test steers HOME and XDG_DATA_HOME into a
 * temporary folder through ScopedEnv. It then checks the fallback order, creation, and failure
 * when the data folder is a file.
 */
#include "platform/shell_folders.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>

#include "platform/file.h"
#include "testing/test_support.h"

namespace vx::platform {
namespace {

#ifdef _WIN32
// The shell's own folders: absolute, and there once asked for.
TEST(ShellFoldersTest, AreTheShellsFolders) {
  for (ShellFolder folder : {ShellFolder::kAppData, ShellFolder::kLocalAppData, ShellFolder::kDocuments}) {
    SCOPED_TRACE(static_cast<int>(folder));
    std::string path;
    ASSERT_TRUE(GetShellFolder(folder, FolderCreation::kCreate, &path));
    ASSERT_GE(path.size(), 3u);
    EXPECT_EQ(path.substr(1, 2), ":\\");
    EXPECT_NE(path.back(), '\\');
    EXPECT_TRUE(IsDirectory(path));
  }
}

#else
// Sets an environment variable for one test and restores it afterwards.
class ScopedEnv {
 public:
  // Only the pointer `name` is kept, so its string must outlive the object. Any old value is
  // copied out before setenv overwrites it; a null `value` unsets the variable.
  ScopedEnv(const char* name, const char* value) : m_name(name) {
    if (const char* old = getenv(name)) m_old = old;
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  // Restores the value seen at construction, or unsets the variable if it was absent then.
  ~ScopedEnv() {
    if (m_old)
      setenv(m_name, m_old->c_str(), 1);
    else
      unsetenv(m_name);
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* m_name;
  std::optional<std::string> m_old;
};

TEST(ShellFoldersTest, FollowTheXdgVariables) {
  vxtest::TempDir dir;
  ScopedEnv home("HOME", dir.File("home").c_str());
  std::string path;
  {
    // The trailing slash of "data/" is dropped from the answer, and kLocateOnly leaves the folder
    // uncreated.
    ScopedEnv data("XDG_DATA_HOME", dir.File("data/").c_str());
    ASSERT_TRUE(GetShellFolder(ShellFolder::kLocalAppData, FolderCreation::kLocateOnly, &path));
    EXPECT_EQ(path, dir.File("data"));
    EXPECT_FALSE(IsDirectory(path));
    // kAppData answers the same data folder, and kCreate now creates it.
    ASSERT_TRUE(GetShellFolder(ShellFolder::kAppData, FolderCreation::kCreate, &path));
    EXPECT_EQ(path, dir.File("data"));
    EXPECT_TRUE(IsDirectory(path));
  }
  {
    // A relative XDG_DATA_HOME is ignored, as the XDG rules say.
    ScopedEnv data("XDG_DATA_HOME", "relative/data");
    // The relative value falls back to $HOME/.local/share, whose missing parents are created too.
    ASSERT_TRUE(GetShellFolder(ShellFolder::kLocalAppData, FolderCreation::kCreate, &path));
    EXPECT_EQ(path, dir.File("home/.local/share"));
    EXPECT_TRUE(IsDirectory(path));
  }
  // With neither variable steering it, the documents folder is expected under the temporary home.
  ASSERT_TRUE(GetShellFolder(ShellFolder::kDocuments, FolderCreation::kLocateOnly, &path));
  EXPECT_EQ(path, dir.File("home/Documents"));

  vxtest::WriteFile(dir.File("file"), "");
  // XDG_DATA_HOME names a regular file, so creating the folder there must fail.
  ScopedEnv data("XDG_DATA_HOME", dir.File("file").c_str());
  EXPECT_FALSE(GetShellFolder(ShellFolder::kLocalAppData, FolderCreation::kCreate, &path).ok());
}

#endif

}  // namespace
}  // namespace vx::platform
