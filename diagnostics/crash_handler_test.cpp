// Crash handler tests. Every fault happens in a child process (this binary
// run again with a filter) whose report files are named after a path in a
// temporary folder; the parent reads the crash log, checks the signal the
// child died of and opens the dump with gdb when it is installed. The
// children run with the sanitizers' own fault handlers switched off, so that
// the crash handler sees the signals. This file is compiled with
// -fnon-call-exceptions, as a client's code must be for CVXSEH.
#include "diagnostics/crash_handler.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "diagnostics/crash_handler_internal.h"
#include "diagnostics/log.h"
#include "platform/fault_hook.h"
#include "platform/message_box.h"
#include "platform/symbol_engine.h"
#include "testing/test_support.h"

// ThreadSanitizer wraps every signal handler in its own: a handler that
// throws out of a fault or faults again cannot run under it, so the crash
// cases are checked by the other sanitizer builds only.
#if defined(__SANITIZE_THREAD__)
#define VX_SKIP_UNDER_TSAN() \
  GTEST_SKIP() << "ThreadSanitizer's own signal handling stands between the fault and the handler"
#else
#define VX_SKIP_UNDER_TSAN() static_cast<void>(0)
#endif

// The faulting functions, named in the reports. Kept out of the sanitizers'
// reach so that the processor itself faults.
#define VX_FAULTING __attribute__((noinline, no_sanitize("address", "undefined")))

VX_FAULTING void CrashTestNullDereference() {
  volatile int* volatile p = nullptr;
  *p = 1;
}
VX_FAULTING void CrashTestDivideByZero() {
  asm volatile("xor %%ecx, %%ecx\n\tmov $1, %%eax\n\tcltd\n\tidiv %%ecx" ::: "eax", "ecx", "edx");
}
VX_FAULTING void CrashTestIllegalInstruction() { asm volatile("ud2"); }
VX_FAULTING void CrashTestAbort() { std::abort(); }
VX_FAULTING void CrashTestBreakpoint() { asm volatile("int3"); }
// An unaligned load with alignment checking switched on.
VX_FAULTING void CrashTestMisaligned() {
  asm volatile(
      "pushfq\n\torl $0x40000, (%%rsp)\n\tpopfq\n\t"
      "movq %%rsp, %%rax\n\tincq %%rax\n\tmovl (%%rax), %%eax" ::: "rax", "memory", "cc");
}
VX_FAULTING int CrashTestRecurse(int depth) {
  volatile char pad[512];
  pad[0] = static_cast<char>(depth);
  return depth >= 0 ? CrashTestRecurse(depth + 1) + pad[0] : 0;
}

namespace {

const char kSanitizerOptions[] =
    "handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:handle_abort=0:"
    "allow_user_segv_handler=1:use_sigaltstack=0:detect_leaks=0";

std::string Split(const std::string& text, int field) {
  std::size_t start = 0;
  for (int i = 0; i < field; ++i) start = text.find('|', start) + 1;
  std::size_t end = text.find('|', start);
  return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

void Fault(const std::string& kind) {
  if (kind == "segv") CrashTestNullDereference();
  if (kind == "fpe") CrashTestDivideByZero();
  if (kind == "ill") CrashTestIllegalInstruction();
  if (kind == "abort") CrashTestAbort();
  if (kind == "stack") CrashTestRecurse(0);
  if (kind == "trap") CrashTestBreakpoint();
  if (kind == "bus") CrashTestMisaligned();
}

// A handler installed before the crash handler: leaves a mark and lets the
// signal end the process.
std::string g_chain_mark;
void PreviousHandler(int sig) {
  int fd = open(g_chain_mark.c_str(), O_WRONLY | O_CREAT, 0644);
  if (fd >= 0) close(fd);
  signal(sig, SIG_DFL);
}

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

std::string SelfPath() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
}

bool HaveGdb() { return std::system("gdb --version >/dev/null 2>&1") == 0; }

std::string RunCommand(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[4096];
    for (std::size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    pclose(p);
  }
  return out;
}

// Runs the child test `test` with "kind|folder|options" and returns the
// signal it died of (0 when it exited; `exit_code` gets its status).
int CrashChild(const std::string& test, const std::string& arg, int* exit_code = nullptr) {
  vxtest::ScopedEnv asan("ASAN_OPTIONS", kSanitizerOptions);
  // The report's symbol engine allocates inside the signal handler, on
  // purpose (see crash_handler.cpp); ThreadSanitizer would flag every call.
  vxtest::ScopedEnv tsan("TSAN_OPTIONS",
                         std::string(kSanitizerOptions) + ":report_signal_unsafe=0");
  vxtest::ScopedEnv gtest("GTEST_CATCH_EXCEPTIONS", "0");
  vxtest::ChildProcess child(test, arg);
  int status = child.Wait();
  if (exit_code) *exit_code = status;
  return child.TermSignal();
}

}  // namespace

// The child half: names the report after "<folder>/prog.bin", keeps the
// error log in the folder, installs the handler and faults.
TEST(CrashHandlerDeathTest, Child) {
  if (!vxtest::IsChild()) GTEST_SKIP() << "runs as a child process only";
  std::string arg = vxtest::ChildArg();
  std::string kind = Split(arg, 0), folder = Split(arg, 1), options = Split(arg, 2);
  ASSERT_EQ(chdir(folder.c_str()), 0);
  errorLog.Enable(true, false);
  std::string exe = options.find("unwritable") != std::string::npos ? folder + "/no/such/prog.bin"
                                                                     : folder + "/prog.bin";
  vx::detail::SetCrashExecutablePathForTesting(exe.c_str());
  if (options.find("nosymbols") != std::string::npos)
    vx::platform::SymbolEngine::SetAvailableForTesting(false);
  if (options.find("boxfault") != std::string::npos) {
    vx::platform::MessageBoxHandler box;
    box.show = [](void*, unsigned, const char*, const char*, unsigned) -> int {
      CrashTestNullDereference();
      return 0;
    };
    vx::platform::SetMessageBoxHandler(&box);
  }
  if (options.find("chain") != std::string::npos) {
    g_chain_mark = folder + "/chained";
    signal(SIGSEGV, PreviousHandler);
  }
  if (options.find("fsize") != std::string::npos) {
    rlimit limit{64 * 1024, 64 * 1024};
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  }
  SetCatchAllExceptionsHandler();
  if (options.find("late") != std::string::npos) {
    // This thread faults while another one is in the middle of its report.
    std::thread other([] { CrashTestNullDereference(); });
    while (access((folder + "/prog_crash.log").c_str(), F_OK) != 0) usleep(1000);
    Fault(kind);
    other.join();
  } else if (options.find("thread") != std::string::npos) {
    // A thread without a translator: straight to the last-chance report.
    std::thread other([&] { Fault(kind); });
    other.join();
  } else if (options.find("twothreads") != std::string::npos) {
    std::thread a([&] { Fault(kind); });
    std::thread b([&] { Fault(kind); });
    a.join();
    b.join();
  } else {
    Fault(kind);
  }
  FAIL() << "no fault";
}

struct FaultCase {
  const char* kind;
  const char* options;
  const char* function;
  const char* header;
  int signal;
  bool debugger;  // open the dump in gdb (slow: a few cases show it)
};

TEST(CrashHandlerDeathTest, FaultsLeaveReportAndDump) {
  VX_SKIP_UNDER_TSAN();
  const FaultCase cases[] = {
      {"segv", "", "CrashTestNullDereference", "Unhandled exception: -1073741819 ACCESS_VIOLATION\n",
       SIGSEGV, true},
      {"segv", "thread", "CrashTestNullDereference",
       "Unhandled exception: -1073741819 ACCESS_VIOLATION\n", SIGSEGV, false},
      {"fpe", "", "CrashTestDivideByZero", "Unhandled exception: -1073741676 INT_DIVIDE_BY_ZERO\n",
       SIGFPE, false},
      {"ill", "", "CrashTestIllegalInstruction",
       "Unhandled exception: -1073741795 ILLEGAL_INSTRUCTION\n", SIGILL, false},
      {"abort", "", "CrashTestAbort", "Unhandled exception: 1073741845 {Fatal Application Exit}\n",
       SIGABRT, true},
      {"stack", "", "CrashTestRecurse", "Unhandled exception: -1073741571 STACK_OVERFLOW\n", SIGSEGV,
       true},
      {"trap", "", "CrashTestBreakpoint", "Unhandled exception: -2147483645 BREAKPOINT\n", SIGTRAP,
       false},
      {"bus", "", "CrashTestMisaligned", "Unhandled exception: -2147483646 DATATYPE_MISALIGNMENT\n",
       SIGBUS, false},
  };
  bool gdb = HaveGdb();
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " " + c.options);
    vxtest::TempDir dir;
    EXPECT_EQ(CrashChild("CrashHandlerDeathTest.Child",
                         std::string(c.kind) + "|" + dir.path() + "|" + c.options),
              c.signal);
    std::string log = vxtest::ReadFile(dir.File("prog_crash.log"));
    EXPECT_EQ(log.rfind(c.header, 0), 0u) << log;
    // An abort faults in the C library.
    std::string module = std::strcmp(c.kind, "abort") == 0 ? "libc.so.6" : SelfPath();
    EXPECT_NE(log.find(module + " ProcessID: 0x"), std::string::npos) << log;
    EXPECT_NE(log.find("\nFault address: 0x"), std::string::npos);
    for (const char* reg : {"\nRegisters:\nRAX:", "\nRDI:", "\nCS:RIP:", "\nSS:RSP:", "  RBP:",
                            "\nDS:", "\nFlags:"})
      EXPECT_NE(log.find(reg), std::string::npos) << reg;
    EXPECT_NE(log.find("\nCall stack:\nAddress   Frame\n0x"), std::string::npos) << log;
    EXPECT_NE(log.find(std::string("\t") + c.function), std::string::npos) << log;
    EXPECT_NE(log.find("crash_handler_test.cpp:"), std::string::npos) << log;
    ASSERT_TRUE(vxtest::FileExists(dir.File("prog_crash.dmp")));
    EXPECT_EQ(vxtest::ReadFile(dir.File("prog_crash.dmp")).substr(0, 4), "\x7f" "ELF");
    if (gdb && c.debugger) {
      std::string bt = RunCommand("gdb -batch -nx -ex bt '" + SelfPath() + "' '" +
                           dir.File("prog_crash.dmp") + "' 2>&1");
      EXPECT_NE(bt.find(c.function), std::string::npos) << bt;
    }
  }
}

TEST(CrashHandlerDeathTest, SecondCrashAppendsAndReplacesDump) {
  VX_SKIP_UNDER_TSAN();
  vxtest::TempDir dir;
  EXPECT_EQ(CrashChild("CrashHandlerDeathTest.Child", "fpe|" + dir.path() + "|"), SIGFPE);
  vxtest::WriteFile(dir.File("prog_crash.dmp"), "old dump");
  EXPECT_EQ(CrashChild("CrashHandlerDeathTest.Child", "segv|" + dir.path() + "|"), SIGSEGV);
  std::string log = vxtest::ReadFile(dir.File("prog_crash.log"));
  EXPECT_EQ(Count(log, "Unhandled exception: "), 2);
  EXPECT_LT(log.find("INT_DIVIDE_BY_ZERO"), log.find("ACCESS_VIOLATION"));
  EXPECT_EQ(vxtest::ReadFile(dir.File("prog_crash.dmp")).substr(0, 4), "\x7f" "ELF");
}

TEST(CrashHandlerDeathTest, ReportSurvivesMissingPieces) {
  VX_SKIP_UNDER_TSAN();
  {
    SCOPED_TRACE("no symbol service: no call stack, no dump, an error-log line");
    vxtest::TempDir dir;
    EXPECT_EQ(CrashChild("CrashHandlerDeathTest.Child", "segv|" + dir.path() + "|nosymbols"),
              SIGSEGV);
    std::string log = vxtest::ReadFile(dir.File("prog_crash.log"));
    EXPECT_EQ(log.rfind("Unhandled exception: -1073741819 ACCESS_VIOLATION\n", 0), 0u);
    EXPECT_NE(log.find("\nFlags:"), std::string::npos);
    EXPECT_EQ(log.find("Call stack:"), std::string::npos);
    EXPECT_FALSE(vxtest::FileExists(dir.File("prog_crash.dmp")));
    EXPECT_NE(vxtest::ReadFile(dir.File("PelvoError.log"))
                  .find(" ERR: WriteDumpFile: Couldn't load dbghelp.dll\r\n"),
              std::string::npos);
  }
  {
    SCOPED_TRACE("unwritable folder: the per-user data folder, named in the error log");
    vxtest::TempDir dir;
    vxtest::ScopedEnv data("XDG_DATA_HOME", dir.File("data"));
    EXPECT_EQ(CrashChild("CrashHandlerDeathTest.Child", "ill|" + dir.path() + "|unwritable"),
              SIGILL);
    std::string log = vxtest::ReadFile(dir.File("data/prog_crash.log"));
    EXPECT_NE(log.find("ILLEGAL_INSTRUCTION"), std::string::npos);
    EXPECT_TRUE(vxtest::FileExists(dir.File("data/prog_crash.dmp")));
    EXPECT_NE(vxtest::ReadFile(dir.File("PelvoError.log")).find(dir.File("data/prog_crash.log")),
              std::string::npos);
  }
  {
    SCOPED_TRACE("a fault inside the report ends the process with the original signal");
    vxtest::TempDir dir;
    EXPECT_EQ(CrashChild("CrashHandlerDeathTest.Child", "fpe|" + dir.path() + "|boxfault"), SIGFPE);
    EXPECT_NE(vxtest::ReadFile(dir.File("prog_crash.log")).find("\tCrashTestDivideByZero"),
              std::string::npos);
  }
  {
    SCOPED_TRACE("two threads faulting at once: one report, then the process ends");
    vxtest::TempDir dir;
    EXPECT_EQ(CrashChild("CrashHandlerDeathTest.Child", "segv|" + dir.path() + "|twothreads"),
              SIGSEGV);
    std::string log = vxtest::ReadFile(dir.File("prog_crash.log"));
    EXPECT_EQ(Count(log, "Unhandled exception: "), 1) << log;
    EXPECT_NE(log.find("\tCrashTestNullDereference"), std::string::npos);
  }
}

TEST(CrashHandlerDeathTest, ReportSurvivesHostileProcess) {
  VX_SKIP_UNDER_TSAN();
  {
    SCOPED_TRACE("file size limit: the dump is dropped, the report and the signal stay");
    vxtest::TempDir dir;
    EXPECT_EQ(CrashChild("CrashHandlerDeathTest.Child", "segv|" + dir.path() + "|fsize"), SIGSEGV);
    std::string log = vxtest::ReadFile(dir.File("prog_crash.log"));
    EXPECT_NE(log.find("\tCrashTestNullDereference"), std::string::npos) << log;
    EXPECT_FALSE(vxtest::FileExists(dir.File("prog_crash.dmp")));
    EXPECT_NE(vxtest::ReadFile(dir.File("PelvoError.log")).find("WriteDumpFile: Couldn't write"),
              std::string::npos);
  }
  for (const char* options : {"chain", "chain thread"}) {
    SCOPED_TRACE(std::string("a handler installed earlier still gets the signal: ") + options);
    vxtest::TempDir dir;
    EXPECT_EQ(CrashChild("CrashHandlerDeathTest.Child", "segv|" + dir.path() + "|" + options),
              SIGSEGV);
    EXPECT_TRUE(vxtest::FileExists(dir.File("chained")));
    EXPECT_NE(vxtest::ReadFile(dir.File("prog_crash.log")).find("\tCrashTestNullDereference"),
              std::string::npos);
  }
  for (const char* kind : {"abort", "segv"}) {
    SCOPED_TRACE(std::string("a fault during another thread's report waits for it: ") + kind);
    vxtest::TempDir dir;
    EXPECT_EQ(CrashChild("CrashHandlerDeathTest.Child", std::string(kind) + "|" + dir.path() + "|late"),
              SIGSEGV);
    std::string log = vxtest::ReadFile(dir.File("prog_crash.log"));
    EXPECT_EQ(Count(log, "Unhandled exception: "), 1) << log;
    EXPECT_NE(log.find("\tCrashTestNullDereference"), std::string::npos) << log;
  }
}

// The child half: a thread with the translator catches its faults and goes
// on; the report written from the catch names the faulting function.
TEST(CrashHandlerDeathTest, TranslatorChild) {
  if (!vxtest::IsChild()) GTEST_SKIP() << "runs as a child process only";
  std::string folder = vxtest::ChildArg();
  vx::detail::SetCrashExecutablePathForTesting((folder + "/prog.bin").c_str());
  int caught = 0;
  std::thread worker([&] {
    CVXSEH::MapSEHToCppExeption();
    try {
      CrashTestNullDereference();
    } catch (CVXSEH& e) {
      EXPECT_EQ(static_cast<EXCEPTION_POINTERS*>(e)->ExceptionRecord->ExceptionCode, 0xC0000005u);
      EXPECT_EQ(static_cast<EXCEPTION_POINTERS*>(e)->ExceptionRecord->ExceptionInformation[0], 1u);
      e.TraceExceptionInfo();
      ++caught;
    }
    try {
      CrashTestDivideByZero();
    } catch (CVXSEH& e) {
      EXPECT_EQ(static_cast<EXCEPTION_POINTERS*>(e)->ExceptionRecord->ExceptionCode, 0xC0000094u);
      ++caught;
    }
  });
  worker.join();
  EXPECT_EQ(caught, 2);
}

TEST(CrashHandlerDeathTest, TranslatorThreadCatchesAndGoesOn) {
  VX_SKIP_UNDER_TSAN();
  vxtest::TempDir dir;
  int status = -1;
  EXPECT_EQ(CrashChild("CrashHandlerDeathTest.TranslatorChild", dir.path(), &status), 0);
  EXPECT_EQ(status, 0);
  std::string log = vxtest::ReadFile(dir.File("prog_crash.log"));
  EXPECT_EQ(log.rfind("Unhandled exception: -1073741819 ACCESS_VIOLATION\n", 0), 0u) << log;
  EXPECT_NE(log.find("\tCrashTestNullDereference"), std::string::npos) << log;
  EXPECT_EQ(Count(log, "Unhandled exception: "), 1);
}

TEST(CrashHandlerTest, ReportPathsFollowTheExecutableName) {
  struct Case {
    const char* exe;
    const char* log;
    const char* dump;
  } cases[] = {
      {"/opt/app/Client.exe", "/opt/app/Client_crash.log", "/opt/app/Client_crash.dmp"},
      {"/opt/app/client", "/opt/app/client_crash.log", "/opt/app/client_crash.dmp"},
      {"/opt/app.d/client", "/opt/app.d/client_crash.log", "/opt/app.d/client_crash.dmp"},
      {"/opt/a.b.c", "/opt/a.b_crash.log", "/opt/a.b_crash.dmp"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.exe);
    vx::detail::SetCrashExecutablePathForTesting(c.exe);
    char log[4096], dump[4096];
    vx::detail::CrashReportPathsForTesting(log, dump, sizeof log);
    EXPECT_STREQ(log, c.log);
    EXPECT_STREQ(dump, c.dump);
  }
  vx::detail::SetCrashExecutablePathForTesting(nullptr);
  CVXSEH::TraceExceptionInfo(nullptr);  // writes nothing, does not crash
}
