// The documents folder from the XDG user-dirs file, and the account names.
#include "platform/user_folders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/file.h"
#include "platform/shell_folders.h"
#include "platform/user_account.h"
#include "testing/test_support.h"

namespace vx::platform {
namespace {

// With home "/h", the second row shows CRLF line ends and leading blanks accepted and the trailing
// '/' of "$HOME/Dokumente/" dropped; a backslash before a quote gives a literal quote.
TEST(UserFolders, ParsesDocumentsEntry) {
  struct Case {
    const char* text;
    bool found;
    const char* path;
  } cases[] = {
      {"XDG_DOCUMENTS_DIR=\"$HOME/Documents\"\n", true, "/h/Documents"},
      {"# comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\r\n  XDG_DOCUMENTS_DIR=\"$HOME/Dokumente/\"\r\n", true,
       "/h/Dokumente"},
      {"XDG_DOCUMENTS_DIR=\"/srv/docs\"", true, "/srv/docs"},
      {"XDG_DOCUMENTS_DIR=\"$HOME\"", true, "/h"},
      {"XDG_DOCUMENTS_DIR=\"$HOME/My\\\"Docs\"", true, "/h/My\"Docs"},
      {"XDG_DOCUMENTS_DIR=\"/a\"\nXDG_DOCUMENTS_DIR=\"/b\"\n", true, "/b"},  // the last one counts
      // Forms the file does not use: never run through a shell, never taken.
      {"XDG_DOCUMENTS_DIR=\"relative/docs\"", false, ""},
      {"XDG_DOCUMENTS_DIR=\"$(rm -rf ~)\"", false, ""},
      {"XDG_DOCUMENTS_DIR=$HOME/Documents", false, ""},
      {"XDG_DOCUMENTS_DIR=\"$HOMEX/Documents\"", false, ""},
      {"XDG_DOCUMENTS_DIRX=\"/x\"", false, ""},
      {"XDG_DOCUMENTS_DIR=\"/unterminated", false, ""},
      {"", false, ""},
  };
#ifdef _WIN32
  // The skip comes after the table is built and returns from the test on Windows before any case
  // runs.
  GTEST_SKIP() << "the XDG user-dirs file is not read on Windows: the shell names the documents folder";
#endif
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Seeding `path` with "unchanged" shows that a false result leaves it as it was.
    std::string path = "unchanged";
    EXPECT_EQ(ParseUserDirsDocuments(c.text, "/h", &path), c.found);
    EXPECT_EQ(path, c.found ? c.path : "unchanged");
  }
}

using vxtest::ScopedEnv;

TEST(UserFolders, DocumentsFolderIsFoundAndCreated) {
#ifdef _WIN32
  GTEST_SKIP() << "$HOME and the XDG user-dirs file do not name Windows folders (see ShellFoldersTest)";
#endif
  vxtest::TempDir home;
  // HOME points at a fresh temporary folder and XDG_CONFIG_HOME at a cfg folder that does not
  // exist yet, so the first lookup finds no user-dirs file and falls back to ~/Documents.
  ScopedEnv home_env("HOME", home.path());
  ScopedEnv config_env("XDG_CONFIG_HOME", home.File("cfg"));
  std::string path;
  ASSERT_TRUE(LocateDocumentsFolder(&path).ok());
  EXPECT_EQ(path, home.File("Documents"));

  CreateDirectories(home.File("cfg"));
  // Once the file names "$HOME/Papers/Docs", it takes precedence over the ~/Documents fallback.
  vxtest::WriteFile(home.File("cfg/user-dirs.dirs"), "XDG_DOCUMENTS_DIR=\"$HOME/Papers/Docs\"\n");
  ASSERT_TRUE(LocateDocumentsFolder(&path).ok());
  EXPECT_EQ(path, home.File("Papers/Docs"));
  // Locating creates nothing; the folder appears only when GetShellFolder is called with kCreate.
  EXPECT_FALSE(IsDirectory(path));
  ASSERT_TRUE(GetShellFolder(ShellFolder::kDocuments, FolderCreation::kCreate, &path).ok());
  EXPECT_EQ(path, home.File("Papers/Docs"));
  EXPECT_TRUE(IsDirectory(path));
}

TEST(UserAccount, NamesTheUser) {
  std::string login, full, home;
  ASSERT_TRUE(UserLoginName(&login).ok());
  EXPECT_FALSE(login.empty());
  EXPECT_TRUE(UserFullName(&full).ok());
  // UserFullName keeps only the first comma-separated GECOS field, so no comma can remain, even
  // when the name is empty.
  EXPECT_EQ(full.find(','), std::string::npos);
  ASSERT_TRUE(UserHomeFolder(&home).ok());
  // UserHomeFolder takes $HOME only when it is absolute and otherwise the account's entry, so the
  // result is expected to be absolute.
  EXPECT_TRUE(std::filesystem::path(home).is_absolute()) << home;
}

}  // namespace
}  // namespace vx::platform
