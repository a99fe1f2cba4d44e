/*
 * Tests CLog by writing lines through its level calls, then reading the file back and checking
 * each line's CR LF ending, its header and its message. The cases below show what the mask bits
 * do: 0x01 turns the log on, 0x04 lets errors through, 0x10 allows info lines and the opened
 * banner, and 0x80 copies lines to standard error; 0x02 hands writing to a writer thread. Tests
 * that label themselves direct or queued run masks 0x05 and 0x07. WriteFromThreads tags each line
 * with its writer and a running number, and CheckEveryLineOnce reads those tags back to find lost,
 * repeated or reordered lines. Some tests run this binary again as child processes (the LogChild
 * tests) to share a file through a named mutex, cap the file size, or exit while threads still
 * log.
 */
#include "diagnostics/log.h"

#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#endif
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "diagnostics/log_internal.h"
#include "testing/test_support.h"

namespace {

using vx::detail::LogTestAccess;

const char kOpened[] = "----- LOG FILE OPENED -----";
const char kClosed[] = "----- LOG FILE CLOSED -----";

// The file's lines without their CR LF; fails the test on a line that does
// not end with CR LF or has no well-formed header.
std::vector<std::string> Lines(const std::string& path) {
  // The header is MM/DD/YY HH:MM:SS.mmm, a space and a three-letter tag. That is 22 characters
  // before the tag, and 27 once "TAG: " is added, which is the offset Message cuts at.
  static const std::regex kHeader(R"(^\d\d/\d\d/\d\d \d\d:\d\d:\d\d\.\d\d\d (ERR|WRN|INF|TRC|DBG): )");
  std::string content = vxtest::ReadFile(path);
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < content.size()) {
    // A tail without CR LF is reported once and then dropped, so a torn last line fails the test
    // rather than being read as a message.
    std::size_t end = content.find("\r\n", start);
    if (end == std::string::npos) {
      ADD_FAILURE() << "unterminated line: " << content.substr(start);
      break;
    }
    lines.push_back(content.substr(start, end - start));
    // Steps past the two bytes of CR LF so that the next search starts at the following line.
    start = end + 2;
  }
  for (const std::string& line : lines) {
    // The closed banner carries its own CR LF, which leaves an empty line.
    if (!line.empty()) {
      EXPECT_TRUE(std::regex_search(line, kHeader)) << "malformed: " << line;
    }
  }
  return lines;
}

// The message of a line: what follows "TAG: ".
std::string Message(const std::string& line) { return line.size() >= 27 ? line.substr(27) : ""; }

// Leaves out empty lines, so the blank line after the closed banner never counts as a message.
std::vector<std::string> Messages(const std::string& path) {
  std::vector<std::string> out;
  for (const std::string& line : Lines(path))
    if (!line.empty()) out.push_back(Message(line));
  return out;
}

// Each test gets a fresh temporary folder, so files left by one test never reach another.
class LogTest : public testing::Test {
 protected:
  vxtest::TempDir dir;
  std::string path = dir.File("test.log");
};

TEST_F(LogTest, LinesCarryDateTimeTagAndMessage) {
  // Mask 0x7D sets every level bit and the info bit, so all five calls write and the opened banner
  // comes first.
  CLog log(path.c_str(), 0x7D, nullptr);
  log.LogError("value %d", 42);
  log.LogWarn("w");
  log.LogInfo("i");
  log.LogTrace("t");
  log.LogDebug("%s", "d");
  // The time is read right after the writes so that the date check below compares against the same
  // day.
  time_t now = ::time(nullptr);
  log.Close();
  std::vector<std::string> lines = Lines(path);
  // Six lines are the opened banner plus five messages. Close writes no closed banner; only
  // Terminate and the destructor do.
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(Message(lines[0]), kOpened);
  const char* expected[] = {"ERR: value 42", "WRN: w", "INF: i", "TRC: t", "DBG: d"};
  // Offset 22 skips the date, the time and the space, and keeps the tag with its message, as in
  // "ERR: value 42".
  for (int i = 0; i < 5; ++i) EXPECT_EQ(lines[i + 1].substr(22), expected[i]);
  struct tm t;
#ifdef _WIN32
  localtime_s(&t, &now);
#else
  localtime_r(&now, &t);
#endif
  char date[32];
  // tm_mon counts from 0 and tm_year from 1900, hence the +1 and the % 100 to match the log's
  // MM/DD/YY.
  std::snprintf(date, sizeof date, "%02d/%02d/%02d ", t.tm_mon + 1, t.tm_mday, t.tm_year % 100);
  EXPECT_EQ(lines[1].substr(0, 9), date) << "(fails only across midnight)";
}

TEST_F(LogTest, LevelAndErrorLevelMasksChooseWhatIsWritten) {
  using Call = std::function<void(CLog&)>;
  struct Case {
    const char* what;
    ULONG mask;
    ULONG error_mask;
    Call call;
    bool written;
  } cases[] = {
      {"Log without the info bit", 0x01, 0, [](CLog& l) { l.Log("x"); }, true},
      {"LogInfo without the info bit", 0x01, 0, [](CLog& l) { l.LogInfo("x"); }, false},
      {"LogError", 0x05, 0, [](CLog& l) { l.LogError("x"); }, true},
      {"LogError without bit 2", 0x79, 0x1FF, [](CLog& l) { l.LogError("x"); }, false},
      {"LogErrorC without its category", 0x05, 0x1FB, [](CLog& l) { l.LogErrorC("x"); }, false},
      {"LogErrorC with its category", 0x05, 0x004, [](CLog& l) { l.LogErrorC("x"); }, true},
      {"LogErrorI with its category", 0x05, 0x100, [](CLog& l) { l.LogErrorI("x"); }, true},
      {"LogErrorA, errors off", 0x01, 0x001, [](CLog& l) { l.LogErrorA("x"); }, false},
      {"LogWarn", 0x09, 0, [](CLog& l) { l.LogWarn("x"); }, true},
      {"LogWarn off", 0x75, 0, [](CLog& l) { l.LogWarn("x"); }, false},
      {"LogTrace", 0x21, 0, [](CLog& l) { l.LogTrace("x"); }, true},
      {"LogTrace off", 0x5D, 0, [](CLog& l) { l.LogTrace("x"); }, false},
      {"LogDebug", 0x41, 0, [](CLog& l) { l.LogDebug("x"); }, true},
      {"LogDebug off", 0x3D, 0, [](CLog& l) { l.LogDebug("x"); }, false},
      {"disabled", 0x7C, 0x1FF, [](CLog& l) { l.Log("x"); l.LogError("x"); l.LogErrorB("x"); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // &c - cases is the case's index, so each case writes to a file of its own.
    std::string file = dir.File(std::string("levels-") + std::to_string(&c - cases) + ".log");
    // The file exists beforehand, so Messages has something to read even when the case writes
    // nothing.
    vxtest::WriteFile(file, "");
    {
      // The info bit is cleared here because at construction it writes the opened banner, which
      // would add a line to the count. SetTraceLevel then puts the bit back without writing the
      // banner.
      CLog log(file.c_str(), c.mask & ~0x10u, nullptr);  // no opened banner
      log.SetErrorLevel(c.error_mask);
      if (c.mask & 0x10) log.SetTraceLevel(c.mask);
      c.call(log);
      log.Close();
      EXPECT_EQ(Messages(file).size(), c.written ? 1u : 0u);
    }
  }
}

TEST_F(LogTest, SetTraceLevelKeepsTheEnabledBitAndNeverQueues) {
  // 0x03 turns the log on and starts the writer thread at construction.
  CLog log(path.c_str(), 0x03, nullptr);  // enabled, queued
  EXPECT_TRUE(LogTestAccess::WriterRunning(log));
  // 0x7E lacks 0x01, yet the log stays on: SetTraceLevel keeps the enabled state it already had.
  log.SetTraceLevel(0x7E);
  EXPECT_TRUE(log.IsEnabled());
  EXPECT_FALSE(log.IsTrace(0x02));
  EXPECT_TRUE(log.IsTrace(0x40));
  log.SetTraceLevel(0x02);
  EXPECT_FALSE(log.IsTrace(0x02)) << "never switched on";
  // Once the log is disabled, a later SetTraceLevel still changes the level bits but does not turn
  // the log back on.
  log.Enable(false, false);
  log.SetTraceLevel(0x04);
  EXPECT_FALSE(log.IsEnabled()) << "a disabled log stays disabled";
  EXPECT_TRUE(log.IsTrace(0x04));
  // The error-level mask is separate from the trace mask. 0x104 holds the categories 0x100 and
  // 0x004, but not 0x001.
  log.SetErrorLevel(0x104);
  EXPECT_TRUE(log.IsErrorLevel(0x100));
  EXPECT_FALSE(log.IsErrorLevel(0x001));
}

TEST_F(LogTest, LongMessagesAreCutTo1022CharactersBeforeTheLineEnd) {
  CLog log(path.c_str(), 0x05, nullptr);
  std::string big(5000, 'x');
  log.LogError("%s", big.c_str());
  log.LogError("%s%s", big.c_str(), big.c_str());
  log.LogError("short");
  log.Close();
  std::string content = vxtest::ReadFile(path);
  // Each too-long message becomes 1022 bytes plus CR LF, 1024 bytes, whether it was 5000 or 10000
  // characters long. "short" adds a 27-byte header, 5 characters and CR LF. Mask 0x05 writes no
  // banners.
  ASSERT_EQ(content.size(), 1024u * 2 + 27 + 7);
  EXPECT_EQ(content.substr(1022, 2), "\r\n");
  EXPECT_EQ(content.substr(1024 + 1022, 2), "\r\n");
  // The second line must begin with the same month digits as the first, which shows that the cut
  // line ended cleanly.
  EXPECT_EQ(content.substr(1024, 2), content.substr(0, 2)) << "the second line starts a line";
  EXPECT_EQ(Messages(path).back(), "short");
}

TEST_F(LogTest, BadArgumentsNeverCrash) {
  {
    CLog log(path.c_str(), 0x05, nullptr);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat"
#pragma GCC diagnostic ignored "-Wformat-security"
    // A null format string is written as "(null)" instead of crashing.
    log.LogError(nullptr);
#pragma GCC diagnostic pop
    log.Close();
    EXPECT_EQ(Messages(path), std::vector<std::string>{"(null)"});
  }
  // A 300-character name is refused: GetFilename gives "", lines are dropped and no file appears.
  std::string long_name = dir.File(std::string(300, 'n'));
  CLog too_long(long_name.c_str(), 0x7D, nullptr);
  too_long.LogError("dropped");
  EXPECT_STREQ(too_long.GetFilename(), "");
  CLog unnamed(nullptr, 0x7D, nullptr);
  unnamed.LogError("dropped");
  EXPECT_STREQ(unnamed.GetFilename(), "");
  // Terminate runs before the existence check, so nothing still pending could create the file
  // afterwards.
  too_long.Terminate();
  unnamed.Terminate();
  EXPECT_FALSE(vxtest::FileExists(long_name));
}

TEST_F(LogTest, ANeverEnabledLogCreatesNothingAndDeletesOnlyAnEmptyFile) {
  {
    // 0x5C lacks 0x01, so the log never opens and leaves no file behind.
    CLog log(path.c_str(), 0x5C, nullptr);
    log.LogError("nothing");
    log.Log("nothing");
  }
  EXPECT_FALSE(vxtest::FileExists(path));
  // An empty file left under the log's name is removed when a never-enabled log ends. The next
  // step shows that a non-empty file is kept.
  vxtest::WriteFile(path, "");
  { CLog log(path.c_str(), 0x5C, nullptr); }
  EXPECT_FALSE(vxtest::FileExists(path)) << "an empty file of that name is deleted";
  vxtest::WriteFile(path, "keep");
  { CLog log(path.c_str(), 0x5C, nullptr); }
  EXPECT_EQ(vxtest::ReadFile(path), "keep");
}

TEST_F(LogTest, EnableOpensWithBannersAndTruncates) {
  vxtest::WriteFile(path, "old\r\n");
  {
    CLog log(path.c_str(), 0x5C, nullptr);
    // Enable(true, false) appends; the earlier content stays in front of the banners.
    log.Enable(true, false);
    log.LogWarn("kept the old content");
  }
  std::string content = vxtest::ReadFile(path);
  EXPECT_EQ(content.substr(0, 5), "old\r\n");
  // The old line has no header and would fail Lines' format check, so only the log's own lines are
  // written back to be parsed.
  std::string rest = content.substr(5);
  vxtest::WriteFile(path, rest);
  std::vector<std::string> messages = Messages(path);
  EXPECT_EQ(messages, (std::vector<std::string>{kOpened, "kept the old content", kClosed}));
  EXPECT_EQ(rest.substr(rest.size() - 4), "\r\n\r\n") << "the closed banner ends with an empty line";

  CLog log(path.c_str(), 0x5C, nullptr);
  // Enable(true, true) truncates and writes the opened banner, since 0x5C holds the info bit.
  // Disabling afterwards writes no closed banner.
  log.Enable(true, true);
  log.Enable(false, false);
  log.LogError("not while disabled");
  log.Close();
  EXPECT_EQ(Messages(path), std::vector<std::string>{kOpened});
}

TEST_F(LogTest, ATruncatedLogThatWroteNothingLeavesNoFile) {
  vxtest::WriteFile(path, "old content");
  {
    // Mask 0x04 lacks the info bit, so the truncated file gets no banner. A file that ends with
    // nothing written is removed at destruction.
    CLog log(path.c_str(), 0x04, nullptr);
    log.Enable(true, true);
    EXPECT_TRUE(vxtest::FileExists(path));
  }
  EXPECT_FALSE(vxtest::FileExists(path));
}

TEST_F(LogTest, TerminateTwiceAndCallsAfterItAreHarmless) {
  // 0x5D gives an opened banner and "one", and the first Terminate adds the closed banner. Each
  // call after that leaves the file unchanged.
  CLog log(path.c_str(), 0x5D, nullptr);
  log.LogError("one");
  log.Terminate();
  std::string after_first = vxtest::ReadFile(path);
  log.Terminate();
  log.LogError("gone");
  log.Flush();
  log.Close();
  // After Terminate, Enable cannot bring the log back on.
  log.Enable(true, false);
  EXPECT_FALSE(log.IsEnabled());
  EXPECT_EQ(vxtest::ReadFile(path), after_first);
  EXPECT_EQ(Messages(path), (std::vector<std::string>{kOpened, "one", kClosed}));
}  // the destructor runs Terminate a third time

TEST_F(LogTest, ClosedLogWritesNothingUntilReopened) {
  CLog log(path.c_str(), 0x05, nullptr);
  log.LogError("before");
  log.Close();
  log.LogError("while closed");
  // Open(false, nullptr) resumes appending. The line logged while the log was closed was dropped,
  // not held for later.
  EXPECT_TRUE(log.Open(false, nullptr));
  log.LogError("after");
  log.Close();
  EXPECT_EQ(Messages(path), (std::vector<std::string>{"before", "after"}));
}

TEST_F(LogTest, EveryLineAfterTheFileIsDeletedOrMovedGoesToANewFile) {
  if (vxtest::UnderWine())
    GTEST_SKIP() << "Wine keeps the name of a deleted file that is still open and lets it be opened again; "
                    "Windows refuses to open it (or removes the name at once)";
  // At once, every time: the next line after a deletion or a move re-creates
  // the file, whether the calling thread or the writer thread writes it.
  for (ULONG mask : {0x05u, 0x07u}) {
    SCOPED_TRACE(mask == 0x05 ? "direct" : "queued");
    CLog log(path.c_str(), mask, nullptr);
    std::string moved = dir.File("moved.log");
    // Even rounds delete the file and odd rounds rename it. Flush makes sure the queued "before"
    // line lands before the name goes, and that "after" lands before the read.
    for (int round = 0; round < 100; ++round) {
      log.LogError("before %d", round);
      log.Flush();
      if (round % 2 == 0)
        ASSERT_EQ(::unlink(path.c_str()), 0);
      else
        ASSERT_EQ(::rename(path.c_str(), moved.c_str()), 0);
      log.LogError("after %d", round);
      log.Flush();
      // Only "after n" may be in the file, which shows that the log re-created the file instead of
      // writing to the removed one.
      ASSERT_EQ(Messages(path), std::vector<std::string>{"after " + std::to_string(round)});
    }
    log.Close();
    ::unlink(path.c_str());
  }
}

TEST_F(LogTest, AFileThatCannotBeOpenedDropsLinesUntilItCan) {
  std::string folder = dir.File("later");
  std::string file = folder + "/x.log";
  CLog log(file.c_str(), 0x04, nullptr);
  // The first open fails because the folder does not exist yet. Once the folder exists, the next
  // line opens the file without another Enable.
  log.Enable(true, false);  // fails: no folder
  log.LogError("dropped");
  ASSERT_EQ(vxtest::MakeDirectory(folder, 0700), 0);
  log.LogError("kept");
  log.Close();
  EXPECT_EQ(Messages(file), std::vector<std::string>{"kept"});
}

TEST_F(LogTest, DebuggerBitCopiesLinesToStandardError) {
#ifdef _WIN32
  GTEST_SKIP() << "on Windows the debugger bit goes to OutputDebugStringA, the debugger's channel, not to standard error";
#else
  std::string captured = dir.File("stderr");
  // Earlier buffered output is flushed first, so only the log's output reaches the captured file
  // once fd 2 is redirected.
  std::fflush(stderr);
  int saved = ::dup(2);
  FILE* f = std::fopen(captured.c_str(), "w");
  ::dup2(::fileno(f), 2);
  {
    // 0x80 copies each line to standard error while it still goes to the file.
    CLog log(path.c_str(), 0x85, nullptr);
    log.LogError("to both");
    log.Close();
  }
  ::dup2(saved, 2);
  ::close(saved);
  std::fclose(f);
  EXPECT_NE(vxtest::ReadFile(captured).find("ERR: to both\r\n"), std::string::npos);
  EXPECT_EQ(Messages(path), std::vector<std::string>{"to both"});
#endif
}

// Writes `count` lines "<tag> <n>" from each of `threads` threads.
void WriteFromThreads(CLog& log, const std::string& tag, int threads, int count) {
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    // tag is captured by reference, which works because every worker is joined before the function
    // returns.
    workers.emplace_back([&log, &tag, t, count] {
      for (int n = 0; n < count; ++n) log.LogError("%s.%d %d", tag.c_str(), t, n);
    });
  }
  for (std::thread& w : workers) w.join();
}

// Every line "<tag>.<thread> <n>" present exactly once and in order per
// writer; returns how many such lines there were.
std::size_t CheckEveryLineOnce(const std::string& path, int writers_per_tag) {
  // operator[] starts each new writer at 0, so a writer's first line must be number 0.
  std::map<std::string, int> next;  // writer -> next n expected
  std::size_t count = 0;
  for (const std::string& m : Messages(path)) {
    if (m == kOpened || m == kClosed) continue;
    std::size_t space = m.find(' ');
    EXPECT_NE(space, std::string::npos) << m;
    if (space == std::string::npos) continue;
    std::string writer = m.substr(0, space);
    // The number after the space must be exactly one more than that writer's previous line.
    int n = std::stoi(m.substr(space + 1));
    EXPECT_EQ(n, next[writer]) << "writer " << writer << " lost, repeated or reordered a line";
    next[writer] = n + 1;
    ++count;
  }
  return count;
}

// Lines each writer thread writes: fewer under Wine, whose file writes and
// locks are round trips through its server, still thousands per file.
int LinesPerThread() { return vxtest::UnderWine() ? 500 : 2000; }

TEST_F(LogTest, ManyThreadsWritingDirectlyOrQueuedLoseAndTearNothing) {
  for (ULONG mask : {0x05u, 0x07u}) {
    SCOPED_TRACE(mask == 0x05 ? "direct" : "queued");
    std::string file = dir.File(mask == 0x05 ? "direct.log" : "queued.log");
    {
      CLog log(file.c_str(), mask, nullptr);
      WriteFromThreads(log, "w", 8, LinesPerThread());
    }  // the destructor ends the writer thread: nothing queued is lost
    // Eight threads each write LinesPerThread lines; the count must match after the destructor has
    // drained the queue.
    EXPECT_EQ(CheckEveryLineOnce(file, 8), 8u * static_cast<unsigned>(LinesPerThread()));
  }
}

TEST_F(LogTest, QueuedLinesSurviveCloseFlushAndAReopen) {
  CLog log(path.c_str(), 0x07, nullptr);
  for (int n = 0; n < 500; ++n) log.LogError("q.0 %d", n);
  // Flush writes out the queue before Close stops the writer thread, so all 500 lines are already
  // in the file.
  log.Flush();
  log.Close();
  EXPECT_FALSE(LogTestAccess::WriterRunning(log));
  EXPECT_EQ(CheckEveryLineOnce(path, 1), 500u);
  log.Enable(true, false);
  EXPECT_TRUE(LogTestAccess::WriterRunning(log)) << "reopening restarts the writer";
  for (int n = 500; n < 1000; ++n) log.LogError("q.0 %d", n);
  // Terminate writes out the second 500 queued lines before it ends the writer thread.
  log.Terminate();
  EXPECT_EQ(CheckEveryLineOnce(path, 1), 1000u);
}

TEST_F(LogTest, InitTerminatesWhatTheLogHeld) {
  std::string other = dir.File("other.log");
  CLog log(path.c_str(), 0x07, nullptr);
  log.LogError("in the first file");
  // Init first writes the line the queued log was holding into the first file, then switches to
  // the second file.
  log.Init(other.c_str(), 0x05, nullptr);
  log.LogError("in the second file");
  log.Terminate();
  EXPECT_EQ(Messages(path), std::vector<std::string>{"in the first file"});
  EXPECT_EQ(Messages(other), std::vector<std::string>{"in the second file"});
}

TEST(LogServiceLoopTest, NullLogEndsAtOnce) {
  // Peek derives from CLog only to reach _ServiceLoop, which is not public. Given a null log, it
  // returns 1.
  struct Peek : CLog {
    static unsigned Run(void* p) { return _ServiceLoop(p); }
  };
  EXPECT_EQ(Peek::Run(nullptr), 1u);
}

TEST_F(LogTest, TheFileNameStaysReadableAcrossInitAndTerminate) {
  // Callers keep the pointer (to show where the log goes); the log's end
  // and a new Init must not free what it points to.
  CLog log(path.c_str(), 0x05, nullptr);
  // The pointer stays the same across Init and Terminate; its text is updated in place, not freed.
  const char* name = log.GetFilename();
  EXPECT_STREQ(name, path.c_str());
  std::string other = dir.File("other.log");
  log.Init(other.c_str(), 0x04, nullptr);
  EXPECT_STREQ(name, other.c_str());
  log.Terminate();
  EXPECT_STREQ(name, other.c_str());
  EXPECT_EQ(log.GetFilename(), name);
}

TEST(ExportedLogsTest, AreBuiltDisabledWithTheirNamesAndMasks) {
  EXPECT_STREQ(systemLog.GetFilename(), "Pelvo.log");
  EXPECT_STREQ(errorLog.GetFilename(), "PelvoError.log");
  EXPECT_FALSE(systemLog.IsEnabled());
  EXPECT_FALSE(errorLog.IsEnabled());
  // The exported logs start disabled. Their level bits show through IsTrace whether or not the log
  // is on.
  EXPECT_TRUE(systemLog.IsTrace(0x5C));
  EXPECT_FALSE(systemLog.IsTrace(0x23));
  EXPECT_TRUE(errorLog.IsTrace(0x04));
  EXPECT_FALSE(errorLog.IsTrace(0xFB));
  // A default-built CLog matches systemLog's name and mask.
  CLog plain;
  EXPECT_STREQ(plain.GetFilename(), "Pelvo.log");
  EXPECT_TRUE(plain.IsTrace(0x5C));
  EXPECT_FALSE(plain.IsTrace(0xA3));
}

// Lines each child thread writes to the shared file. Under Wine every
// mutex hand-over between processes is a round trip through its server,
// some hundred times slower than on Linux: fewer lines there still make the
// processes interleave thousands of times.
int LinesPerChildThread() { return vxtest::UnderWine() ? 1000 : 10000; }

// Child half of the cross-process test: "file|mutex|id".
TEST(LogChild, WriteLines) {
  if (!vxtest::IsChild()) GTEST_SKIP() << "runs as a child process only";
  std::string arg = vxtest::ChildArg();
  // a is the first '|' and b the last, so the mutex name between them may itself contain '|'.
  std::size_t a = arg.find('|'), b = arg.rfind('|');
  std::string file = arg.substr(0, a), mutex = arg.substr(a + 1, b - a - 1), id = arg.substr(b + 1);
  // Processes that pass the same mutex name take turns writing to the shared file.
  CLog log(file.c_str(), 0x05, mutex.c_str());
  WriteFromThreads(log, "p" + id, 2, LinesPerChildThread());
}

TEST_F(LogTest, ProcessesSharingAFileThroughTheMutexLoseAndTearNothing) {
  // The process id keeps the mutex name apart from other runs of this test.
  const std::string mutex = "log test " + std::to_string(::getpid());
  std::vector<std::unique_ptr<vxtest::ChildProcess>> children;
  for (int p = 0; p < 4; ++p)
    children.push_back(std::make_unique<vxtest::ChildProcess>(
        "LogChild.WriteLines", path + "|" + mutex + "|" + std::to_string(p)));
  for (auto& child : children) EXPECT_EQ(child->Wait(), 0);
  // Four children with two threads each write under tags "p<id>.<t>", and every line must appear
  // exactly once.
  EXPECT_EQ(CheckEveryLineOnce(path, 2), 4u * 2u * static_cast<unsigned>(LinesPerChildThread()));
}

TEST_F(LogTest, NewFilesArePrivateAndLinksAreNeverFollowed) {
#ifdef _WIN32
  GTEST_SKIP() << "file modes, symbolic links made without privileges and fifos are POSIX's; "
                  "the Win32 opener refuses reparse points (AppendFile)";
#else
  // With umask 022 a default-mode file would be 0644; expecting 0600 shows the log sets a narrower
  // mode itself.
  mode_t old_mask = ::umask(022);
  {
    CLog log(path.c_str(), 0x05, nullptr);
    log.LogError("x");
  }
  ::umask(old_mask);
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // A link planted under the log's name, to a file or to nowhere: the log
  // writes nothing through it and creates nothing at its target.
  std::string target = dir.File("target"), missing = dir.File("missing"), link = dir.File("link.log");
  vxtest::WriteFile(target, "precious");
  for (const std::string& to : {target, missing}) {
    SCOPED_TRACE(to);
    ::unlink(link.c_str());
    ASSERT_EQ(::symlink(to.c_str(), link.c_str()), 0);
    // Mask 0x04 plus Enable(true, true) would truncate and write, if the link were followed.
    CLog log(link.c_str(), 0x04, nullptr);
    log.Enable(true, true);
    log.LogError("through the link");
    log.Terminate();
  }
  EXPECT_EQ(vxtest::ReadFile(target), "precious");
  EXPECT_FALSE(vxtest::FileExists(missing));

  // A fifo under the name is refused without waiting for a reader.
  std::string fifo = dir.File("fifo.log");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The fifo test runs in a child so that a log blocked in open cannot hang this process;
  // WaitWithin gives it 30 seconds.
  vxtest::ChildProcess child("LogChild.WriteToAFifo", fifo);
  EXPECT_EQ(child.WaitWithin(30000), 0) << "-2: the log blocked in open";
#endif
}

TEST(LogChild, WriteToAFifo) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows has no fifos in the file system";
#else
  if (!vxtest::IsChild()) GTEST_SKIP() << "runs as a child process only";
  std::string fifo = vxtest::ChildArg();
  CLog log(fifo.c_str(), 0x05, nullptr);
  log.LogError("nowhere");
  log.Terminate();
  struct stat st;
  // lstat confirms the fifo is still there, neither replaced nor removed.
  ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
#endif
}

// Child: lines written while the file may grow to 3,000 bytes only (as on a
// full disk). "file|mask".
TEST(LogChild, WriteBeyondTheFileSizeLimit) {
  if (!vxtest::IsChild()) GTEST_SKIP() << "runs as a child process only";
  std::string arg = vxtest::ChildArg();
  std::string file = arg.substr(0, arg.find('|'));
  // Base 0 lets strtoul read the "0x05" hex text.
  ULONG mask = std::strtoul(arg.c_str() + arg.find('|') + 1, nullptr, 0);
#ifdef _WIN32
  GTEST_SKIP() << "Windows has no file size limit";
#else
  ::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails with EFBIG instead
  struct rlimit limit = {3000, 3000};
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
#endif
  CLog log(file.c_str(), mask, nullptr);
  std::string text(70, 'x');
  for (int n = 0; n < 100; ++n) {
    log.LogError("%s %d", text.c_str(), n);
    // Flushing every seventh line makes the writer thread handle several lines at a time.
    if (n % 7 == 0) log.Flush();  // batches of several lines for the writer
  }
  log.Close();
}

TEST_F(LogTest, AFullDiskKeepsLinesWholeOrLeavesThemOut) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows has no file size limit to stand for a full disk";
#endif
  for (const char* mask : {"0x05", "0x07"}) {
    SCOPED_TRACE(mask);
    std::string file = dir.File(std::string("full-") + mask + ".log");
    ASSERT_EQ(vxtest::RunChild("LogChild.WriteBeyondTheFileSizeLimit", file + "|" + mask), 0);
    std::string content = vxtest::ReadFile(file);
    EXPECT_LE(content.size(), 3000u);
    // 10 lines of 101 bytes plus 19 of 102 make 2948 bytes, and the 30th would pass 3000. So 29
    // whole lines are expected.
    EXPECT_GT(content.size(), 2000u) << "as many whole lines as fit";
    std::vector<std::string> messages = Messages(file);  // fails on a torn line
    // Messages are numbered from 0 without gaps: lines past the limit are missing only from the
    // end.
    for (std::size_t n = 0; n < messages.size(); ++n) EXPECT_EQ(messages[n], std::string(70, 'x') + " " + std::to_string(n));
  }
}

// Logs one line to each exported log. At exit these calls reach logs whose
// destructors have run: the logs make that harmless, but the sanitizer's
// type check flags any call on an ended object on principle.
#if defined(__GNUC__)
__attribute__((no_sanitize("vptr")))
#endif
void LogToBoth(int t, int n) {
  systemLog.LogError("t%d %d", t, n);
  errorLog.LogError("t%d %d", t, n);
}

// Child: four threads log to both exported logs without end; main ends
// (exit runs the exported logs' destructors) while they do. "dir|mask".
TEST(LogChild, ExitWhileThreadsLog) {
  if (!vxtest::IsChild()) GTEST_SKIP() << "runs as a child process only";
  std::string arg = vxtest::ChildArg();
  std::string folder = arg.substr(0, arg.find('|'));
  ULONG mask = std::strtoul(arg.c_str() + arg.find('|') + 1, nullptr, 0);
  // Each child points both exported logs into its own folder, with the mask given by the parent.
  systemLog.Init((folder + "/system.log").c_str(), mask, nullptr);
  errorLog.Init((folder + "/error.log").c_str(), mask, nullptr);
  static std::atomic<int> lines{0};
  for (int t = 0; t < 4; ++t) {
    std::thread([t] {
      for (int n = 0;; ++n) {
        LogToBoth(t, n);
        lines.fetch_add(1);
      }
    }).detach();
  }
  while (lines.load() < 2000) std::this_thread::yield();
  // std::exit runs the static destructors while the detached threads keep calling the logs.
  std::exit(0);
}

TEST_F(LogTest, MainMayEndWhileThreadsStillLog) {
  // Several at once, so that a slow or crashing end shows up in one run.
  std::vector<std::unique_ptr<vxtest::ChildProcess>> children;
  std::vector<std::unique_ptr<vxtest::TempDir>> folders;
  // Odd children queue (0x07) and even ones write directly (0x05).
  for (int c = 0; c < 4; ++c) {
    folders.push_back(std::make_unique<vxtest::TempDir>());
    children.push_back(std::make_unique<vxtest::ChildProcess>(
        "LogChild.ExitWhileThreadsLog", folders.back()->path() + (c % 2 ? "|0x07" : "|0x05")));
  }
  // A hang shows as a child still running at the limit. Wine starts and
  // ends a process in seconds rather than milliseconds, more under load.
  const int limit_ms = vxtest::UnderWine() ? 60000 : 10000;
  for (std::size_t c = 0; c < children.size(); ++c) {
    SCOPED_TRACE(c);
    EXPECT_EQ(children[c]->WaitWithin(limit_ms), 0) << "-2: still not ended after " << limit_ms / 1000 << " s";
    // Lines is called only for its format checks; any torn line fails the test.
    Lines(folders[c]->File("system.log"));  // whole lines only
  }
}

TEST_F(LogTest, CloseInitAndTerminateWhileOtherThreadsLogAreHarmless) {
  CLog log(path.c_str(), 0x05, nullptr);
  std::atomic<bool> stop{false};
  std::vector<std::thread> workers;
  for (int t = 0; t < 4; ++t)
    workers.emplace_back([&log, &stop, t] {
      for (int n = 0; !stop.load(); ++n) {
        log.LogError("w%d %d", t, n);
        // Flushing every 64 lines mixes Flush calls in with the reopenings in the main loop.
        if (n % 64 == 0) log.Flush();
      }
    });
  for (int round = 0; round < 50; ++round) {
    // round % 3 cycles through three file names, so a file is reopened by later rounds.
    std::string file = dir.File("round" + std::to_string(round % 3) + ".log");
    switch (round % 4) {
      // The four steps alternate: closing and reopening, switching to a queued log, terminating
      // before Init, and switching to a direct log.
      case 0: log.Close(); log.Enable(true, false); break;
      case 1: log.Init(file.c_str(), 0x07, nullptr); break;
      case 2: log.Terminate(); log.Init(file.c_str(), 0x05, nullptr); break;
      case 3: log.Init(file.c_str(), 0x05, nullptr); break;
    }
  }
  stop.store(true);
  for (std::thread& w : workers) w.join();
  log.Terminate();
  // Each of the three round files must still hold only whole lines.
  for (int r = 0; r < 3; ++r) Lines(dir.File("round" + std::to_string(r) + ".log"));
}

}  // namespace
