// The fault hook on POSIX signals. One handler serves SIGSEGV, SIGBUS,
// SIGFPE, SIGILL, SIGTRAP and SIGABRT, with SA_ONSTACK so that it runs on
// the thread's alternate stack when the fault is a stack overflow. It turns
// the signal and its ucontext into an exception record and a CONTEXT, then:
//   - on a thread with a translator, for a fault the thread's own code made
//     (si_code > 0, not an abort, not a stack overflow): walks the stack,
//     unblocks the signal and calls the translator, which throws out of the
//     handler through the signal frame (the faulting code must be compiled
//     with -fnon-call-exceptions for its handlers to see it);
//   - otherwise, while a last-chance handler is set: runs it once for the
//     process (a second thread that faults meanwhile waits for the first to
//     end the process);
//   - then puts back the action that was installed before the hook and lets
//     the signal happen again: a fault re-executes its instruction, a sent
//     signal is sent again, so the process ends as it would have without us
//     (same signal, same core dump), or goes to a handler installed earlier.
// A fault inside a report ends the process with the report's original
// signal at once.
#include "platform/fault_hook.h"

#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>

#include "platform/memory_regions.h"
#include "platform/symbol_engine.h"

namespace vx::platform {
namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT};
// libdw and libunwind run on this stack in a report; they need more than
// SIGSTKSZ.
constexpr std::size_t kAltStackSize = 512 * 1024;
// How long a second faulting thread waits for the first to end the process.
constexpr int kSecondFaultWaitMs = 120 * 1000;

std::mutex g_install_mutex;
bool g_installed = false;  // guarded by g_install_mutex
struct sigaction g_previous[NSIG];
std::atomic<LastChanceHandler> g_last_chance{nullptr};
std::atomic<pid_t> g_report_owner{0};
std::atomic<pid_t> g_dying_thread{0};
std::atomic<int> g_dying_signal{0};
struct sigaction g_saved_xfsz;  // of the report owner

struct ThreadState {
  FaultTranslator translator = nullptr;
  EXCEPTION_RECORD record{};
  CONTEXT context{};
  EXCEPTION_POINTERS pointers{};
  StackFrame frames[kMaxStackFrames];
  int frame_count = 0;
};
// Allocated when the thread sets a translator, never in the handler.
thread_local std::unique_ptr<ThreadState> t_state;

struct AltStack {
  void* memory = nullptr;
  std::size_t size = 0;
  ~AltStack() {
    if (memory == nullptr) return;
    stack_t current;
    if (sigaltstack(nullptr, &current) == 0 && current.ss_sp == static_cast<char*>(memory) + kPage) {
      stack_t off{};
      off.ss_flags = SS_DISABLE;
      sigaltstack(&off, nullptr);
    }
    munmap(memory, size);
  }
  static constexpr std::size_t kPage = 4096;
};
thread_local AltStack t_alt_stack;

pid_t Tid() { return static_cast<pid_t>(syscall(SYS_gettid)); }

void SleepMs(long ms) {
  timespec ts{ms / 1000, (ms % 1000) * 1000000L};
  while (nanosleep(&ts, &ts) < 0 && errno == EINTR) {
  }
}

void Unblock(int sig) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

void SetDefault(int sig) {
  struct sigaction dfl{};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(sig, &dfl, nullptr);
}

// Ends the process with `sig` now, from any thread.
[[noreturn]] void DieWith(int sig) {
  SetDefault(sig);
  Unblock(sig);
  syscall(SYS_tgkill, getpid(), Tid(), sig);
  // A signal whose default is to be ignored cannot get here.
  SetDefault(SIGKILL);
  for (;;) kill(getpid(), SIGKILL);
}

void OnWatchdog(int) { DieWith(g_dying_signal.load() != 0 ? g_dying_signal.load() : SIGABRT); }

bool NearStackPointer(std::uintptr_t address, std::uintptr_t sp) {
  return address + 64 * 1024 >= sp && address <= sp + 1024 * 1024;
}

bool IsStackOverflow(int sig, const siginfo_t* info, std::uintptr_t sp) {
  if (sig != SIGSEGV || info->si_code <= 0) return false;
  auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
  if (!NearStackPointer(address, sp)) return false;
  MemoryRegion region;
  // Below the stack: unmapped, or a guard mapping without access.
  return !QueryMemoryRegion(address, &region) || (!region.readable && !region.writable);
}

DWORD CodeFor(int sig, const siginfo_t* info, bool overflow) {
  int c = info->si_code;
  switch (sig) {
    case SIGSEGV: return overflow ? kExceptionStackOverflow : kExceptionAccessViolation;
    case SIGBUS: return c == BUS_ADRALN ? kExceptionDatatypeMisalignment : kExceptionInPageError;
    case SIGFPE:
      switch (c) {
        case FPE_INTDIV: return kExceptionIntDivideByZero;
        case FPE_INTOVF: return kExceptionIntOverflow;
        case FPE_FLTDIV: return kExceptionFltDivideByZero;
        case FPE_FLTOVF: return kExceptionFltOverflow;
        case FPE_FLTUND: return kExceptionFltUnderflow;
        case FPE_FLTRES: return kExceptionFltInexactResult;
        case FPE_FLTSUB: return kExceptionArrayBoundsExceeded;
        default: return kExceptionFltInvalidOperation;
      }
    case SIGILL:
      return (c == ILL_PRVOPC || c == ILL_PRVREG) ? kExceptionPrivInstruction
                                                  : kExceptionIllegalInstruction;
    case SIGTRAP: return c == TRAP_TRACE ? kExceptionSingleStep : kExceptionBreakpoint;
    default: return kExceptionFatalAppExit;
  }
}

void Describe(int sig, const siginfo_t* info, const ucontext_t* uc, EXCEPTION_RECORD* rec,
              CONTEXT* ctx, bool* overflow) {
  const greg_t* g = uc->uc_mcontext.gregs;
  *ctx = CONTEXT{};
  ctx->Rax = g[REG_RAX]; ctx->Rbx = g[REG_RBX]; ctx->Rcx = g[REG_RCX]; ctx->Rdx = g[REG_RDX];
  ctx->Rsi = g[REG_RSI]; ctx->Rdi = g[REG_RDI]; ctx->Rbp = g[REG_RBP]; ctx->Rsp = g[REG_RSP];
  ctx->R8 = g[REG_R8]; ctx->R9 = g[REG_R9]; ctx->R10 = g[REG_R10]; ctx->R11 = g[REG_R11];
  ctx->R12 = g[REG_R12]; ctx->R13 = g[REG_R13]; ctx->R14 = g[REG_R14]; ctx->R15 = g[REG_R15];
  ctx->Rip = g[REG_RIP];
  ctx->EFlags = static_cast<DWORD>(g[REG_EFL]);
  auto csgsfs = static_cast<std::uint64_t>(g[REG_CSGSFS]);
  ctx->SegCs = static_cast<WORD>(csgsfs);
  ctx->SegGs = static_cast<WORD>(csgsfs >> 16);
  ctx->SegFs = static_cast<WORD>(csgsfs >> 32);
  // 64-bit user code runs with the same data segments as this handler.
  unsigned short ds, es, ss;
  asm volatile("mov %%ds, %0" : "=r"(ds));
  asm volatile("mov %%es, %0" : "=r"(es));
  asm volatile("mov %%ss, %0" : "=r"(ss));
  ctx->SegDs = ds;
  ctx->SegEs = es;
  ctx->SegSs = ss;

  *overflow = IsStackOverflow(sig, info, ctx->Rsp);
  *rec = EXCEPTION_RECORD{};
  rec->ExceptionCode = CodeFor(sig, info, *overflow);
  rec->ExceptionAddress = reinterpret_cast<void*>(ctx->Rip);
  if (sig == SIGSEGV || sig == SIGBUS) {
    // As Windows: read (0), write (1) or execute (8), and the address.
    auto err = static_cast<std::uint64_t>(g[REG_ERR]);
    rec->NumberParameters = 2;
    rec->ExceptionInformation[0] = (err & 0x10) ? 8 : (err & 0x2) ? 1 : 0;
    rec->ExceptionInformation[1] = reinterpret_cast<std::uintptr_t>(info->si_addr);
  }
}

// Puts back the action that was installed before the hook.
void RestorePrevious(int sig) {
  struct sigaction previous = g_previous[sig];
  if (previous.sa_handler == SIG_IGN && sig != SIGABRT && sig != SIGTRAP) previous.sa_handler = SIG_DFL;
  sigaction(sig, &previous, nullptr);
}

// Gives the signal to whoever had it before the hook, or to the system.
void PassOn(int sig, const siginfo_t* info) {
  RestorePrevious(sig);
  // A fault happens again when its instruction re-executes; a sent signal,
  // an abort and a trap (the instruction is behind us) must be sent again.
  if (info->si_code <= 0 || sig == SIGTRAP || sig == SIGABRT)
    syscall(SYS_tgkill, getpid(), Tid(), sig);
}

// Runs the last-chance handler for the calling thread's fault unless
// another thread is already reporting one; then that thread ends the
// process (also after its report removed the handler), so this one waits.
void ReportOrWait(int sig, EXCEPTION_POINTERS* pointers) {
  pid_t tid = Tid();
  LastChanceHandler handler = g_last_chance.load();
  pid_t none = 0;
  if (handler != nullptr && g_dying_thread.compare_exchange_strong(none, tid)) {
    g_dying_signal.store(sig);
    handler(pointers);
    alarm(0);
    return;
  }
  pid_t dying = g_dying_thread.load();
  if (dying == 0 || dying == tid) return;
  for (int waited = 0; waited < kSecondFaultWaitMs; waited += 10) SleepMs(10);
}

__attribute__((noinline)) void HandleSignal(int sig, siginfo_t* info, void* raw) {
  int saved_errno = errno;
  auto* uc = static_cast<ucontext_t*>(raw);
  pid_t tid = Tid();
  if (g_report_owner.load() == tid || g_dying_thread.load() == tid) {
    // A fault inside this thread's report.
    int original = g_dying_signal.load();
    DieWith(original != 0 ? original : sig);
  }
  EXCEPTION_RECORD record;
  CONTEXT context;
  bool overflow = false;
  Describe(sig, info, uc, &record, &context, &overflow);

  ThreadState* ts = t_state.get();
  if (ts != nullptr && ts->translator != nullptr && info->si_code > 0 && sig != SIGABRT &&
      !overflow) {
    ts->record = record;
    ts->context = context;
    ts->pointers.ExceptionRecord = &ts->record;
    ts->pointers.ContextRecord = &ts->context;
    ts->frame_count = WalkStack(ts->context, ts->frames, kMaxStackFrames);
    Unblock(sig);
    errno = saved_errno;
    ts->translator(record.ExceptionCode, &ts->pointers);
  }

  EXCEPTION_POINTERS pointers{&record, &context};
  ReportOrWait(sig, &pointers);
  PassOn(sig, info);
  errno = saved_errno;
}

// A fault with alignment checking on (EFLAGS.AC, which the kernel leaves
// set for the handler) would fault again on the handler's first unaligned
// access, so the entry clears it before any instrumented code runs. The
// faulting context keeps its flags.
__attribute__((no_sanitize("address", "undefined", "thread"))) void OnSignal(int sig,
                                                                           siginfo_t* info,
                                                                           void* raw) {
  asm volatile("pushfq\n\tandq $~0x40000, (%%rsp)\n\tpopfq" ::: "memory", "cc");
  HandleSignal(sig, info, raw);
}

}  // namespace

Status EnsureAlternateSignalStack() {
  stack_t current;
  if (sigaltstack(nullptr, &current) < 0) return Status::FromErrno("sigaltstack");
  if (!(current.ss_flags & SS_DISABLE) && current.ss_size >= kAltStackSize) return Status::Ok();
  if (t_alt_stack.memory != nullptr) return Status::Ok();
  // A guard page below the stack turns an overflow of the handler itself
  // into a fault instead of a silent overwrite.
  std::size_t size = kAltStackSize + AltStack::kPage;
  void* memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) return Status::FromErrno("mmap");
  mprotect(memory, AltStack::kPage, PROT_NONE);
  stack_t stack{};
  stack.ss_sp = static_cast<char*>(memory) + AltStack::kPage;
  stack.ss_size = kAltStackSize;
  if (sigaltstack(&stack, nullptr) < 0) {
    Status s = Status::FromErrno("sigaltstack");
    munmap(memory, size);
    return s;
  }
  t_alt_stack.memory = memory;
  t_alt_stack.size = size;
  return Status::Ok();
}

Status InstallFaultHook() {
  {
    std::lock_guard<std::mutex> lock(g_install_mutex);
    if (!g_installed) {
      struct sigaction action{};
      action.sa_sigaction = OnSignal;
      action.sa_flags = SA_SIGINFO | SA_ONSTACK;
      sigemptyset(&action.sa_mask);
      for (int sig : kSignals)
        if (sigaction(sig, &action, &g_previous[sig]) < 0) return Status::FromErrno("sigaction");
      g_installed = true;
    }
  }
  return EnsureAlternateSignalStack();
}

void SetLastChanceHandler(LastChanceHandler handler) { g_last_chance.store(handler); }
LastChanceHandler GetLastChanceHandler() { return g_last_chance.load(); }

Status SetThreadFaultTranslator(FaultTranslator translator) {
  if (!t_state) t_state.reset(new ThreadState);
  t_state->translator = translator;
  return InstallFaultHook();
}

bool SavedStackFrames(const EXCEPTION_POINTERS* pointers, const StackFrame** frames, int* count) {
  ThreadState* ts = t_state.get();
  if (ts == nullptr || pointers == nullptr || pointers->ContextRecord != &ts->context) return false;
  *frames = ts->frames;
  *count = ts->frame_count;
  return true;
}

ReportEntry BeginFaultReport(unsigned wait_ms) {
  pid_t tid = Tid();
  if (g_report_owner.load() == tid) return ReportEntry::kNested;
  for (unsigned waited = 0;; waited += 5) {
    pid_t none = 0;
    if (g_report_owner.compare_exchange_strong(none, tid)) {
      // A report that reaches the file size limit loses that write instead
      // of ending the process with SIGXFSZ.
      struct sigaction ignore{};
      ignore.sa_handler = SIG_IGN;
      sigemptyset(&ignore.sa_mask);
      sigaction(SIGXFSZ, &ignore, &g_saved_xfsz);
      return ReportEntry::kFirst;
    }
    if (waited >= wait_ms) return ReportEntry::kBusy;
    SleepMs(5);
  }
}

void EndFaultReport() {
  pid_t tid = Tid();
  if (g_report_owner.load() != tid) return;
  sigaction(SIGXFSZ, &g_saved_xfsz, nullptr);
  g_report_owner.store(0);
}

void SetFaultReportWatchdog(unsigned seconds) {
  if (g_dying_thread.load() != Tid()) return;
  if (seconds != 0) {
    struct sigaction action{};
    action.sa_handler = OnWatchdog;
    sigemptyset(&action.sa_mask);
    sigaction(SIGALRM, &action, nullptr);
    Unblock(SIGALRM);
  }
  alarm(seconds);
}

void FaultCodeMessage(DWORD code, char* text, std::size_t size) {
  if (size == 0) return;
  const char* message = "";
  if (code == kExceptionFatalAppExit) message = "{Fatal Application Exit}";
  std::size_t n = std::strlen(message);
  if (n >= size) n = size - 1;
  std::memcpy(text, message, n);
  text[n] = '\0';
}

void EndWithUncaughtFault(EXCEPTION_POINTERS* pointers) {
  int sig = SIGSEGV;
  if (pointers != nullptr && pointers->ExceptionRecord != nullptr) {
    switch (pointers->ExceptionRecord->ExceptionCode) {
      case kExceptionDatatypeMisalignment:
      case kExceptionInPageError: sig = SIGBUS; break;
      case kExceptionIllegalInstruction:
      case kExceptionPrivInstruction: sig = SIGILL; break;
      case kExceptionBreakpoint:
      case kExceptionSingleStep: sig = SIGTRAP; break;
      case kExceptionAccessViolation:
      case kExceptionStackOverflow: sig = SIGSEGV; break;
      default: sig = SIGFPE; break;
    }
  }
  if (pointers != nullptr) ReportOrWait(sig, pointers);
  // To a handler installed before the hook, as a sent signal (the faulting
  // frame is gone); should it return, the process still ends.
  RestorePrevious(sig);
  Unblock(sig);
  syscall(SYS_tgkill, getpid(), Tid(), sig);
  DieWith(sig);
}

DWORD CurrentProcessId() { return static_cast<DWORD>(getpid()); }

}  // namespace vx::platform
