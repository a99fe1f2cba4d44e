// The fault hook on Windows.
//
// Last chance: the process's unhandled-exception filter
// (SetUnhandledExceptionFilter). While a last-chance handler is set, our
// filter is installed; it runs the handler once for the process (a second
// thread that faults meanwhile waits for the first to end the process),
// then hands the exception to the filter that was installed before ours
// (the C runtime's, or the client's), and answers what that one answers, or
// EXCEPTION_CONTINUE_SEARCH, so that the process ends as it would have
// without us. Removing the handler puts the earlier filter back. GCC's own
// exceptions (a C++ throw that nobody catches reaches the filter as
// 0x20474343) are not faults: they are continued, as the C runtime's filter
// does, so that the C++ runtime calls std::terminate.
//
// An abort is no exception on Windows: the C runtime's abort() raises
// SIGABRT and then exits with status 3. A SIGABRT handler (signal()) reports
// it with the code of a fatal application exit and a context taken where
// the abort was called, then gives the signal to the handler installed
// before, and abort() goes on to end the process as it would have.
//
// Translation: the Microsoft compiler calls a _set_se_translator function
// from its frame handlers and throws from there (/EHa). mingw-w64's g++ has
// neither /EHa nor a translator, and its x86-64 C++ exceptions are SEH
// exceptions (0x20474343) unwound by libgcc through RtlUnwindEx. Throwing
// from inside the exception dispatch (a vectored handler) would unwind
// through the system's dispatcher frames (KiUserExceptionDispatcher and the
// handler-calling frames of ntdll), which depends on their unwind data and
// on a nested dispatch, and does not work at all with the DWARF unwinder of
// 32-bit mingw. So a vectored exception handler, first in line, takes a
// fault of a thread that has a translator, keeps its record and context in
// per-thread storage, walks the stack while the faulting frames are intact,
// and then redirects the thread: it pushes the faulting address (plus one,
// since the unwinder looks up a return address one byte back, in the
// instruction before it) as if the faulting instruction had called our
// stub, points the instruction pointer at the stub and continues execution.
// The stub, with unwind data of its own, aligns the stack and calls the
// translator, which throws an ordinary C++ exception from an ordinary call
// frame: the unwinder goes from the stub into the faulting function, whose
// handlers see it when that code was compiled with -fnon-call-exceptions
// (and unwind tables, the x86-64 default), as on Linux.
//
// Not translated: stack overflows (no stack left to unwind on) and faults
// of the system's own modules (ntdll, kernel32, kernelbase, dbghelp), which
// guard their probes of memory with handlers of their own that must see
// them first. A fault inside a report ends the process at once with the
// report's original code.
//
// A thread's stack overflow report runs on what is left of its stack: the
// hook raises the thread's stack guarantee (SetThreadStackGuarantee) so
// that the report has room. Wine (8.0) does not raise STATUS_STACK_OVERFLOW
// to a thread's handlers when its stack runs out: it ends the thread, and
// no report is written there.
#include "platform/fault_hook.h"

#include <windows.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <memory>
#include <mutex>

#include "platform/memory_regions.h"
#include "platform/symbol_engine.h"
#include "platform/win32/dbghelp_internal.h"

namespace vx::platform {
namespace {

constexpr ULONG kStackGuarantee = 256 * 1024;
constexpr int kSecondFaultWaitMs = 120 * 1000;
constexpr DWORD kGccExceptionMask = 0x20FFFFFFu;
constexpr DWORD kGccException = 0x20474343u;  // "GCC", with the severity bits of each kind

struct ThreadState {
  FaultTranslator translator = nullptr;
  EXCEPTION_RECORD record{};
  CONTEXT context{};
  EXCEPTION_POINTERS pointers{};
  StackFrame frames[kMaxStackFrames];
  int frame_count = 0;
};

std::mutex g_install_mutex;
bool g_installed = false;  // guarded by g_install_mutex
// Per-thread state through a system TLS slot: reading it in the exception
// handler allocates nothing (compiler thread_local may allocate on first
// use).
DWORD g_tls = TLS_OUT_OF_INDEXES;
std::atomic<LastChanceHandler> g_last_chance{nullptr};
std::atomic<LPTOP_LEVEL_EXCEPTION_FILTER> g_previous_filter{nullptr};
std::atomic<bool> g_filter_installed{false};
using SignalHandler = void (*)(int);
std::atomic<SignalHandler> g_previous_abort{nullptr};
std::atomic<DWORD> g_report_owner{0};
std::atomic<DWORD> g_dying_thread{0};
std::atomic<DWORD> g_dying_code{0};
HMODULE g_system_modules[4];
// The watchdog: a thread made when a dying report first sets a deadline
// (not earlier: a thread of ours that lives on would keep a process whose
// faulting thread the system ended from ending), that ends the process when
// the deadline passes.
HANDLE g_watchdog_event = nullptr;
std::once_flag g_watchdog_once;
std::atomic<ULONGLONG> g_deadline{0};

// Ends the process now with `code`, as the system does for an unhandled
// exception.
[[noreturn]] void DieWith(DWORD code) {
  ::TerminateProcess(::GetCurrentProcess(), code);
  for (;;) ::Sleep(INFINITE);
}

DWORD WINAPI WatchdogThread(void*) {
  for (;;) {
    ULONGLONG deadline = g_deadline.load();
    DWORD wait = INFINITE;
    if (deadline != 0) {
      ULONGLONG now = ::GetTickCount64();
      if (now >= deadline) DieWith(g_dying_code.load() != 0 ? g_dying_code.load() : 3u);
      wait = static_cast<DWORD>(deadline - now);
    }
    ::WaitForSingleObject(g_watchdog_event, wait);
  }
}

bool InSystemModule(const void* address) {
  HMODULE module = nullptr;
  if (!::GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            static_cast<const char*>(address), &module))
    return false;
  for (HMODULE system : g_system_modules)
    if (system != nullptr && system == module) return true;
  if (const detail::DbgHelp* dbghelp = detail::LoadDbgHelp()) return module == dbghelp->module;
  return false;
}

// Processor faults, as opposed to exceptions raised by software (C++
// throws, debug output, RPC).
bool IsFault(DWORD code) {
  switch (code) {
    case kExceptionAccessViolation:
    case kExceptionDatatypeMisalignment:
    case kExceptionBreakpoint:
    case kExceptionSingleStep:
    case kExceptionArrayBoundsExceeded:
    case 0xC000008Du:  // FLT_DENORMAL_OPERAND
    case kExceptionFltDivideByZero:
    case kExceptionFltInexactResult:
    case kExceptionFltInvalidOperation:
    case kExceptionFltOverflow:
    case 0xC0000092u:  // FLT_STACK_CHECK
    case kExceptionFltUnderflow:
    case kExceptionIntDivideByZero:
    case kExceptionIntOverflow:
    case kExceptionPrivInstruction:
    case kExceptionInPageError:
    case kExceptionIllegalInstruction:
    case kExceptionStackOverflow:
    case 0xC0000409u:  // STACK_BUFFER_OVERRUN (fast fail)
      return true;
    default:
      return false;
  }
}

ThreadState* CurrentState() {
  return g_tls == TLS_OUT_OF_INDEXES ? nullptr : static_cast<ThreadState*>(::TlsGetValue(g_tls));
}

// Runs the last-chance handler for the calling thread's fault unless
// another thread is already reporting one; that thread ends the process
// (also after its report removed the handler), so this one waits.
void ReportOrWait(DWORD code, EXCEPTION_POINTERS* pointers) {
  DWORD tid = ::GetCurrentThreadId();
  LastChanceHandler handler = g_last_chance.load();
  DWORD none = 0;
  if (handler != nullptr && g_dying_thread.compare_exchange_strong(none, tid)) {
    g_dying_code.store(code);
    handler(pointers);
    g_deadline.store(0);
    return;
  }
  DWORD dying = g_dying_thread.load();
  if (dying == 0 || dying == tid) return;
  for (int waited = 0; waited < kSecondFaultWaitMs; waited += 10) ::Sleep(10);
}

LONG WINAPI CrashFilter(EXCEPTION_POINTERS* pointers) {
  const EXCEPTION_RECORD* record = pointers ? pointers->ExceptionRecord : nullptr;
  if (record == nullptr) return EXCEPTION_CONTINUE_SEARCH;
  LPTOP_LEVEL_EXCEPTION_FILTER previous = g_previous_filter.load();
  if ((record->ExceptionCode & kGccExceptionMask) == kGccException) {
    if (previous != nullptr) return previous(pointers);
    return (record->ExceptionFlags & EXCEPTION_NONCONTINUABLE) ? EXCEPTION_CONTINUE_SEARCH
                                                               : EXCEPTION_CONTINUE_EXECUTION;
  }
  ReportOrWait(record->ExceptionCode, pointers);
  return previous != nullptr ? previous(pointers) : EXCEPTION_CONTINUE_SEARCH;
}

// The stub that a translated fault's thread is sent to; its C++ half throws.
extern "C" void VxThrowTranslatedFault() asm("vx_throw_translated_fault");
extern "C" void VxFaultThrowStub() asm("vx_fault_throw_stub");

extern "C" __attribute__((used)) void VxThrowTranslatedFault() {
  ThreadState* ts = CurrentState();
  ts->translator(ts->record.ExceptionCode, &ts->pointers);
  // A translator that returns: the fault stays fatal.
  ReportOrWait(ts->record.ExceptionCode, &ts->pointers);
  DieWith(ts->record.ExceptionCode);
}

#if defined(__x86_64__)
asm(R"(
  .text
  .p2align 4
  .def vx_fault_throw_stub; .scl 3; .type 32; .endef
  .seh_proc vx_fault_throw_stub
vx_fault_throw_stub:
  pushq %rbp
  .seh_pushreg %rbp
  movq %rsp, %rbp
  .seh_setframe %rbp, 0
  .seh_endprologue
  andq $-16, %rsp
  subq $32, %rsp
  call vx_throw_translated_fault
  int3
  .seh_endproc
)");
#elif defined(__i386__)
asm(R"(
  .text
  .p2align 4
  .def vx_fault_throw_stub; .scl 3; .type 32; .endef
vx_fault_throw_stub:
  .cfi_startproc
  pushl %ebp
  .cfi_def_cfa_offset 8
  .cfi_offset %ebp, -8
  movl %esp, %ebp
  .cfi_def_cfa_register %ebp
  andl $-16, %esp
  call vx_throw_translated_fault
  int3
  .cfi_endproc
)");
#endif

LONG CALLBACK FaultHandler(EXCEPTION_POINTERS* pointers) {
  EXCEPTION_RECORD* record = pointers->ExceptionRecord;
  CONTEXT* context = pointers->ContextRecord;
  DWORD code = record->ExceptionCode;
  if (!IsFault(code)) return EXCEPTION_CONTINUE_SEARCH;
  DWORD tid = ::GetCurrentThreadId();
  bool system = InSystemModule(record->ExceptionAddress);
  if ((g_report_owner.load() == tid || g_dying_thread.load() == tid) && !system) {
    // A fault inside this thread's report.
    DWORD original = g_dying_code.load();
    DieWith(original != 0 ? original : code);
  }
  ThreadState* ts = CurrentState();
  if (ts == nullptr || ts->translator == nullptr || system || code == kExceptionStackOverflow ||
      (record->ExceptionFlags & EXCEPTION_NONCONTINUABLE))
    return EXCEPTION_CONTINUE_SEARCH;
  ts->record = *record;
  ts->record.ExceptionRecord = nullptr;
  ts->context = *context;
  ts->pointers.ExceptionRecord = &ts->record;
  ts->pointers.ContextRecord = &ts->context;
  ts->frame_count = WalkStack(ts->context, ts->frames, kMaxStackFrames);
#if defined(__x86_64__)
  context->Rsp -= sizeof(DWORD64);
  *reinterpret_cast<DWORD64*>(context->Rsp) = context->Rip + 1;
  context->Rip = reinterpret_cast<DWORD64>(&VxFaultThrowStub);
#elif defined(__i386__)
  context->Esp -= sizeof(DWORD);
  *reinterpret_cast<DWORD*>(context->Esp) = context->Eip + 1;
  context->Eip = reinterpret_cast<DWORD>(&VxFaultThrowStub);
#endif
  return EXCEPTION_CONTINUE_EXECUTION;
}

// Where abort() was called: the caller of the first frame outside this
// module, found by unwinding our own frames from a captured context.
void CaptureAbortContext(CONTEXT* context) {
  ::RtlCaptureContext(context);
#if defined(_WIN64)
  HMODULE self = nullptr;
  ::GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                           GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<const char*>(&CaptureAbortContext), &self);
  for (int depth = 0; depth < 16; ++depth) {
    HMODULE module = nullptr;
    if (!::GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                  GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                              reinterpret_cast<const char*>(context->Rip), &module) ||
        (module != self && !InSystemModule(reinterpret_cast<void*>(context->Rip))))
      return;
    DWORD64 base = 0;
    PRUNTIME_FUNCTION function = ::RtlLookupFunctionEntry(context->Rip, &base, nullptr);
    if (function == nullptr) {
      context->Rip = *reinterpret_cast<DWORD64*>(context->Rsp);
      context->Rsp += sizeof(DWORD64);
    } else {
      void* handler_data = nullptr;
      DWORD64 frame = 0;
      ::RtlVirtualUnwind(UNW_FLAG_NHANDLER, base, context->Rip, function, context, &handler_data,
                         &frame, nullptr);
    }
    if (context->Rip == 0) return;
  }
#endif
}

void OnAbort(int sig) {
  if (g_last_chance.load() != nullptr || g_dying_thread.load() != 0) {
    static CONTEXT context;  // reports are serialised; a second one waits
    static EXCEPTION_RECORD record;
    CONTEXT here;
    CaptureAbortContext(&here);
    EXCEPTION_RECORD what{};
    what.ExceptionCode = kExceptionFatalAppExit;
#if defined(_WIN64)
    what.ExceptionAddress = reinterpret_cast<void*>(here.Rip);
#else
    what.ExceptionAddress = reinterpret_cast<void*>(here.Eip);
#endif
    EXCEPTION_POINTERS pointers{&what, &here};
    if (g_dying_thread.load() == 0) {
      context = here;
      record = what;
      pointers = {&record, &context};
    }
    ReportOrWait(kExceptionFatalAppExit, &pointers);
  }
  // The C runtime reset SIGABRT before calling us; an earlier handler gets
  // the signal, then abort() ends the process with its status 3.
  SignalHandler previous = g_previous_abort.load();
  if (previous != SIG_DFL && previous != SIG_IGN && previous != SIG_ERR && previous != nullptr) {
    std::signal(SIGABRT, previous);
    std::raise(SIGABRT);
  }
}

}  // namespace

Status EnsureAlternateSignalStack() {
  ULONG size = 0;
  if (!::SetThreadStackGuarantee(&size)) return Status::Error("SetThreadStackGuarantee", EINVAL);
  if (size >= kStackGuarantee) return Status::Ok();
  size = kStackGuarantee;
  if (!::SetThreadStackGuarantee(&size)) return Status::Error("SetThreadStackGuarantee", EINVAL);
  return Status::Ok();
}

Status InstallFaultHook() {
  {
    std::lock_guard<std::mutex> lock(g_install_mutex);
    if (!g_installed) {
      g_tls = ::TlsAlloc();
      if (g_tls == TLS_OUT_OF_INDEXES) return Status::Error("TlsAlloc", ENOMEM);
      const char* names[] = {"ntdll.dll", "kernel32.dll", "kernelbase.dll", "msvcrt.dll"};
      for (int i = 0; i < 4; ++i) g_system_modules[i] = ::GetModuleHandleA(names[i]);
      // msvcrt's faults on bad arguments are the caller's: not a system probe.
      g_system_modules[3] = nullptr;
      // Loaded now, not in a dying process that may hold the loader's lock.
      (void)detail::LoadDbgHelp();
      if (::AddVectoredExceptionHandler(1, FaultHandler) == nullptr)
        return Status::Error("AddVectoredExceptionHandler", ENOMEM);
      SignalHandler previous = std::signal(SIGABRT, OnAbort);
      g_previous_abort.store(previous == SIG_ERR ? SIG_DFL : previous);
      g_watchdog_event = ::CreateEventA(nullptr, FALSE, FALSE, nullptr);
      g_installed = true;
    }
  }
  return EnsureAlternateSignalStack();
}

void SetLastChanceHandler(LastChanceHandler handler) {
  g_last_chance.store(handler);
  if (handler != nullptr) {
    if (!g_filter_installed.exchange(true)) {
      LPTOP_LEVEL_EXCEPTION_FILTER previous = ::SetUnhandledExceptionFilter(CrashFilter);
      g_previous_filter.store(previous == CrashFilter ? nullptr : previous);
    }
    // Aborts reach the handler through the C runtime's signal.
    (void)InstallFaultHook();
  } else if (g_filter_installed.exchange(false)) {
    LPTOP_LEVEL_EXCEPTION_FILTER current = ::SetUnhandledExceptionFilter(g_previous_filter.load());
    // A filter installed after ours stays.
    if (current != CrashFilter) ::SetUnhandledExceptionFilter(current);
  }
}

LastChanceHandler GetLastChanceHandler() { return g_last_chance.load(); }

Status SetThreadFaultTranslator(FaultTranslator translator) {
  Status status = InstallFaultHook();
  if (!status.ok() && g_tls == TLS_OUT_OF_INDEXES) return status;
  auto* ts = static_cast<ThreadState*>(::TlsGetValue(g_tls));
  if (ts == nullptr) {
    // Freed with the thread's other storage when the thread ends.
    static thread_local std::unique_ptr<ThreadState> owner;
    owner.reset(new ThreadState);
    ts = owner.get();
    ::TlsSetValue(g_tls, ts);
  }
  ts->translator = translator;
  return status;
}

bool SavedStackFrames(const EXCEPTION_POINTERS* pointers, const StackFrame** frames, int* count) {
  ThreadState* ts = CurrentState();
  if (ts == nullptr || pointers == nullptr || pointers->ContextRecord != &ts->context) return false;
  *frames = ts->frames;
  *count = ts->frame_count;
  return true;
}

ReportEntry BeginFaultReport(unsigned wait_ms) {
  DWORD tid = ::GetCurrentThreadId();
  if (g_report_owner.load() == tid) return ReportEntry::kNested;
  for (unsigned waited = 0;; waited += 5) {
    DWORD none = 0;
    if (g_report_owner.compare_exchange_strong(none, tid)) return ReportEntry::kFirst;
    if (waited >= wait_ms) return ReportEntry::kBusy;
    ::Sleep(5);
  }
}

void EndFaultReport() {
  DWORD tid = ::GetCurrentThreadId();
  if (g_report_owner.load() == tid) g_report_owner.store(0);
}

void SetFaultReportWatchdog(unsigned seconds) {
  if (g_dying_thread.load() != ::GetCurrentThreadId()) return;
  g_deadline.store(seconds == 0 ? 0 : ::GetTickCount64() + seconds * 1000ull);
  if (g_watchdog_event == nullptr) return;
  if (seconds != 0)
    std::call_once(g_watchdog_once, [] {
      HANDLE thread = ::CreateThread(nullptr, 64 * 1024, WatchdogThread, nullptr,
                                     STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
      if (thread != nullptr) ::CloseHandle(thread);
    });
  ::SetEvent(g_watchdog_event);
}

// The system's text for the code from ntdll's message table, its first line
// only (the table's texts end in a line break, some go on with inserts).
void FaultCodeMessage(DWORD code, char* text, std::size_t size) {
  if (size == 0) return;
  text[0] = '\0';
  char message[512];
  DWORD n = ::FormatMessageA(FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_IGNORE_INSERTS,
                             ::GetModuleHandleA("NTDLL.DLL"), code, 0, message, sizeof message,
                             nullptr);
  const char* source = message;
  if (n == 0) {
    // Wine's ntdll carries no message table.
    source = code == kExceptionFatalAppExit ? "{Fatal Application Exit}" : "";
    n = static_cast<DWORD>(std::strlen(source));
  }
  std::size_t length = 0;
  while (length < n && source[length] != '\r' && source[length] != '\n') ++length;
  while (length > 0 && source[length - 1] == ' ') --length;
  if (length >= size) length = size - 1;
  std::memcpy(text, source, length);
  text[length] = '\0';
}

void EndWithUncaughtFault(EXCEPTION_POINTERS* pointers) {
  DWORD code = kExceptionAccessViolation;
  if (pointers != nullptr && pointers->ExceptionRecord != nullptr)
    code = pointers->ExceptionRecord->ExceptionCode;
  if (pointers != nullptr) ReportOrWait(code, pointers);
  // To the filter installed before ours, as the system would have handed
  // it the fault; then the process ends with the fault's code.
  LPTOP_LEVEL_EXCEPTION_FILTER previous = g_previous_filter.load();
  if (previous != nullptr && pointers != nullptr) previous(pointers);
  DieWith(code);
}

DWORD CurrentProcessId() { return ::GetCurrentProcessId(); }

}  // namespace vx::platform
