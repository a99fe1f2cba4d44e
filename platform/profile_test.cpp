#include "platform/profile.h"

#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#include <sddl.h>
#else
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#endif
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/runtime_folder.h"
#include "testing/test_support.h"

namespace vx::platform {
namespace {

std::string Read(const std::string& file, const char* section, const char* key,
                 const char* def = "<default>") {
  char buf[1024];
  ReadProfileString(file, section, key, def, buf, sizeof buf);
  return buf;
}

TEST(ProfileTest, WriteThenReadThroughTheFile) {
  vxtest::TempDir dir;
  const std::string f = dir.File("s.ini");
  EXPECT_EQ(Read(f, "a", "k"), "<default>");
  EXPECT_FALSE(vxtest::FileExists(f));  // reading creates nothing but the lock

  ASSERT_TRUE(WriteProfileString(f, "a", "k", "v"));
  ASSERT_TRUE(WriteProfileString(f, "", "top", "1"));
  ASSERT_TRUE(WriteProfileString(f, "a", "empty", ""));
  EXPECT_EQ(vxtest::ReadFile(f), "[a]\r\nk=v\r\nempty=\r\n[]\r\ntop=1\r\n");
  EXPECT_EQ(Read(f, "A", "K"), "v");
  EXPECT_EQ(Read(f, "", "top"), "1");
  EXPECT_EQ(Read(f, "a", "empty"), "");  // present but empty: not the default
  EXPECT_EQ(Read(f, "a", "missing", nullptr), "");

  char small[4];
  std::memset(small, '#', sizeof small);
  ASSERT_TRUE(WriteProfileString(f, "a", "long", "abcdef"));
  EXPECT_EQ(ReadProfileString(f, "a", "long", "", small, sizeof small), 3u);
  EXPECT_STREQ(small, "abc");
  EXPECT_EQ(ReadProfileString(f, "a", "long", "", small, 0), 0u);

  ASSERT_TRUE(WriteProfileString(f, "a", "k", nullptr));  // a null value deletes the key
  EXPECT_EQ(Read(f, "a", "k"), "<default>");
  ASSERT_TRUE(WriteProfileString(f, "a", nullptr, nullptr));  // a null key the section
  EXPECT_EQ(vxtest::ReadFile(f), "[]\r\ntop=1\r\n");
}

TEST(ProfileTest, WritingTheSameValueLeavesTheFileAlone) {
  vxtest::TempDir dir;
  const std::string f = dir.File("s.ini");
  vxtest::WriteFile(f, "[a]\nk = v\n");
  struct stat before, after;
  ASSERT_EQ(stat(f.c_str(), &before), 0);
  ASSERT_TRUE(WriteProfileString(f, "a", "k", "v"));
  ASSERT_EQ(stat(f.c_str(), &after), 0);
  EXPECT_EQ(before.st_ino, after.st_ino);
  EXPECT_EQ(vxtest::ReadFile(f), "[a]\nk = v\n");
}

TEST(ProfileTest, SectionReadFillsTheBufferAsWindowsDoes) {
  vxtest::TempDir dir;
  const std::string f = dir.File("s.ini");
  vxtest::WriteFile(f, "[a]\r\nk=v\r\n;c\r\nxy\r\n[e]\r\n");  // lines "k=v", "xy": 7 characters
  char buf[16];
  EXPECT_EQ(ReadProfileSection(f, "a", buf, sizeof buf), 7u);
  EXPECT_EQ(std::string(buf, 8), std::string("k=v\0xy\0\0", 8));
  std::vector<std::string> lines;
  EXPECT_TRUE(ReadProfileSectionLines(f, "a", &lines));
  EXPECT_EQ(lines, (std::vector<std::string>{"k=v", "xy"}));

  // 7 characters and the final NUL exactly fill 8 bytes: too small.
  std::memset(buf, '#', sizeof buf);
  EXPECT_EQ(ReadProfileSection(f, "a", buf, 8), 6u);
  EXPECT_EQ(buf[6], '\0');
  EXPECT_EQ(buf[7], '\0');
  std::memset(buf, '#', sizeof buf);
  EXPECT_EQ(ReadProfileSection(f, "a", buf, 7), 5u);
  EXPECT_EQ(std::string(buf, 7), std::string("k=v\0\0##", 7));
  EXPECT_EQ(ReadProfileSection(f, "a", buf, 9), 7u);
  EXPECT_EQ(ReadProfileSection(f, "a", buf, 3), 1u);  // no whole line fits
  EXPECT_EQ(std::string(buf, 2), std::string("\0\0", 2));

  EXPECT_EQ(ReadProfileSection(f, "e", buf, sizeof buf), 0u);
  EXPECT_EQ(ReadProfileSection(f, "missing", buf, sizeof buf), 0u);
  EXPECT_EQ(buf[0], '\0');
  EXPECT_FALSE(ReadProfileSectionLines(f, "missing", &lines));
}

TEST(ProfileTest, StructuresCheckSizeAndChecksum) {
  vxtest::TempDir dir;
  const std::string f = dir.File("s.ini");
  const unsigned char data[4] = {0x00, 0x01, 0xAB, 0xFF};
  ASSERT_TRUE(WriteProfileStruct(f, "b", "v", data, 4));
  EXPECT_EQ(Read(f, "b", "v"), "0001ABFFAB");
  unsigned char out[8] = {};
  EXPECT_TRUE(ReadProfileStruct(f, "b", "v", out, 4));
  EXPECT_EQ(std::memcmp(out, data, 4), 0);
  unsigned char untouched[8] = {7, 7, 7, 7, 7, 7, 7, 7};
  EXPECT_FALSE(ReadProfileStruct(f, "b", "v", untouched, 2));
  EXPECT_FALSE(ReadProfileStruct(f, "b", "missing", untouched, 4));
  for (unsigned char c : untouched) EXPECT_EQ(c, 7);
  ASSERT_TRUE(WriteProfileStruct(f, "b", "empty", nullptr, 0));
  EXPECT_EQ(Read(f, "b", "empty"), "00");
}

TEST(ProfileTest, NothingCanInjectALineOrASection) {
  vxtest::TempDir dir;
  const std::string f = dir.File("s.ini");
  ASSERT_TRUE(WriteProfileString(f, "a", "k", "first\r\n[evil]\r\nx=1"));
  EXPECT_EQ(vxtest::ReadFile(f), "[a]\r\nk=first\r\n");
  EXPECT_EQ(Read(f, "evil", "x"), "<default>");

  const char* bad_sections[] = {"x]", "[x", "a\r\nb"};
  for (const char* s : bad_sections) {
    Status st = WriteProfileString(f, s, "k", "v");
    EXPECT_FALSE(st.ok()) << s;
    EXPECT_EQ(st.error(), EINVAL);
  }
  const char* bad_keys[] = {"", "a=b", "[k", "k]", "a\nb", ";k"};
  for (const char* k : bad_keys) {
    EXPECT_FALSE(WriteProfileString(f, "a", k, "v").ok()) << k;
    EXPECT_FALSE(WriteProfileStruct(f, "a", k, "x", 1).ok()) << k;
  }
  EXPECT_EQ(vxtest::ReadFile(f), "[a]\r\nk=first\r\n");
}

// A file that cannot be read is never replaced; a file whose temporary
// companion cannot be made is written in place.
TEST(ProfileTest, FailedWritesLeaveTheFileAsItWas) {
  vxtest::TempDir dir;
  const std::string f = dir.File("s.ini");
  vxtest::WriteFile(f, "[a]\nk=v\n");
  ASSERT_EQ(vxtest::MakeDirectory(ProfileTempPath(f), 0700), 0);  // the temporary file cannot be made
  struct stat before, after;
  ASSERT_EQ(stat(f.c_str(), &before), 0);
  EXPECT_TRUE(WriteProfileString(f, "a", "k", "new").ok());
  ASSERT_EQ(stat(f.c_str(), &after), 0);
  EXPECT_EQ(before.st_ino, after.st_ino);
  EXPECT_EQ(vxtest::ReadFile(f), "[a]\nk=new\n");
  EXPECT_EQ(Read(f, "a", "k"), "new");

  const std::string unreadable = dir.File("folder.ini");
  ASSERT_EQ(vxtest::MakeDirectory(unreadable, 0700), 0);
  EXPECT_FALSE(WriteProfileString(unreadable, "a", "k", "v").ok());
  EXPECT_EQ(Read(unreadable, "a", "k"), "<default>");

  EXPECT_FALSE(WriteProfileString(dir.File("no/such/folder.ini"), "a", "k", "v").ok());
  EXPECT_FALSE(WriteProfileString("", "a", "k", "v").ok());  // no settings file located yet
  EXPECT_EQ(Read("", "a", "k"), "<default>");
}

// Writers that share no lock (other accounts) each write a temporary file
// of their own: a write never removes or renames over the file that another
// live process is still writing, and removes what killed writers left.
TEST(ProfileTest, TemporaryFilesOfOtherWritersAreLeftAlone) {
#ifdef _WIN32
  GTEST_SKIP() << "needs fork to get the id of a process that has ended";
#else
  vxtest::TempDir dir;
  const std::string f = dir.File("s.ini");
  vxtest::WriteFile(f, "[a]\nk=v\n");
  const std::string live = f + ".1.tmp";  // pid 1 never ends
  vxtest::WriteFile(live, "[a]\nk=half");
  pid_t child = fork();
  if (child == 0) _exit(0);
  ASSERT_GT(child, 0);
  ASSERT_EQ(waitpid(child, nullptr, 0), child);
  const std::string dead = f + "." + std::to_string(child) + ".tmp";
  vxtest::WriteFile(dead, "[a]\nk=killed");
  ASSERT_TRUE(WriteProfileString(f, "a", "k", "mine"));
  EXPECT_EQ(vxtest::ReadFile(f), "[a]\nk=mine\n");
  EXPECT_EQ(vxtest::ReadFile(live), "[a]\nk=half");
  EXPECT_FALSE(vxtest::FileExists(dead));
  EXPECT_FALSE(vxtest::FileExists(ProfileTempPath(f)));
#endif
}

// Without a usable lock file reads still see the file as it is, and
// writes fail.
TEST(ProfileTest, ReadsWorkWithoutALockFile) {
  vxtest::TempDir dir;
  const std::string f = dir.File("s.ini");
  vxtest::WriteFile(f, "[a]\nk=1\n");
  ASSERT_EQ(vxtest::MakeDirectory(ProfileLockPath(f), 0700), 0);
  EXPECT_FALSE(vxtest::FileExists(f + ".lock"));
  EXPECT_EQ(Read(f, "a", "k"), "1");
  vxtest::WriteFile(f, "[a]\nk=2\n");
  EXPECT_EQ(Read(f, "a", "k"), "2");
  EXPECT_FALSE(WriteProfileString(f, "a", "k", "3").ok());
  EXPECT_EQ(vxtest::ReadFile(f), "[a]\nk=2\n");
}

TEST(ProfileTest, GarbageFilesReadAsFarAsTheyMakeSenseAndSurviveWrites) {
  vxtest::TempDir dir;
  const std::string f = dir.File("s.ini");
  std::string garbage;
  for (int i = 0; i < 4096; ++i) garbage.push_back(static_cast<char>((i * 7919) & 0xFF));
  garbage += "\n[a]\nk=v\n" + std::string(1 << 20, 'x') + "\n[b]\nlast=1";  // no final line break
  vxtest::WriteFile(f, garbage);
  EXPECT_EQ(Read(f, "a", "k"), "v");
  EXPECT_EQ(Read(f, "b", "last"), "1");
  ASSERT_TRUE(WriteProfileString(f, "b", "next", "2"));
  std::string after = vxtest::ReadFile(f);
  EXPECT_EQ(after, garbage + "\r\nnext=2\r\n");
  EXPECT_EQ(Read(f, "b", "next"), "2");
}

// Another process's write is seen at once, although this process read (and
// cached) the file before; so is an edit by a program that ignores the lock.
TEST(ProfileTest, ReadsSeeOtherProcessesWrites) {
  vxtest::TempDir dir;
  const std::string f = dir.File("s.ini");
  ASSERT_TRUE(WriteProfileString(f, "a", "k", "parent"));
  for (int round = 0; round < 3; ++round) {
    EXPECT_EQ(Read(f, "a", "k"), round == 0 ? "parent" : "child" + std::to_string(round - 1));
    std::string value = "child" + std::to_string(round);
    ASSERT_EQ(vxtest::RunChild("ProfileChild.WriteOneValue", f + "\n" + value), 0);
    EXPECT_EQ(Read(f, "a", "k"), value);
  }
  vxtest::WriteFile(f, "[a]\r\nk=edited\r\n");
  EXPECT_EQ(Read(f, "a", "k"), "edited");
}

TEST(ProfileChild, WriteOneValue) {
  if (!vxtest::IsChild()) GTEST_SKIP() << "runs as a child process only";
  std::string arg = vxtest::ChildArg();
  std::size_t nl = arg.find('\n');
  ASSERT_TRUE(WriteProfileString(arg.substr(0, nl), "a", "k", arg.substr(nl + 1).c_str()));
}

// Writes keys <prefix>0 .. <prefix><count-1> with values v0.. in order.
TEST(ProfileChild, WriteManyKeys) {
  if (!vxtest::IsChild()) GTEST_SKIP() << "runs as a child process only";
  std::istringstream in(vxtest::ChildArg());
  std::string file, prefix;
  int count = 0;
  std::getline(in, file);
  std::getline(in, prefix);
  in >> count;
  for (int i = 0; i < count; ++i) {
    std::string key = prefix + std::to_string(i);
    ASSERT_TRUE(WriteProfileString(file, "keys", key.c_str(), ("v" + std::to_string(i)).c_str()));
  }
}

TEST(ProfileTest, ThreadsNeverLoseEachOthersWrites) {
  vxtest::TempDir dir;
  const std::string f = dir.File("s.ini");
  constexpr int kThreads = 4, kKeys = 150;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&f, t] {
      for (int i = 0; i < kKeys; ++i) {
        std::string key = "t" + std::to_string(t) + "_" + std::to_string(i);
        WriteProfileString(f, "keys", key.c_str(), std::to_string(i).c_str());
        char buf[32];
        ReadProfileString(f, "keys", key.c_str(), "", buf, sizeof buf);
        EXPECT_EQ(std::string(buf), std::to_string(i));
      }
    });
  }
  for (std::thread& t : threads) t.join();
  std::vector<std::string> lines;
  ASSERT_TRUE(ReadProfileSectionLines(f, "keys", &lines));
  EXPECT_EQ(lines.size(), static_cast<std::size_t>(kThreads * kKeys));
}

TEST(ProfileTest, ProcessesNeverLoseEachOthersWrites) {
  vxtest::TempDir dir;
  const std::string f = dir.File("s.ini");
  constexpr int kKeys = 1000;
  {
    vxtest::ChildProcess a("ProfileChild.WriteManyKeys", f + "\na\n" + std::to_string(kKeys));
    vxtest::ChildProcess b("ProfileChild.WriteManyKeys", f + "\nb\n" + std::to_string(kKeys));
    ASSERT_EQ(a.Wait(), 0);
    ASSERT_EQ(b.Wait(), 0);
  }
  std::vector<std::string> lines;
  ASSERT_TRUE(ReadProfileSectionLines(f, "keys", &lines));
  EXPECT_EQ(lines.size(), 2u * kKeys);
  for (const char* prefix : {"a", "b"}) {
    for (int i = 0; i < kKeys; ++i) {
      std::string key = prefix + std::to_string(i);
      ASSERT_EQ(Read(f, "keys", key.c_str()), "v" + std::to_string(i)) << key;
    }
  }
}

// A writer killed at an arbitrary moment leaves a whole file holding every
// value it wrote before, and the next writer carries on.
TEST(ProfileTest, AKilledWriterLeavesAWholeFile) {
  vxtest::TempDir dir;
  const std::string f = dir.File("s.ini");
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    const std::string prefix = "r" + std::to_string(round) + "_";
    const int wait_for = 20 + 37 * round;
    {
      vxtest::ChildProcess child("ProfileChild.WriteManyKeys", f + "\n" + prefix + "\n100000");
      // Kill it once it is well into its writes.
      const std::string marker = prefix + std::to_string(wait_for);
      for (;;) {
        if (Read(f, "keys", marker.c_str()) != "<default>") break;
        std::this_thread::yield();
      }
      child.Kill();
      child.Wait();
    }
    const std::string text = vxtest::ReadFile(f);
    ASSERT_FALSE(text.empty());
    ASSERT_EQ(text.substr(text.size() - 2), "\r\n");
    int written = 0;
    while (Read(f, "keys", (prefix + std::to_string(written)).c_str()) ==
           "v" + std::to_string(written))
      ++written;
    EXPECT_GT(written, wait_for);
    // Nothing after the first gap: the writes happened in order.
    for (int i = written; i < written + 5; ++i)
      EXPECT_EQ(Read(f, "keys", (prefix + std::to_string(i)).c_str()), "<default>");
    ASSERT_TRUE(WriteProfileString(f, "after", "round", std::to_string(round).c_str()));
    EXPECT_EQ(Read(f, "after", "round"), std::to_string(round));
  }
}

TEST(ProfileTest, DeletingTheFileIsSeenByReaders) {
  vxtest::TempDir dir;
  const std::string f = dir.File("s.ini");
  ASSERT_TRUE(WriteProfileString(f, "a", "k", "v"));
  EXPECT_EQ(Read(f, "a", "k"), "v");
  ASSERT_TRUE(DeleteProfileFile(f));
  EXPECT_FALSE(vxtest::FileExists(f));
  EXPECT_EQ(Read(f, "a", "k"), "<default>");
  ASSERT_TRUE(DeleteProfileFile(f));  // absent is success
}

// The lock file lives in the user's runtime folder, one per real file: a
// folder holding the settings file needs no room for it.
TEST(ProfileTest, LockLivesInTheRuntimeFolder) {
  vxtest::TempDir dir, runtime;
#ifdef _WIN32
  // The library makes the folder with an access list of the user's own.
  const std::string run = runtime.File("run");
  const char separator = '\\';
#else
  const std::string run = runtime.path();
  const char separator = '/';
  ::chmod(runtime.path().c_str(), 0700);
#endif
  SetUserRuntimeFolderForTesting(run);
  const std::string f = dir.File("s.ini");
  ASSERT_TRUE(WriteProfileString(f, "a", "k", "v"));
  const std::string lock = ProfileLockPath(f);
  EXPECT_EQ(lock.rfind(run + separator + "vxbase-ini-", 0), 0u) << lock;
  EXPECT_TRUE(vxtest::FileExists(lock));
  EXPECT_FALSE(vxtest::FileExists(f + ".lock"));
#ifdef _WIN32
  EXPECT_EQ(ProfileLockPath(dir.path() + "\\.\\S.INI"), lock);
  EXPECT_NE(ProfileLockPath(dir.File("other.ini")), lock);
  SetUserRuntimeFolderForTesting("");
#else
  ASSERT_EQ(symlink("s.ini", dir.File("link.ini").c_str()), 0);
  EXPECT_EQ(ProfileLockPath(dir.File("link.ini")), lock);
  EXPECT_EQ(ProfileLockPath(dir.path() + "/./s.ini"), lock);
  EXPECT_NE(ProfileLockPath(dir.File("other.ini")), lock);
  // A runtime folder that others may enter is refused, and writes with it.
  ::chmod(runtime.path().c_str(), 0755);
  EXPECT_EQ(ProfileLockPath(dir.File("new.ini")), "");
  EXPECT_FALSE(WriteProfileString(dir.File("new.ini"), "a", "k", "v").ok());
  SetUserRuntimeFolderForTesting("");
#endif
}

// A read-only file is never written, by root either (Windows refuses a
// read-only file to everybody), and never deleted.
TEST(ProfileTest, ReadOnlyFileIsLeftAsItWas) {
  vxtest::TempDir dir;
  const std::string f = dir.File("s.ini");
  vxtest::WriteFile(f, "[a]\nk=v\n");
  ASSERT_EQ(chmod(f.c_str(), 0444), 0);
  Status s = WriteProfileString(f, "a", "k", "new");
  EXPECT_EQ(s.error(), EACCES) << s.ToString();
  EXPECT_FALSE(DeleteProfileFile(f).ok());
  {
    ProfileBatch batch(f);
    ASSERT_TRUE(batch.active());
    ASSERT_TRUE(WriteProfileString(f, "a", "k", "batched"));
    EXPECT_FALSE(batch.Commit().ok());
  }
  struct stat st;
  ASSERT_EQ(stat(f.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0444u);
  EXPECT_EQ(vxtest::ReadFile(f), "[a]\nk=v\n");
  EXPECT_EQ(Read(f, "a", "k"), "v");
}

// A symbolic link is written through (the link stays, its target changes)
// and a file with two hard links stays one file.
TEST(ProfileTest, LinksAreWrittenThrough) {
#ifdef _WIN32
  GTEST_SKIP() << "symbolic links need a privilege on Windows";
#else
  vxtest::TempDir dir;
  ASSERT_EQ(mkdir(dir.File("dotfiles").c_str(), 0700), 0);
  const std::string target = dir.File("dotfiles/s.ini");
  const std::string link = dir.File("s.ini");
  vxtest::WriteFile(target, "[a]\nk=v\n");
  ASSERT_EQ(symlink("dotfiles/s.ini", link.c_str()), 0);
  ASSERT_TRUE(WriteProfileString(link, "a", "k", "through"));
  struct stat st;
  ASSERT_EQ(lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(vxtest::ReadFile(target), "[a]\nk=through\n");
  EXPECT_FALSE(vxtest::FileExists(ProfileTempPath(link)));
  EXPECT_FALSE(vxtest::FileExists(ProfileTempPath(target)));
  // Deleting removes the target; the next write re-creates it.
  ASSERT_TRUE(DeleteProfileFile(link));
  ASSERT_EQ(lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_TRUE(WriteProfileString(link, "a", "k", "again"));
  EXPECT_EQ(vxtest::ReadFile(target), "[a]\r\nk=again\r\n");

  const std::string hard = dir.File("hard.ini");
  ASSERT_EQ(::link(target.c_str(), hard.c_str()), 0);
  ASSERT_TRUE(WriteProfileString(hard, "a", "k", "both"));
  EXPECT_EQ(vxtest::ReadFile(target), "[a]\r\nk=both\r\n");
  {
    ProfileBatch batch(hard);
    ASSERT_TRUE(WriteProfileString(hard, "a", "k", "batched"));
  }
  EXPECT_EQ(vxtest::ReadFile(target), "[a]\r\nk=batched\r\n");
  ASSERT_EQ(stat(hard.c_str(), &st), 0);
  EXPECT_EQ(st.st_nlink, 2u);
#endif
}

// A fifo (or any other non-regular file) in place of the file or of its lock
// fails the call at once instead of hanging it.
TEST(ProfileTest, FifoInPlaceOfTheFileFailsAtOnce) {
#ifdef _WIN32
  // Windows' counterpart: a named pipe with a server that never writes.
  const std::string pipe = "\\\\.\\pipe\\vxbase-profile-" + std::to_string(::GetCurrentProcessId());
  HANDLE server = ::CreateNamedPipeA(pipe.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE, 4, 4096, 4096, 0, nullptr);
  ASSERT_NE(server, INVALID_HANDLE_VALUE);
  std::string read;
  std::atomic<bool> written{true};
  std::thread reader([&] {
    read = Read(pipe, "a", "k");
    written = WriteProfileString(pipe, "a", "k", "v").ok();
  });
  // A read that hangs is ended by closing the server, and fails the test.
  for (int i = 0; i < 500 && written; ++i) ::Sleep(10);
  ::CloseHandle(server);
  reader.join();
  EXPECT_EQ(read, "<default>");
  EXPECT_FALSE(written);
#else
  vxtest::TempDir dir;
  const std::string f = dir.File("s.ini");
  ASSERT_EQ(mkfifo(f.c_str(), 0600), 0);
  EXPECT_EQ(Read(f, "a", "k"), "<default>");
  EXPECT_FALSE(WriteProfileString(f, "a", "k", "v").ok());
  {
    ProfileBatch batch(f);
    EXPECT_FALSE(batch.active());
  }
  const std::string g = dir.File("t.ini");
  ASSERT_EQ(mkfifo(ProfileLockPath(g).c_str(), 0600), 0);
  EXPECT_FALSE(WriteProfileString(g, "a", "k", "v").ok());
  EXPECT_EQ(Read(g, "a", "k"), "<default>");
  ::unlink(ProfileLockPath(g).c_str());
#endif
}

// A full disk (here: a file size limit) fails a write with the file as it
// was, also where the file is rewritten in place (a second hard link).
TEST(ProfileTest, FullDiskLeavesTheFileAsItWas) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows has no file size limit to stand for a full disk";
#else
  vxtest::TempDir dir;
  const std::string replaced = dir.File("s.ini"), in_place = dir.File("t.ini");
  const std::string before = "[a]\nk=v\n";
  for (const std::string& f : {replaced, in_place}) vxtest::WriteFile(f, before);
  ASSERT_EQ(::link(in_place.c_str(), dir.File("t2.ini").c_str()), 0);
  for (const std::string& f : {replaced, in_place}) {
    SCOPED_TRACE(f);
    ASSERT_EQ(vxtest::RunChild("ProfileChild.WriteBeyondTheSizeLimit", f), 0);
    EXPECT_EQ(vxtest::ReadFile(f), before);
  }
#endif
}

TEST(ProfileChild, WriteBeyondTheSizeLimit) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows has no file size limit";
#else
  if (!vxtest::IsChild()) GTEST_SKIP() << "runs as a child process only";
  ASSERT_NE(::signal(SIGXFSZ, SIG_IGN), SIG_ERR);
  struct rlimit limit = {64, 64};
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
  EXPECT_FALSE(WriteProfileString(vxtest::ChildArg(), "a", "k", std::string(200, 'x').c_str()).ok());
#endif
}

// Writers of other accounts keep the file as it was: root's replacement keeps
// the user's owner, group and mode; an unprivileged writer that may write
// another user's file but not replace it (no right to keep the owner, or a
// folder it cannot write) writes it in place.
TEST(ProfileTest, OwnerGroupAndModeAreKept) {
#ifdef _WIN32
  // Windows' counterpart: the replacement keeps the file's hidden and system
  // attributes and an access list of its own.
  vxtest::TempDir dir;
  const std::string f = dir.File("s.ini");
  vxtest::WriteFile(f, "[a]\nk=v\n");
  ASSERT_TRUE(::SetFileAttributesA(f.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
  PSECURITY_DESCRIPTOR sd = nullptr;
  ASSERT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorA("D:P(A;;FA;;;SY)(A;;FA;;;BA)(A;;FR;;;WD)",
                                                                     SDDL_REVISION_1, &sd, nullptr));
  ASSERT_TRUE(::SetFileSecurityA(f.c_str(), DACL_SECURITY_INFORMATION, sd));
  ::LocalFree(sd);
  auto dacl = [&] {
    DWORD size = 0;
    ::GetFileSecurityA(f.c_str(), DACL_SECURITY_INFORMATION, nullptr, 0, &size);
    std::vector<char> buf(size + 1);
    char* text = nullptr;
    if (!::GetFileSecurityA(f.c_str(), DACL_SECURITY_INFORMATION, buf.data(), size, &size) ||
        !::ConvertSecurityDescriptorToStringSecurityDescriptorA(buf.data(), SDDL_REVISION_1,
                                                                DACL_SECURITY_INFORMATION, &text, nullptr))
      return std::string();
    std::string result = text;
    ::LocalFree(text);
    return result;
  };
  const std::string before = dacl();
  ASSERT_TRUE(WriteProfileString(f, "a", "k", "replaced"));
  EXPECT_EQ(Read(f, "a", "k"), "replaced");
  EXPECT_EQ(::GetFileAttributesA(f.c_str()) & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM),
            static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
  // Wine keeps a file's access list only where the file system has extended
  // attributes; elsewhere it makes one up from the Unix mode.
  if (before == "D:P(A;;FA;;;SY)(A;;FA;;;BA)(A;;FR;;;WD)")
    EXPECT_EQ(dacl(), before);
  else
    std::printf("[ known    ] the system did not keep the file's access list (%s): not compared\n",
                before.c_str());
  ::SetFileAttributesA(f.c_str(), FILE_ATTRIBUTE_NORMAL);
#else
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give files to another user";
  vxtest::TempDir dir;
  const std::string f = dir.File("s.ini");
  vxtest::WriteFile(f, "[a]\nk=v\n");
  ASSERT_EQ(chown(f.c_str(), 65534, 65534), 0);
  ASSERT_EQ(chmod(f.c_str(), 0640), 0);
  ASSERT_TRUE(WriteProfileString(f, "a", "k", "by root"));
  struct stat st;
  ASSERT_EQ(stat(f.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 65534u);
  EXPECT_EQ(st.st_gid, 65534u);
  EXPECT_EQ(st.st_mode & 07777, 0640u);

  // root's file, writable by all, in a folder the child may not write, and
  // in one it may.
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  ASSERT_EQ(mkdir(dir.File("open").c_str(), 0777), 0);
  for (const std::string& g : {dir.File("t.ini"), dir.File("open/t.ini")}) {
    SCOPED_TRACE(g);
    vxtest::WriteFile(g, "[a]\nk=v\n");
    ASSERT_EQ(chmod(g.c_str(), 0666), 0);
    ASSERT_EQ(vxtest::RunChild("ProfileChild.WriteAsUnprivilegedUser", g), 0);
    ASSERT_EQ(stat(g.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_mode & 07777, 0666u);
    EXPECT_EQ(vxtest::ReadFile(g), "[a]\nk=child\n");
  }
#endif
}

TEST(ProfileChild, WriteAsUnprivilegedUser) {
#ifdef _WIN32
  GTEST_SKIP() << "acting as another user needs root's setuid";
#else
  if (!vxtest::IsChild()) GTEST_SKIP() << "runs as a child process only";
  ASSERT_EQ(::setgid(65534), 0);
  ASSERT_EQ(::setuid(65534), 0);
  vxtest::TempDir runtime;  // a runtime folder of the child's own
  SetUserRuntimeFolderForTesting(runtime.File("run"));
  Status s = WriteProfileString(vxtest::ChildArg(), "a", "k", "child");
  EXPECT_TRUE(s.ok()) << s.ToString();
#endif
}

}  // namespace
}  // namespace vx::platform
