// Folder-tree copies on real folders: what is copied, what is never followed
// or entered, and what is skipped.
#include "platform/directory_copy.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "testing/test_support.h"

namespace vx::platform {
namespace {

using vxtest::ReadFile;
using vxtest::TempDir;
using vxtest::WriteFile;

#ifndef _WIN32
// Returns the text stored in the link itself, without following it; readlink writes no NUL, so n
// bounds the string, and an error gives an empty string.
std::string LinkText(const std::string& path) {
  char buf[4096];
  ssize_t n = ::readlink(path.c_str(), buf, sizeof buf - 1);
  if (n < 0) return std::string();
  return std::string(buf, static_cast<std::size_t>(n));
}

// lstat inspects the name itself, so a link counts as a link even when its target is missing.
bool IsLink(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}
#endif

// A data folder with subfolders, links that point out of it and a fifo
// (Windows: the subfolders and files only).
struct DataFolder {
  TempDir dir;
  std::string src = dir.File("Data");
  std::string outside = dir.File("outside");
  // Builds Data with a.txt, sub/b.txt and sub/deeper/c.txt, plus outside/secret.txt beside it,
  // which the copy must never reach.
  DataFolder() {
    vxtest::MakeDirectory(src, 0755);
    vxtest::MakeDirectory(src + "/sub", 0755);
    vxtest::MakeDirectory(src + "/sub/deeper", 0755);
    vxtest::MakeDirectory(outside, 0755);
    WriteFile(src + "/a.txt", "alpha");
    WriteFile(src + "/sub/b.txt", "beta");
    WriteFile(src + "/sub/deeper/c.txt", "gamma");
    WriteFile(outside + "/secret.txt", "secret");
#ifndef _WIN32
    // An absolute link to a file outside Data and, in sub, a relative one; the copy must reproduce
    // their target text, not what they lead to.
    EXPECT_EQ(::symlink((outside + "/secret.txt").c_str(), (src + "/file_link").c_str()), 0);
    EXPECT_EQ(::symlink("../outside", (src + "/sub/folder_link").c_str()), 0);
    // A fifo the copy must skip rather than open, since opening one for reading can block.
    EXPECT_EQ(::mkfifo((src + "/pipe").c_str(), 0600), 0);
#endif
  }
};

TEST(DirectoryCopy, CopiesTreeAndRecreatesLinksWithoutFollowingThem) {
  DataFolder data;
  std::string target = data.dir.File("Data_backup");
  DirectoryCopyStats stats;
  // On POSIX: 3 files (a, b, c), 2 links recreated, 1 skipped entry (the fifo) and 3 folders.
  ASSERT_TRUE(CopyDirectoryTree(data.src, target, false, &stats).ok());
  EXPECT_EQ(ReadFile(target + "/a.txt"), "alpha");
  EXPECT_EQ(ReadFile(target + "/sub/b.txt"), "beta");
  EXPECT_EQ(ReadFile(target + "/sub/deeper/c.txt"), "gamma");
#ifdef _WIN32
  EXPECT_EQ(stats.links, 0u);
  EXPECT_EQ(stats.skipped, 0u);
#else
  ASSERT_TRUE(IsLink(target + "/file_link"));
  // The recreated link keeps the absolute target text, rather than holding a copy of secret.txt.
  EXPECT_EQ(LinkText(target + "/file_link"), data.outside + "/secret.txt");
  ASSERT_TRUE(IsLink(target + "/sub/folder_link"));
  EXPECT_FALSE(vxtest::FileExists(target + "/pipe"));
  EXPECT_EQ(stats.links, 2u);
  EXPECT_EQ(stats.skipped, 1u);  // the fifo
#endif
  EXPECT_EQ(stats.files, 3u);
  EXPECT_EQ(stats.folders, 3u);

  // A second copy overwrites; with fail_if_exists it keeps what is there.
  WriteFile(data.src + "/a.txt", "changed");
  WriteFile(target + "/sub/b.txt", "kept");
  // fail_if_exists leaves both existing files: a.txt stays "alpha" although the source now says
  // "changed", and the planted "kept" survives.
  ASSERT_TRUE(CopyDirectoryTree(data.src, target, true, &stats).ok());
  EXPECT_EQ(ReadFile(target + "/a.txt"), "alpha");
  EXPECT_EQ(ReadFile(target + "/sub/b.txt"), "kept");
  // A null stats pointer is accepted; this overwriting pass restores b.txt and brings in the
  // changed a.txt.
  ASSERT_TRUE(CopyDirectoryTree(data.src, target, false, nullptr).ok());
  EXPECT_EQ(ReadFile(target + "/a.txt"), "changed");
  EXPECT_EQ(ReadFile(target + "/sub/b.txt"), "beta");
}

TEST(DirectoryCopy, NeverEntersItsOwnTarget) {
  DataFolder data;
  // The target lies inside the source tree, so a plain walk would come upon it while copying sub.
  std::string target = data.src + "/sub/Data_backup";
  DirectoryCopyStats stats;
  ASSERT_TRUE(CopyDirectoryTree(data.src, target, false, &stats).ok());
  EXPECT_EQ(ReadFile(target + "/sub/deeper/c.txt"), "gamma");
  EXPECT_FALSE(vxtest::FileExists(target + "/sub/Data_backup"));
  // Copying a folder onto itself is refused.
  EXPECT_FALSE(CopyDirectoryTree(data.src, data.src + "/.", false, nullptr).ok());
}

TEST(DirectoryCopy, DoesNotWriteThroughLinksInTheTarget) {
#ifdef _WIN32
  GTEST_SKIP() << "needs symbolic links, which Windows gives only to privileged users";
#else
  DataFolder data;
  std::string target = data.dir.File("Data_backup");
  vxtest::MakeDirectory(target, 0755);
  WriteFile(data.outside + "/victim.txt", "untouched");
  // Planted links named like source entries, a.txt to a file outside and sub to the outside
  // folder; writing through either would change outside.
  ASSERT_EQ(::symlink((data.outside + "/victim.txt").c_str(), (target + "/a.txt").c_str()), 0);
  ASSERT_EQ(::symlink(data.outside.c_str(), (target + "/sub").c_str()), 0);
  DirectoryCopyStats stats;
  ASSERT_TRUE(CopyDirectoryTree(data.src, target, false, &stats).ok());
  EXPECT_EQ(ReadFile(data.outside + "/victim.txt"), "untouched");
  EXPECT_FALSE(vxtest::FileExists(data.outside + "/b.txt"));
  // At least the two linked names are skipped instead of being written through.
  EXPECT_GE(stats.skipped, 2u);
#endif
}

TEST(DirectoryCopy, MissingSourceFails) {
  TempDir dir;
  // A source that cannot be opened as a folder fails the whole call.
  EXPECT_FALSE(CopyDirectoryTree(dir.File("absent"), dir.File("absent_backup"), false, nullptr).ok());
}

// The child half: copies as an unprivileged user, for whom the entries that
// the parent made with mode 000 cannot be read.
TEST(DirectoryCopy, ChildCopiesAsUnprivilegedUser) {
  // Started only through RunChild by the test below, which passes the temporary folder as its
  // argument.
  if (!vxtest::IsChild()) GTEST_SKIP() << "runs as a child process only";
#ifndef _WIN32
  // Root ignores permission bits, so the child drops to an unprivileged group and user; setgid
  // comes first because after setuid the process may no longer change its group.
  if (::geteuid() == 0) {
    ASSERT_EQ(::setgid(65534), 0);
    ASSERT_EQ(::setuid(65534), 0);
  }
#endif
  std::string base = vxtest::ChildArg();
  DirectoryCopyStats stats;
  ASSERT_TRUE(CopyDirectoryTree(base + "/Data", base + "/Data_backup", false, &stats).ok());
  // 2 files copied (readable.txt, open/inner.txt) and 2 entries skipped (unreadable.txt and the
  // locked folder).
  EXPECT_EQ(stats.files, 2u);
  EXPECT_EQ(stats.skipped, 2u);
}

TEST(DirectoryCopy, SkipsUnreadableEntriesAndCopiesTheRest) {
#ifdef _WIN32
  GTEST_SKIP() << "needs POSIX permission bits and a second user id";
#else
  TempDir dir;
  std::string src = dir.File("Data");
  vxtest::MakeDirectory(src, 0755);
  vxtest::MakeDirectory(src + "/locked", 0755);
  vxtest::MakeDirectory(src + "/open", 0755);
  WriteFile(src + "/readable.txt", "r");
  WriteFile(src + "/open/inner.txt", "i");
  WriteFile(src + "/unreadable.txt", "u");
  WriteFile(src + "/locked/hidden.txt", "h");
  ::chmod((src + "/unreadable.txt").c_str(), 0);
  ::chmod((src + "/locked").c_str(), 0);
  ::chmod(dir.path().c_str(), 0777);  // the unprivileged child writes the backup here
  // The copy runs in a child so that it can give up root without affecting this process; exit
  // status 0 means its expectations held.
  ASSERT_EQ(vxtest::RunChild("DirectoryCopy.ChildCopiesAsUnprivilegedUser", dir.path()), 0);
  std::string target = dir.File("Data_backup");
  EXPECT_EQ(ReadFile(target + "/readable.txt"), "r");
  EXPECT_EQ(ReadFile(target + "/open/inner.txt"), "i");
  // The mode-000 file and folder were skipped, so neither name appears in the backup.
  EXPECT_FALSE(vxtest::FileExists(target + "/unreadable.txt"));
  EXPECT_FALSE(vxtest::FileExists(target + "/locked"));
  ::chmod((src + "/locked").c_str(), 0755);  // so that the folder can be removed
#endif
}

}  // namespace
}  // namespace vx::platform
