#include "platform/named_mutex.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#include <sddl.h>
#endif

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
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

#ifdef _WIN32
// A mutex another account made first under the name (to hold it against the
// user's processes) is refused, not shared.
TEST(NamedMutexTest, MutexMadeByAnotherOwnerIsRefused) {
  const std::string name = UniqueName("squatted");
  // The name as the library spells it in the kernel's namespace.
  const std::string escaped = "VXBase.Mutex.vxbase test/squatted%5C" + std::to_string(::getpid());
  PSECURITY_DESCRIPTOR sd = nullptr;
  ASSERT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorA("O:SYD:(A;;GA;;;WD)", SDDL_REVISION_1, &sd,
                                                                     nullptr));
  SECURITY_ATTRIBUTES sa{sizeof sa, sd, FALSE};
  HANDLE squatter = ::CreateMutexA(&sa, FALSE, escaped.c_str());
  ::LocalFree(sd);
  ASSERT_NE(squatter, nullptr);
  NamedMutex m;
  Status s = m.Open(name);
  EXPECT_FALSE(s.ok());
  EXPECT_EQ(s.error(), EACCES);
  EXPECT_FALSE(m.IsOpen());
  ::CloseHandle(squatter);
  EXPECT_TRUE(m.Open(name).ok());  // gone with its last handle: made afresh
}
#endif

TEST(NamedMutexTest, LockFilesArePrivateToTheUser) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows keeps named mutexes in the kernel's namespace, not in lock files";
#else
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
#endif
}

// Child half: takes the mutex, tells the parent by creating the marker file
// named first in its argument, then waits to be killed while holding it.
TEST(NamedMutexChild, HoldUntilKilled) {
  if (!vxtest::IsChild()) GTEST_SKIP() << "runs as a child process only";
  std::string arg = vxtest::ChildArg();
  std::string marker = arg.substr(0, arg.find('|'));
  std::string name = arg.substr(arg.find('|') + 1);
  NamedMutex m;
  ASSERT_TRUE(m.Open(name).ok());
  ASSERT_TRUE(m.Lock().ok());
  vxtest::WriteFile(marker + ".tmp", "x");
  ASSERT_EQ(std::rename((marker + ".tmp").c_str(), marker.c_str()), 0);
  for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

TEST(NamedMutexTest, AProcessThatDiesHoldingItReleasesIt) {
  vxtest::TempDir dir;
  const std::string marker = dir.File("held");
  const std::string name = UniqueName("abandoned");
  vxtest::ChildProcess child("NamedMutexChild.HoldUntilKilled", marker + "|" + name);
  ASSERT_GT(child.pid(), 0);
  // The child creates the marker once it holds the mutex.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (!vxtest::FileExists(marker)) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the child never took the mutex";
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  child.Kill();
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
#ifdef _WIN32
  GTEST_SKIP() << "Windows keeps named mutexes in the kernel's namespace: no lock files";
#else
  const char* run_folder = std::getenv("VX_TEST_RUNTIME_DIR");
  ASSERT_NE(run_folder, nullptr);
  std::string folder;
  ASSERT_TRUE(vx::platform::NamedMutex::LockDirectory(&folder).ok());
  EXPECT_EQ(folder, run_folder);
  EXPECT_NE(folder, "/tmp/vxbase-" + std::to_string(::geteuid()));
#endif
}
}  // namespace
