// The process's last-chance fault hook and the per-thread fault translator.
//
// Processor faults (and an abort) reach one process-wide handler. A thread
// that asked for it gets its faults handed to its translator, which throws;
// every other fault goes to the last-chance handler while one is set, and
// then ends the process the way it would have ended without the hook. On
// POSIX the hook is a set of signal handlers (SIGSEGV, SIGBUS, SIGFPE,
// SIGILL, SIGTRAP, SIGABRT) running on an alternate signal stack, so that a
// stack overflow still finds room to run; the fault is described in the
// Windows vocabulary of win_types.h (exception code, record, registers).
#ifndef VXBASE_PLATFORM_FAULT_HOOK_H
#define VXBASE_PLATFORM_FAULT_HOOK_H

#include <cstddef>
#include <cstdint>

#include "platform/status.h"
#include "platform/win_types.h"

namespace vx::platform {

// Exception codes that faults are given.
constexpr DWORD kExceptionAccessViolation = 0xC0000005u;
constexpr DWORD kExceptionDatatypeMisalignment = 0x80000002u;
constexpr DWORD kExceptionBreakpoint = 0x80000003u;
constexpr DWORD kExceptionSingleStep = 0x80000004u;
constexpr DWORD kExceptionArrayBoundsExceeded = 0xC000008Cu;
constexpr DWORD kExceptionFltDivideByZero = 0xC000008Eu;
constexpr DWORD kExceptionFltInexactResult = 0xC000008Fu;
constexpr DWORD kExceptionFltInvalidOperation = 0xC0000090u;
constexpr DWORD kExceptionFltOverflow = 0xC0000091u;
constexpr DWORD kExceptionFltUnderflow = 0xC0000093u;
constexpr DWORD kExceptionIntDivideByZero = 0xC0000094u;
constexpr DWORD kExceptionIntOverflow = 0xC0000095u;
constexpr DWORD kExceptionPrivInstruction = 0xC0000096u;
constexpr DWORD kExceptionInPageError = 0xC0000006u;
constexpr DWORD kExceptionIllegalInstruction = 0xC000001Du;
constexpr DWORD kExceptionStackOverflow = 0xC00000FDu;
// An abort (SIGABRT): the code of a fatal application exit.
constexpr DWORD kExceptionFatalAppExit = 0x40000015u;

// Runs on the faulting thread, inside the signal handler and on the
// alternate stack, for a fault that no translator took. When it returns the
// process ends with the original signal (through any handler that was
// installed before the hook).
using LastChanceHandler = void (*)(EXCEPTION_POINTERS* pointers);
// Runs on the faulting thread inside the signal handler and must throw; the
// pointers stay valid until the thread's next fault.
using FaultTranslator = void (*)(unsigned int code, EXCEPTION_POINTERS* pointers);

// Installs the signal handlers (once per process; later calls only add the
// calling thread's alternate stack). Not async-signal-safe; call at start.
Status InstallFaultHook();
// Gives the calling thread an alternate signal stack of the hook's size
// unless it has one at least that large. The stack is freed when the thread
// ends.
Status EnsureAlternateSignalStack();
// Sets (or with null removes) the last-chance handler. Safe anywhere,
// including inside the handler.
void SetLastChanceHandler(LastChanceHandler handler);
LastChanceHandler GetLastChanceHandler();
// Sets the calling thread's translator (null removes it) and installs the
// hook. Faults raised by another process or by kill(), stack overflows and
// aborts are never translated: they go to the last-chance handler.
Status SetThreadFaultTranslator(FaultTranslator translator);
// For a translated fault that nobody caught: runs the last-chance handler
// (when set) as for an untranslated fault, then ends the process with the
// fault's signal. Call on the faulting thread.
[[noreturn]] void EndWithUncaughtFault(EXCEPTION_POINTERS* pointers);

// The call stack of a translated fault, walked in the signal handler before
// the throw unwound it: true and the frames when `pointers` are those of the
// calling thread's last translated fault.
struct StackFrame {
  std::uintptr_t pc;
  std::uintptr_t frame;  // the frame's stack pointer
};
constexpr int kMaxStackFrames = 256;
bool SavedStackFrames(const EXCEPTION_POINTERS* pointers, const StackFrame** frames, int* count);

// Serialises reports across threads. Begin answers kFirst (the caller owns
// the report until End), kNested (the calling thread is already reporting:
// a fault inside the report) or kBusy (another thread kept the report for
// longer than `wait_ms`). Async-signal-safe; waits by sleeping. While a
// report is owned, a write past the file size limit fails (EFBIG) instead
// of raising SIGXFSZ.
enum class ReportEntry { kFirst, kNested, kBusy };
ReportEntry BeginFaultReport(unsigned wait_ms);
void EndFaultReport();
// In a report that the last-chance handler runs (the process is dying),
// ends the process with its original signal unless the watchdog is set
// again or cleared (seconds 0) within `seconds`: a report stuck on a lock
// that the fault broke never hangs the process. No effect elsewhere.
void SetFaultReportWatchdog(unsigned seconds);

// The system's message text for an exception code that has no name of its
// own, into `text` (empty when the system has none). Async-signal-safe.
void FaultCodeMessage(DWORD code, char* text, std::size_t size);

// The process id, as the system numbers it (thread ids: platform/thread.h).
DWORD CurrentProcessId();

}  // namespace vx::platform

#endif
