// Batches of profile calls: one read-modify-write for many calls, nothing in
// the file before the commit, and the old file intact when the process dies
// inside a batch.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/profile.h"
#include "testing/test_support.h"

namespace vx::platform {
namespace {

std::string Read(const std::string& file, const char* section, const char* key) {
  std::string v;
  return ReadProfileValue(file, section, key, &v) ? v : "<absent>";
}

ino_t Inode(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

TEST(ProfileBatch, GathersWritesIntoOneReplace) {
  vxtest::TempDir dir;
  const std::string file = dir.File("a.ini");
  vxtest::WriteFile(file, "[s]\r\nk=old\r\n");
  {
    ProfileBatch batch(file);
    ASSERT_TRUE(batch.active());
    ASSERT_TRUE(WriteProfileString(file, "s", "k", "new").ok());
    ASSERT_TRUE(WriteProfileString(file, "t", "x", "1").ok());
    EXPECT_EQ(Read(file, "s", "k"), "new");  // the batch sees its own writes
    EXPECT_EQ(vxtest::ReadFile(file), "[s]\r\nk=old\r\n");  // the file does not, yet
    ProfileBatch nested(file);
    EXPECT_FALSE(nested.active());
    ASSERT_TRUE(DeleteProfileKey(file, "t", "x").ok());
    ASSERT_TRUE(batch.Commit().ok());
    EXPECT_FALSE(batch.active());
  }
  EXPECT_EQ(vxtest::ReadFile(file), "[s]\r\nk=new\r\n[t]\r\n");

  // A batch that changes nothing leaves the file alone.
  const ino_t before = Inode(file);
  {
    ProfileBatch batch(file);
    ASSERT_TRUE(WriteProfileString(file, "s", "k", "new").ok());
  }
  EXPECT_EQ(Inode(file), before);
}

TEST(ProfileBatch, StartsFromAnEmptyFileAndDeletes) {
  vxtest::TempDir dir;
  const std::string file = dir.File("a.ini");
  vxtest::WriteFile(file, "[keep]\r\nk=1\r\n");
  {
    ProfileBatch batch(file, ProfileBatch::Start::kEmptyFile);
    EXPECT_EQ(Read(file, "keep", "k"), "<absent>");
    ASSERT_TRUE(WriteProfileString(file, "fresh", "k", "2").ok());
    EXPECT_EQ(vxtest::ReadFile(file), "[keep]\r\nk=1\r\n");
  }
  EXPECT_EQ(vxtest::ReadFile(file), "[fresh]\r\nk=2\r\n");
  {
    ProfileBatch batch(file);
    ASSERT_TRUE(DeleteProfileFile(file).ok());
    EXPECT_TRUE(vxtest::FileExists(file));
  }
  EXPECT_FALSE(vxtest::FileExists(file));
}

TEST(ProfileBatch, ChildDiesInsideBatch) {
  if (!vxtest::IsChild()) GTEST_SKIP() << "runs as a child process only";
  const std::string file = vxtest::ChildArg();
  ProfileBatch batch(file, ProfileBatch::Start::kEmptyFile);
  WriteProfileString(file, "half", "k", "1");
  std::_Exit(3);
}

TEST(ProfileBatch, ProcessKilledInsideBatchLeavesTheOldFile) {
  vxtest::TempDir dir;
  const std::string file = dir.File("a.ini");
  vxtest::WriteFile(file, "[user]\r\nemail=a@b\r\n");
  EXPECT_EQ(vxtest::RunChild("ProfileBatch.ChildDiesInsideBatch", file), 3);
  EXPECT_EQ(vxtest::ReadFile(file), "[user]\r\nemail=a@b\r\n");
  // The lock died with the child: writes go on.
  ASSERT_TRUE(WriteProfileString(file, "user", "email", "c@d").ok());
  EXPECT_EQ(Read(file, "user", "email"), "c@d");
}

}  // namespace
}  // namespace vx::platform
