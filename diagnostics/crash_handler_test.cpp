// Crash handler tests. Every fault happens in a child process (this binary
// run again with a filter) whose report files are named after a path in a
// temporary folder; the parent reads the crash log, checks the signal the
// child died of (on Windows: its exit code, the exception code) and opens
// the dump with gdb when it is installed (on Windows: reads the minidump's
// exception stream with dbghelp). The children run with the sanitizers' own
// fault handlers switched off, so that the crash handler sees the signals.
// This file is compiled with -fnon-call-exceptions, as a client's code must
// be for CVXSEH.
#include "diagnostics/crash_handler.h"

#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#include <dbghelp.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "diagnostics/crash_handler_internal.h"
#include "diagnostics/log.h"
#include "platform/fault_hook.h"
#include "platform/message_box.h"
#include "platform/shell_folders.h"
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
#if defined(__x86_64__)
  asm volatile(
      "pushfq\n\torl $0x40000, (%%rsp)\n\tpopfq\n\t"
      "movq %%rsp, %%rax\n\tincq %%rax\n\tmovl (%%rax), %%eax" ::: "rax", "memory", "cc");
#else
  asm volatile(
      "pushfl\n\torl $0x40000, (%%esp)\n\tpopfl\n\t"
      "movl %%esp, %%eax\n\tincl %%eax\n\tmovl (%%eax), %%eax" ::: "eax", "memory", "cc");
#endif
}
VX_FAULTING int CrashTestRecurse(int depth) {
  volatile char pad[512];
  pad[0] = static_cast<char>(depth);
  return depth >= 0 ? CrashTestRecurse(depth + 1) + pad[0] : 0;
}

namespace {

// How a child that faulted ends: the signal on POSIX, the exit code on
// Windows (the exception code; abort() exits with 3).
#ifdef _WIN32
constexpr unsigned kEndSegv = 0xC0000005u, kEndFpe = 0xC0000094u, kEndIll = 0xC000001Du,
                   kEndAbort = 3, kEndStack = 0xC00000FDu, kEndTrap = 0x80000003u,
                   kEndBus = 0x80000002u;
const char kDumpMagic[] = "MDMP";
#else
constexpr unsigned kEndSegv = SIGSEGV, kEndFpe = SIGFPE, kEndIll = SIGILL, kEndAbort = SIGABRT,
                   kEndStack = SIGSEGV, kEndTrap = SIGTRAP, kEndBus = SIGBUS;
const char kDumpMagic[] = "\x7f" "ELF";
#endif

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
// signal (on Windows: the exception) end the process.
std::string g_chain_mark;
#ifdef _WIN32
LONG WINAPI PreviousFilter(EXCEPTION_POINTERS*) {
  vxtest::WriteFile(g_chain_mark, "");
  return EXCEPTION_CONTINUE_SEARCH;
}
#else
void PreviousHandler(int sig) {
  int fd = open(g_chain_mark.c_str(), O_WRONLY | O_CREAT, 0644);
  if (fd >= 0) close(fd);
  signal(sig, SIG_DFL);
}
#endif

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

#ifdef _WIN32
// As the report names modules: lower-cased.
std::string SelfPath() {
  char buf[MAX_PATH + 1];
  DWORD n = GetModuleFileNameA(nullptr, buf, MAX_PATH);
  std::string path(buf, n < MAX_PATH ? n : 0);
  for (char& c : path)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return path;
}

// The exception code that the minidump's exception stream holds, read with
// dbghelp's MiniDumpReadDumpStream; 0 when the dump cannot be read.
unsigned DumpExceptionCode(const std::string& path) {
  HMODULE dbghelp = LoadLibraryA("dbghelp.dll");
  if (dbghelp == nullptr) return 0;
  auto read = reinterpret_cast<decltype(&MiniDumpReadDumpStream)>(
      reinterpret_cast<void*>(GetProcAddress(dbghelp, "MiniDumpReadDumpStream")));
  unsigned code = 0;
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                            nullptr);
  HANDLE mapping = file == INVALID_HANDLE_VALUE
                       ? nullptr
                       : CreateFileMappingA(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
  void* base = mapping ? MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0) : nullptr;
  MINIDUMP_DIRECTORY* directory = nullptr;
  void* stream = nullptr;
  ULONG size = 0;
  if (read != nullptr && base != nullptr &&
      read(base, ExceptionStream, &directory, &stream, &size) &&
      size >= sizeof(MINIDUMP_EXCEPTION_STREAM))
    code = static_cast<MINIDUMP_EXCEPTION_STREAM*>(stream)->ExceptionRecord.ExceptionCode;
  if (base) UnmapViewOfFile(base);
  if (mapping) CloseHandle(mapping);
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  return code;
}

#else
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
#endif

// Runs the child test `test` with "kind|folder|options" and returns how it
// ended: the signal it died of (0 when it exited; `exit_code` gets its
// status), on Windows its exit code.
std::unique_ptr<vxtest::ChildProcess> StartCrashChild(const std::string& test, const std::string& arg) {
  vxtest::ScopedEnv asan("ASAN_OPTIONS", kSanitizerOptions);
  // The report's symbol engine allocates inside the signal handler, on
  // purpose (see crash_handler.cpp); ThreadSanitizer would flag every call.
  vxtest::ScopedEnv tsan("TSAN_OPTIONS",
                         std::string(kSanitizerOptions) + ":report_signal_unsafe=0");
  vxtest::ScopedEnv gtest("GTEST_CATCH_EXCEPTIONS", "0");
  return std::make_unique<vxtest::ChildProcess>(test, arg);
}

// Waits for a child of StartCrashChild; as CrashChild.
unsigned EndOf(vxtest::ChildProcess& child, int* exit_code = nullptr) {
  int status = child.Wait();
  if (exit_code) *exit_code = status;
#ifdef _WIN32
  return child.ExitCode();
#else
  return static_cast<unsigned>(child.TermSignal());
#endif
}

unsigned CrashChild(const std::string& test, const std::string& arg, int* exit_code = nullptr) {
  return EndOf(*StartCrashChild(test, arg), exit_code);
}

}  // namespace

// The child half: names the report after "<folder>/prog.bin", keeps the
// error log in the folder, installs the handler and faults.
TEST(CrashHandlerDeathTest, Child) {
  if (!vxtest::IsChild()) GTEST_SKIP() << "runs as a child process only";
  std::string arg = vxtest::ChildArg();
  std::string kind = Split(arg, 0), folder = Split(arg, 1), options = Split(arg, 2);
  std::filesystem::current_path(folder);
  errorLog.Enable(true, false);
  std::string exe = options.find("unwritable") != std::string::npos ? folder + "/no/such/prog.bin"
                                                                     : folder + "/prog.bin";
  vx::detail::SetCrashExecutablePathForTesting(exe.c_str());
  if (options.find("nosymbols") != std::string::npos)
    vx::platform::SymbolEngine::SetAvailableForTesting(false);
#ifdef _WIN32
  // The system's box would wait for a user: answered at once instead.
  vx::platform::MessageBoxHandler answer;
  answer.show = [](void*, unsigned, const char*, const char*, unsigned) -> int { return 1; };
  vx::platform::SetMessageBoxHandler(&answer);
#endif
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
#ifdef _WIN32
    SetUnhandledExceptionFilter(PreviousFilter);
#else
    signal(SIGSEGV, PreviousHandler);
#endif
  }
#ifndef _WIN32
  if (options.find("fsize") != std::string::npos) {
    rlimit limit{64 * 1024, 64 * 1024};
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  }
#endif
  SetCatchAllExceptionsHandler();
  if (options.find("late") != std::string::npos) {
    // This thread faults while another one is in the middle of its report.
    std::thread other([] { CrashTestNullDereference(); });
    while (!vxtest::FileExists(folder + "/prog_crash.log"))
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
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
  unsigned end;    // kEnd...
  bool debugger;  // open the dump in the debugger (slow: a few cases show it)
};

TEST(CrashHandlerDeathTest, FaultsLeaveReportAndDump) {
  VX_SKIP_UNDER_TSAN();
  const FaultCase cases[] = {
      {"segv", "", "CrashTestNullDereference", "Unhandled exception: -1073741819 ACCESS_VIOLATION\n",
       kEndSegv, true},
      {"segv", "thread", "CrashTestNullDereference",
       "Unhandled exception: -1073741819 ACCESS_VIOLATION\n", kEndSegv, false},
      {"fpe", "", "CrashTestDivideByZero", "Unhandled exception: -1073741676 INT_DIVIDE_BY_ZERO\n",
       kEndFpe, false},
      {"ill", "", "CrashTestIllegalInstruction",
       "Unhandled exception: -1073741795 ILLEGAL_INSTRUCTION\n", kEndIll, false},
      {"abort", "", "CrashTestAbort", "Unhandled exception: 1073741845 {Fatal Application Exit}\n",
       kEndAbort, true},
      {"stack", "", "CrashTestRecurse", "Unhandled exception: -1073741571 STACK_OVERFLOW\n",
       kEndStack, true},
      {"trap", "", "CrashTestBreakpoint", "Unhandled exception: -2147483645 BREAKPOINT\n", kEndTrap,
       false},
      {"bus", "", "CrashTestMisaligned", "Unhandled exception: -2147483646 DATATYPE_MISALIGNMENT\n",
       kEndBus, false},
  };
#ifndef _WIN32
  bool gdb = HaveGdb();
#endif
  // The children fault side by side (a report takes seconds under Wine,
  // where the symbol engine is slow); each is then checked in turn.
  struct Run {
    const FaultCase* c;
    std::unique_ptr<vxtest::TempDir> dir;
    std::unique_ptr<vxtest::ChildProcess> child;
  };
  std::vector<Run> runs;
  for (const FaultCase& c : cases) {
#ifdef _WIN32
    if (GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr) {
      if (std::strcmp(c.kind, "stack") == 0) {
        std::printf("stack overflow case left out: Wine ends a thread whose stack runs out "
                    "without raising STATUS_STACK_OVERFLOW to its handlers\n");
        continue;
      }
      if (std::strcmp(c.kind, "bus") == 0) {
        std::printf("misalignment case left out: Wine clears the alignment-check flag and "
                    "resumes instead of raising DATATYPE_MISALIGNMENT\n");
        continue;
      }
    }
#endif
    Run run{&c, std::make_unique<vxtest::TempDir>(), nullptr};
    run.child = StartCrashChild("CrashHandlerDeathTest.Child",
                                std::string(c.kind) + "|" + run.dir->path() + "|" + c.options);
    runs.push_back(std::move(run));
  }
  for (Run& run : runs) {
    const FaultCase& c = *run.c;
    const vxtest::TempDir& dir = *run.dir;
    SCOPED_TRACE(std::string(c.kind) + " " + c.options);
    EXPECT_EQ(EndOf(*run.child), c.end);
    std::string log = vxtest::ReadFile(dir.File("prog_crash.log"));
    EXPECT_EQ(log.rfind(c.header, 0), 0u) << log;
    // An abort faults in the C library.
#ifdef _WIN32
    std::string module = std::strcmp(c.kind, "abort") == 0 ? "msvcrt.dll" : SelfPath();
#else
    std::string module = std::strcmp(c.kind, "abort") == 0 ? "libc.so.6" : SelfPath();
#endif
    EXPECT_NE(log.find(module + " ProcessID: 0x"), std::string::npos) << log;
    EXPECT_NE(log.find("\nFault address: 0x"), std::string::npos);
    for (const char* reg : {"\nRegisters:\nRAX:", "\nRDI:", "\nCS:RIP:", "\nSS:RSP:", "  RBP:",
                            "\nDS:", "\nFlags:"})
      EXPECT_NE(log.find(reg), std::string::npos) << reg;
    EXPECT_NE(log.find("\nCall stack:\nAddress   Frame\n0x"), std::string::npos) << log;
    EXPECT_NE(log.find(std::string("\t") + c.function), std::string::npos) << log;
    EXPECT_NE(log.find("crash_handler_test.cpp:"), std::string::npos) << log;
    ASSERT_TRUE(vxtest::FileExists(dir.File("prog_crash.dmp")));
    EXPECT_EQ(vxtest::ReadFile(dir.File("prog_crash.dmp")).substr(0, 4), kDumpMagic);
#ifdef _WIN32
    if (c.debugger) {
      unsigned code = std::strcmp(c.kind, "abort") == 0 ? 0x40000015u : c.end;
      EXPECT_EQ(DumpExceptionCode(dir.File("prog_crash.dmp")), code);
    }
#else
    if (gdb && c.debugger) {
      std::string bt = RunCommand("gdb -batch -nx -ex bt '" + SelfPath() + "' '" +
                           dir.File("prog_crash.dmp") + "' 2>&1");
      EXPECT_NE(bt.find(c.function), std::string::npos) << bt;
    }
#endif
  }
}

TEST(CrashHandlerDeathTest, SecondCrashAppendsAndReplacesDump) {
  VX_SKIP_UNDER_TSAN();
  vxtest::TempDir dir;
  EXPECT_EQ(CrashChild("CrashHandlerDeathTest.Child", "fpe|" + dir.path() + "|"), kEndFpe);
  vxtest::WriteFile(dir.File("prog_crash.dmp"), "old dump");
  EXPECT_EQ(CrashChild("CrashHandlerDeathTest.Child", "segv|" + dir.path() + "|"), kEndSegv);
  std::string log = vxtest::ReadFile(dir.File("prog_crash.log"));
  EXPECT_EQ(Count(log, "Unhandled exception: "), 2);
  EXPECT_LT(log.find("INT_DIVIDE_BY_ZERO"), log.find("ACCESS_VIOLATION"));
  EXPECT_EQ(vxtest::ReadFile(dir.File("prog_crash.dmp")).substr(0, 4), kDumpMagic);
}

TEST(CrashHandlerDeathTest, ReportSurvivesMissingPieces) {
  VX_SKIP_UNDER_TSAN();
  {
    SCOPED_TRACE("no symbol service: no call stack, no dump, an error-log line");
    vxtest::TempDir dir;
    EXPECT_EQ(CrashChild("CrashHandlerDeathTest.Child", "segv|" + dir.path() + "|nosymbols"),
              kEndSegv);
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
#ifdef _WIN32
    // The local application-data folder of the user, which no variable
    // moves: the report's files are removed again afterwards.
    std::string data;
    ASSERT_TRUE(vx::platform::GetShellFolder(vx::platform::ShellFolder::kLocalAppData,
                                             vx::platform::FolderCreation::kLocateOnly, &data)
                    .ok());
    std::string data_log = data + "\\prog_crash.log", data_dump = data + "\\prog_crash.dmp";
    std::remove(data_log.c_str());
    std::remove(data_dump.c_str());
#else
    vxtest::ScopedEnv data_home("XDG_DATA_HOME", dir.File("data"));
    std::string data_log = dir.File("data/prog_crash.log"), data_dump = dir.File("data/prog_crash.dmp");
#endif
    EXPECT_EQ(CrashChild("CrashHandlerDeathTest.Child", "ill|" + dir.path() + "|unwritable"),
              kEndIll);
    std::string log = vxtest::ReadFile(data_log);
    EXPECT_NE(log.find("ILLEGAL_INSTRUCTION"), std::string::npos);
    EXPECT_TRUE(vxtest::FileExists(data_dump));
    EXPECT_NE(vxtest::ReadFile(dir.File("PelvoError.log")).find(data_log), std::string::npos);
#ifdef _WIN32
    std::remove(data_log.c_str());
    std::remove(data_dump.c_str());
#endif
  }
  {
    SCOPED_TRACE("a fault inside the report ends the process with the original signal");
    vxtest::TempDir dir;
    EXPECT_EQ(CrashChild("CrashHandlerDeathTest.Child", "fpe|" + dir.path() + "|boxfault"), kEndFpe);
    EXPECT_NE(vxtest::ReadFile(dir.File("prog_crash.log")).find("\tCrashTestDivideByZero"),
              std::string::npos);
  }
  {
    SCOPED_TRACE("two threads faulting at once: one report, then the process ends");
    vxtest::TempDir dir;
    EXPECT_EQ(CrashChild("CrashHandlerDeathTest.Child", "segv|" + dir.path() + "|twothreads"),
              kEndSegv);
    std::string log = vxtest::ReadFile(dir.File("prog_crash.log"));
    EXPECT_EQ(Count(log, "Unhandled exception: "), 1) << log;
    EXPECT_NE(log.find("\tCrashTestNullDereference"), std::string::npos);
  }
}

TEST(CrashHandlerDeathTest, FileSizeLimitDropsTheDump) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows has no per-process file size limit";
#endif
  VX_SKIP_UNDER_TSAN();
  {
    SCOPED_TRACE("file size limit: the dump is dropped, the report and the signal stay");
    vxtest::TempDir dir;
    EXPECT_EQ(CrashChild("CrashHandlerDeathTest.Child", "segv|" + dir.path() + "|fsize"), kEndSegv);
    std::string log = vxtest::ReadFile(dir.File("prog_crash.log"));
    EXPECT_NE(log.find("\tCrashTestNullDereference"), std::string::npos) << log;
    EXPECT_FALSE(vxtest::FileExists(dir.File("prog_crash.dmp")));
    EXPECT_NE(vxtest::ReadFile(dir.File("PelvoError.log")).find("WriteDumpFile: Couldn't write"),
              std::string::npos);
  }
}

TEST(CrashHandlerDeathTest, ReportSurvivesHostileProcess) {
  VX_SKIP_UNDER_TSAN();
  for (const char* options : {"chain", "chain thread"}) {
    SCOPED_TRACE(std::string("a handler installed earlier still gets the signal: ") + options);
    vxtest::TempDir dir;
    EXPECT_EQ(CrashChild("CrashHandlerDeathTest.Child", "segv|" + dir.path() + "|" + options),
              kEndSegv);
    EXPECT_TRUE(vxtest::FileExists(dir.File("chained")));
    EXPECT_NE(vxtest::ReadFile(dir.File("prog_crash.log")).find("\tCrashTestNullDereference"),
              std::string::npos);
  }
  for (const char* kind : {"abort", "segv"}) {
    SCOPED_TRACE(std::string("a fault during another thread's report waits for it: ") + kind);
    vxtest::TempDir dir;
    EXPECT_EQ(CrashChild("CrashHandlerDeathTest.Child", std::string(kind) + "|" + dir.path() + "|late"),
              kEndSegv);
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
#ifdef _WIN32
  vx::platform::MessageBoxHandler answer;
  answer.show = [](void*, unsigned, const char*, const char*, unsigned) -> int { return 1; };
  vx::platform::SetMessageBoxHandler(&answer);
#endif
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
  EXPECT_EQ(CrashChild("CrashHandlerDeathTest.TranslatorChild", dir.path(), &status), 0u);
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
#ifdef _WIN32
      {"C:\\Apps\\Client.exe", "C:\\Apps\\Client_crash.log", "C:\\Apps\\Client_crash.dmp"},
      {"C:\\Apps.d\\client", "C:\\Apps.d\\client_crash.log", "C:\\Apps.d\\client_crash.dmp"},
      {"C:\\a.b/c", "C:\\a.b/c_crash.log", "C:\\a.b/c_crash.dmp"},
#endif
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
