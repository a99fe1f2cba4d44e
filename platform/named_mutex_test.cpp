#include "platform/named_mutex.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/thread.h"
#include "testing/test_support.h"

namespace vx::platform {
namespace {

std::string UniqueName(const char* what) {
  return std::string("vxbase test/") + what + "\\" + std::to_string(::getpid());
}

TEST(NamedMutexTest, HandlesOfOneNameExcludeEachOtherAcrossThreads) {
  const std::string name = UniqueName("threads");
  long counter = 0;  // guarded only by the named mutex
  std::vector<std::unique_ptr<Thread>> threads;
  for (int t = 0; t < 4; ++t) {
    threads.push_back(std::make_unique<Thread>());
    ASSERT_TRUE(threads.back()->Start([&] {
      NamedMutex mine;  // a handle of its own per thread
      if (!mine.Open(name).ok()) return 1u;
      for (int i = 0; i < 2000; ++i) {
        if (!mine.Lock().ok()) return 1u;
        long seen = counter;
        counter = seen + 1;
        mine.Unlock();
      }
      return 0u;
    }).ok());
  }
  for (auto& t : threads) {
    bool ended = false;
    t->Join(INFINITE, &ended);
    EXPECT_EQ(t->ExitCode(), 0u);
  }
  EXPECT_EQ(counter, 8000);
}

TEST(NamedMutexTest, IsRecursiveForItsOwnerThroughAnyHandle) {
  const std::string name = UniqueName("recursive");
  NamedMutex a, b;
  ASSERT_TRUE(a.Open(name).ok());
  ASSERT_TRUE(b.Open(name).ok());
  ASSERT_TRUE(a.Lock().ok());
  ASSERT_TRUE(b.Lock().ok()) << "the owner takes it again through another handle";
  Thread other;
  int other_result = 0;
  ASSERT_TRUE(other.Start([&] {
    other_result = a.Unlock().error();  // not the owner
    return 0u;
  }).ok());
  bool ended = false;
  other.Join(INFINITE, &ended);
  EXPECT_EQ(other_result, EPERM);
  EXPECT_TRUE(b.Unlock().ok());
  EXPECT_TRUE(a.Unlock().ok());
  EXPECT_EQ(a.Unlock().error(), EPERM) << "released as often as taken";
}

TEST(NamedMutexTest, RefusesBadNamesAndUseBeforeOpen) {
  NamedMutex m;
  EXPECT_EQ(m.Open("").error(), EINVAL);
  EXPECT_FALSE(m.Lock().ok());
  // Any byte may appear in a name, and long names are fine.
  EXPECT_TRUE(m.Open(std::string("../a/b\\c\n") + std::string(400, 'z')).ok());
  EXPECT_TRUE(m.Lock().ok());
  EXPECT_TRUE(m.Unlock().ok());
}

TEST(NamedMutexTest, LockFilesArePrivateToTheUser) {
  const std::string name = UniqueName("private");
  NamedMutex m;
  ASSERT_TRUE(m.Open(name).ok());
  std::string folder;
  ASSERT_TRUE(NamedMutex::LockDirectory(&folder).ok());
  struct stat st;
  ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 077, 0u);
  EXPECT_EQ(st.st_uid, ::geteuid());
  bool found = false;
  for (const char* prefix : {"vxbase-mutex-vxbase%20test%2Fprivate%5C"}) {
    std::string path = folder + "/" + prefix + std::to_string(::getpid());
    if (::lstat(path.c_str(), &st) == 0) {
      found = true;
      EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
  }
  EXPECT_TRUE(found);
}

// Child half: takes the mutex, tells the parent through the FIFO, then waits
// to be killed while holding it.
TEST(NamedMutexChild, HoldUntilKilled) {
  if (!vxtest::IsChild()) GTEST_SKIP() << "runs as a child process only";
  std::string arg = vxtest::ChildArg();
  std::string fifo = arg.substr(0, arg.find('|'));
  std::string name = arg.substr(arg.find('|') + 1);
  NamedMutex m;
  ASSERT_TRUE(m.Open(name).ok());
  ASSERT_TRUE(m.Lock().ok());
  int fd = ::open(fifo.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, "x", 1), 1);
  ::close(fd);
  for (;;) ::pause();
}

TEST(NamedMutexTest, AProcessThatDiesHoldingItReleasesIt) {
  vxtest::TempDir dir;
  const std::string fifo = dir.File("held");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string name = UniqueName("abandoned");
  vxtest::ChildProcess child("NamedMutexChild.HoldUntilKilled", fifo + "|" + name);
  int fd = ::open(fifo.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  char c = 0;
  ASSERT_EQ(::read(fd, &c, 1), 1) << "the child took the mutex";
  ::close(fd);
  child.Kill(SIGKILL);
  child.Wait();
  NamedMutex m;
  ASSERT_TRUE(m.Open(name).ok());
  EXPECT_TRUE(m.Lock().ok());  // would block forever if the lock had survived
  EXPECT_TRUE(m.Unlock().ok());
}

}  // namespace
}  // namespace vx::platform

namespace {
// The test run's own runtime folder (made by the test main, removed at its
// end) holds the lock files of every test process, so that runs leave none
// behind in the user's lock folder.
TEST(NamedMutexTest, TestRunsKeepTheirLockFilesInAFolderOfTheirOwn) {
  const char* run_folder = std::getenv("VX_TEST_RUNTIME_DIR");
  ASSERT_NE(run_folder, nullptr);
  std::string folder;
  ASSERT_TRUE(vx::platform::NamedMutex::LockDirectory(&folder).ok());
  EXPECT_EQ(folder, run_folder);
  EXPECT_NE(folder, "/tmp/vxbase-" + std::to_string(::geteuid()));
}
}  // namespace
