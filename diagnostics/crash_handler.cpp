// The crash report. Everything here runs on the faulting thread, usually
// inside a signal handler of a dying process, so the report keeps to fixed
// static buffers (reports are serialised), formats with vsnprintf into a
// 1024-byte buffer and opens and closes the crash log for every piece. Only
// the symbol engine (libdw) and errorLog lines allocate. A report that
// hangs on a lock the fault broke is ended by the platform's watchdog.
#include "diagnostics/crash_handler.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "diagnostics/crash_handler_internal.h"
#include "diagnostics/log.h"
#include "platform/core_dump.h"
#include "platform/fault_hook.h"
#include "platform/memory_regions.h"
#include "platform/thread.h"
#include "platform/message_box.h"
#include "platform/report_file.h"
#include "platform/shell_folders.h"
#include "platform/symbol_engine.h"

namespace {

namespace platform = vx::platform;

constexpr std::size_t kPath = 4096;
constexpr std::size_t kPiece = 1024;
constexpr std::size_t kNameCut = 256;  // names and files cut to 255 characters
constexpr unsigned kReportWaitMs = 30 * 1000;
constexpr unsigned kWatchdogSeconds = 120;
const char kMessage[] = "PELVO encountered an error and will\nbe closed. Sorry for the inconvenience.";

// The executable path the files are named after, for tests.
char g_override[kPath];
std::atomic<bool> g_has_override{false};
// The per-user data folder, located when the handler is installed.
char g_fallback_folder[kPath];
std::atomic<bool> g_has_fallback{false};

// The report in progress (one at a time).
char g_log_path[kPath];
char g_dump_path[kPath];
platform::StackFrame g_frames[platform::kMaxStackFrames];

struct CodeName {
  DWORD code;
  const char* name;
};
const CodeName kNames[] = {
    {0xC0000005u, "ACCESS_VIOLATION"},      {0x80000002u, "DATATYPE_MISALIGNMENT"},
    {0x80000003u, "BREAKPOINT"},            {0x80000004u, "SINGLE_STEP"},
    {0xC000008Cu, "ARRAY_BOUNDS_EXCEEDED"}, {0xC000008Du, "FLT_DENORMAL_OPERAND"},
    {0xC000008Eu, "FLT_DIVIDE_BY_ZERO"},    {0xC000008Fu, "FLT_INEXACT_RESULT"},
    {0xC0000090u, "FLT_INVALID_OPERATION"}, {0xC0000091u, "FLT_OVERFLOW"},
    {0xC0000092u, "FLT_STACK_CHECK"},       {0xC0000093u, "FLT_UNDERFLOW"},
    {0xC0000094u, "INT_DIVIDE_BY_ZERO"},    {0xC0000095u, "INT_OVERFLOW"},
    {0xC0000096u, "PRIV_INSTRUCTION"},      {0xC0000006u, "IN_PAGE_ERROR"},
    {0xC000001Du, "ILLEGAL_INSTRUCTION"},   {0xC0000025u, "NONCONTINUABLE_EXCEPTION"},
    {0xC00000FDu, "STACK_OVERFLOW"},        {0xC0000026u, "INVALID_DISPOSITION"},
    {0x80000001u, "GUARD_PAGE"},            {0xC0000008u, "INVALID_HANDLE"},
};

// The last folder separator of `path`, or null. Windows takes '\\' too.
const char* LastSeparator(const char* path) {
  const char* slash = std::strrchr(path, '/');
#if defined(_WIN32)
  const char* backslash = std::strrchr(path, '\\');
  if (backslash != nullptr && (slash == nullptr || backslash > slash)) slash = backslash;
#endif
  return slash;
}
#if defined(_WIN32)
constexpr char kSeparator = '\\';
#else
constexpr char kSeparator = '/';
#endif

bool CopyText(char* out, std::size_t size, const char* a, std::size_t a_len, const char* b) {
  std::size_t b_len = std::strlen(b);
  if (a_len + b_len >= size) return false;
  std::memcpy(out, a, a_len);
  std::memcpy(out + a_len, b, b_len + 1);
  return true;
}

// "<path up to the last '.' of its file name>_crash.log" and the dump
// "..._crash.dmp" beside it. A '.' in a folder name does not count.
bool BuildPaths(const char* source, char* log, char* dump, std::size_t size) {
  const char* slash = LastSeparator(source);
  const char* name = slash ? slash + 1 : source;
  const char* dot = std::strrchr(name, '.');
  std::size_t stem = dot != nullptr ? static_cast<std::size_t>(dot - source) : std::strlen(source);
  if (!CopyText(log, size, source, stem, "_crash.log")) return false;
  return CopyText(dump, size, log, std::strlen(log) - 4, ".dmp");
}

bool ReportSource(char* path, std::size_t size) {
  if (g_has_override.load()) {
    std::strncpy(path, g_override, size - 1);
    path[size - 1] = '\0';
    return true;
  }
  return platform::ExecutablePath(path, size);
}

void LocateFallbackFolder() {
  if (g_has_fallback.load()) return;
  std::string folder;
  if (!platform::GetShellFolder(platform::ShellFolder::kLocalAppData,
                                platform::FolderCreation::kLocateOnly, &folder)
           .ok() ||
      folder.empty() || folder.size() >= kPath)
    return;
  std::memcpy(g_fallback_folder, folder.c_str(), folder.size() + 1);
  g_has_fallback.store(true);
}

// Sets g_log_path and g_dump_path; moves both to the per-user data folder
// when the executable's folder cannot take the crash log.
bool PrepareReportFiles() {
  static char source[kPath];
  if (!ReportSource(source, sizeof source) ||
      !BuildPaths(source, g_log_path, g_dump_path, kPath))
    return false;
  if (platform::AppendToReportFile(g_log_path, "", 0) || !g_has_fallback.load()) return true;
  static char denied[kPath];
  std::memcpy(denied, g_log_path, kPath);
  const char* name = LastSeparator(denied);
  name = name ? name + 1 : denied;
  static char moved[kPath];
  std::size_t folder = std::strlen(g_fallback_folder);
  if (folder + 1 + std::strlen(name) >= kPath) return true;
  std::memcpy(moved, g_fallback_folder, folder);
  moved[folder] = kSeparator;
  std::strcpy(moved + folder + 1, name);
  platform::MakeReportFolders(g_fallback_folder);
  std::size_t moved_size = std::strlen(moved);
  std::memcpy(g_log_path, moved, moved_size + 1);
  std::memcpy(g_dump_path, moved, moved_size - 4);  // "..._crash" + ".dmp"
  std::memcpy(g_dump_path + moved_size - 4, ".dmp", 5);
  errorLog.LogError("Crash report: cannot write %s; the crash log goes to %s", denied, g_log_path);
  return true;
}

void Piece(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Piece(const char* format, ...) {
  char text[kPiece];
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (n < 0) return;
  std::size_t size = static_cast<std::size_t>(n) < sizeof text ? static_cast<std::size_t>(n)
                                                                : sizeof text - 1;
  platform::AppendToReportFile(g_log_path, text, size);  // a piece that cannot be written is lost
}

void WriteDumpFile(EXCEPTION_POINTERS* pointers) {
  if (!platform::SymbolEngine::IsAvailable()) {
    errorLog.LogError("WriteDumpFile: Couldn't load dbghelp.dll");
    return;
  }
  int file = platform::CreateDumpFile(g_dump_path);
  auto writer = reinterpret_cast<std::uintptr_t>(&platform::WriteCoreDump);
  if (file < 0) {
    errorLog.LogError("WriteDumpFile: Couldn't ... hFile: %08x, pMiniDumpWriteDump: %08x",
                      static_cast<unsigned>(file), static_cast<unsigned>(writer));
    return;
  }
  platform::Status status = platform::WriteCoreDump(file, *pointers);
  platform::CloseDumpFile(file);
  if (!status.ok()) {
    platform::DeleteDumpFile(g_dump_path);
    errorLog.LogError("WriteDumpFile: Couldn't write %s (%s: error %d)", g_dump_path, status.call(),
                      status.error());
  }
}

void WriteHeader(const EXCEPTION_RECORD& record) {
  Piece("Unhandled exception: ");
  Piece("%d", static_cast<int>(record.ExceptionCode));
  const char* name = nullptr;
  for (const CodeName& entry : kNames)
    if (entry.code == record.ExceptionCode) name = entry.name;
  char message[512];
  if (name == nullptr) {
    platform::FaultCodeMessage(record.ExceptionCode, message, sizeof message);
    name = message;
  }
  Piece(" %s\n", name);
  auto address = reinterpret_cast<std::uintptr_t>(record.ExceptionAddress);
  static platform::ModuleAddress module;
  bool found = platform::FindModuleAddress(address, &module);
  Piece("In the module: %s", found ? module.path : "");
  Piece(" ProcessID: 0x%08X", static_cast<unsigned>(platform::CurrentProcessId()));
  Piece(", ThreadID: 0x%08X\n", static_cast<unsigned>(platform::CurrentThreadId()));
  Piece("Fault address: ");
  Piece("0x%016llX ", static_cast<unsigned long long>(address));
  if (found)
    Piece("%08X:%08X\n", module.section, static_cast<unsigned>(module.offset));
  else
    Piece("\n");
}

void WriteRegisters(const CONTEXT& c) {
  char text[kPiece];
#if defined(_WIN32) && defined(__i386__)
  // A 32-bit Windows context: the registers under their 32-bit names.
  std::snprintf(text, sizeof text,
                "\nRegisters:\n"
                "EAX:%08lX\nEBX:%08lX\nECX:%08lX\nEDX:%08lX\nESI:%08lX\nEDI:%08lX\n"
                "CS:EIP:%04lX:%08lX\n"
                "SS:ESP:%04lX:%08lX  EBP:%08lX\n"
                "DS:%04lX  ES:%04lX  FS:%04lX  GS:%04lX\n"
                "Flags:%08lX\n",
                c.Eax, c.Ebx, c.Ecx, c.Edx, c.Esi, c.Edi, c.SegCs, c.Eip, c.SegSs, c.Esp, c.Ebp,
                c.SegDs, c.SegEs, c.SegFs, c.SegGs, c.EFlags);
#else
  std::snprintf(text, sizeof text,
                "\nRegisters:\n"
                "RAX:%016llX\nRBX:%016llX\nRCX:%016llX\nRDX:%016llX\nRSI:%016llX\nRDI:%016llX\n"
                "CS:RIP:%04X:%016llX\n"
                "SS:RSP:%04X:%016llX  RBP:%016llX\n"
                "DS:%04X  ES:%04X  FS:%04X  GS:%04X\n"
                "Flags:%08X\n",
                (unsigned long long)c.Rax, (unsigned long long)c.Rbx, (unsigned long long)c.Rcx,
                (unsigned long long)c.Rdx, (unsigned long long)c.Rsi, (unsigned long long)c.Rdi,
                c.SegCs, (unsigned long long)c.Rip, c.SegSs, (unsigned long long)c.Rsp,
                (unsigned long long)c.Rbp, c.SegDs, c.SegEs, c.SegFs, c.SegGs,
                static_cast<unsigned>(c.EFlags));
#endif
  Piece("%s", text);
}

void WriteCallStack(platform::SymbolEngine& symbols, EXCEPTION_POINTERS* pointers) {
  Piece("\nCall stack:\n");
  Piece("Address   Frame\n");
  const platform::StackFrame* frames = nullptr;
  int count = 0;
  if (!platform::SavedStackFrames(pointers, &frames, &count)) {
    count = platform::WalkStack(*pointers->ContextRecord, g_frames, platform::kMaxStackFrames);
    frames = g_frames;
  }
  for (int i = 0; i < count && frames[i].frame != 0; ++i) {
    std::uintptr_t pc = frames[i].pc;
    Piece("0x%016llX\t0x%016llX", (unsigned long long)pc, (unsigned long long)frames[i].frame);
    // A caller's pc is a return address: its call lies one byte before.
    std::uintptr_t lookup = i == 0 ? pc : pc - 1;
    char name[kNameCut];
    char file[kNameCut];
    std::uint64_t displacement = 0;
    int line = 0;
    if (symbols.FindSymbol(lookup, name, sizeof name, &displacement)) {
      displacement += pc - lookup;
      if (symbols.FindLine(lookup, file, sizeof file, &line)) {
        Piece("\t%s+0x%llX", name, (unsigned long long)displacement);
        Piece(" (%s:%d)\n", file, line);
      } else {
        Piece("\t%s+0x%llX\n", name, (unsigned long long)displacement);
      }
      continue;
    }
    platform::MemoryRegion region;
    if (platform::QueryMemoryRegion(pc, &region) && region.readable) {
      static platform::ModuleAddress module;
      if (platform::FindModuleAddress(pc, &module)) {
        Piece("\t0x%08X:0x%08X", module.section, static_cast<unsigned>(module.offset));
        Piece(" %s\n", module.path);
      } else {
        Piece("Couldn't find the module in address space\n");
      }
    } else {
      Piece("\twrong PC:0x%llX\n", (unsigned long long)pc);
    }
  }
}

void CrashFilter(EXCEPTION_POINTERS* pointers) { CVXSEH::TraceExceptionInfo(pointers); }

// An uncaught CVXSEH is reported as the fault it came from, with the stack
// that was walked before the throw; other exceptions go to the handler that
// was there before.
std::terminate_handler g_previous_terminate = nullptr;
void OnTerminate() {
  if (std::exception_ptr current = std::current_exception()) {
    try {
      std::rethrow_exception(current);
    } catch (CVXSEH& e) {
      platform::EndWithUncaughtFault(e);
    } catch (...) {
    }
  }
  if (g_previous_terminate != nullptr) g_previous_terminate();
  std::abort();
}

}  // namespace

CVXSEH::CVXSEH(EXCEPTION_POINTERS* pointers) : m_pointers(pointers) {}

void CVXSEH::TranslateSEHToCppExeption(unsigned int, EXCEPTION_POINTERS* pointers) {
  throw CVXSEH(pointers);
}

void CVXSEH::MapSEHToCppExeption() {
  LocateFallbackFolder();
  // Without the hook the thread's faults simply stay fatal.
  (void)platform::SetThreadFaultTranslator(&CVXSEH::TranslateSEHToCppExeption);
}

void CVXSEH::TraceExceptionInfo(EXCEPTION_POINTERS* pointers) {
  if (pointers == nullptr || pointers->ExceptionRecord == nullptr ||
      pointers->ContextRecord == nullptr)
    return;
  if (platform::BeginFaultReport(kReportWaitMs) != platform::ReportEntry::kFirst) return;
  platform::SetFaultReportWatchdog(kWatchdogSeconds);
  // 1. Set up.
  bool have_files = PrepareReportFiles();
  platform::SymbolEngine symbols;
  bool have_symbols = symbols.Initialize();
  if (have_files) {
    // 2 to 4: dump, header, registers.
    WriteDumpFile(pointers);
    WriteHeader(*pointers->ExceptionRecord);
    WriteRegisters(*pointers->ContextRecord);
  }
  // 5. No second report in this process from the last-chance hook.
  platform::SetLastChanceHandler(nullptr);
  // 6.
  if (have_files && have_symbols) WriteCallStack(symbols, pointers);
  // 8. The box may wait for the user: no watchdog from here on.
  platform::SetFaultReportWatchdog(0);
  platform::ShowMessageBox(kMessage, "Error", platform::kMessageBoxIconError, platform::kAnswerOk);
  // 9.
  symbols.Cleanup();
  platform::EndFaultReport();
}

void CVXSEH::TraceExceptionInfo() { TraceExceptionInfo(m_pointers); }

CVXSEH::operator EXCEPTION_POINTERS*() { return m_pointers; }

void SetCatchAllExceptionsHandler() {
  CVXSEH::MapSEHToCppExeption();
  static std::atomic<bool> terminate_set{false};
  if (!terminate_set.exchange(true)) g_previous_terminate = std::set_terminate(OnTerminate);
  platform::SetLastChanceHandler(&CrashFilter);
}

namespace vx::detail {

void SetCrashExecutablePathForTesting(const char* path) {
  if (path == nullptr) {
    g_has_override.store(false);
    return;
  }
  std::strncpy(g_override, path, kPath - 1);
  g_override[kPath - 1] = '\0';
  g_has_override.store(true);
}

void CrashReportPathsForTesting(char* log, char* dump, unsigned size) {
  char source[kPath];
  log[0] = dump[0] = '\0';
  if (ReportSource(source, sizeof source)) BuildPaths(source, log, dump, size);
}

}  // namespace vx::detail
