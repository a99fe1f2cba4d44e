// Stack walk with libunwind from a CONTEXT turned back into a ucontext
// (marked as a signal frame, so the first frame's pc is the faulting
// instruction itself), and names and lines with elfutils' libdwfl over the
// process's own /proc/self/maps. Addresses of later frames are return
// addresses: their symbol and line are looked up one byte earlier, inside
// the call, while the displacement is counted from the address itself.
#include "platform/symbol_engine.h"

#define UNW_LOCAL_ONLY
#include <cxxabi.h>
#include <elfutils/libdwfl.h>
#include <libunwind.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace vx::platform {
namespace {

// Process-wide switch read by Initialize and IsAvailable; while it is false, Initialize opens no
// session.
std::atomic<bool> g_available{true};

// Copies `text` cut to size - 1 bytes and always terminates it, so size 4 and "main" give "mai"; a
// size of zero writes nothing at all.
void CopyCut(char* out, std::size_t size, const char* text) {
  if (size == 0) return;
  std::size_t n = std::strlen(text);
  if (n >= size) n = size - 1;
  std::memcpy(out, text, n);
  out[n] = '\0';
}

// ELF files are located through the running process's maps, and separate debug information by
// libdwfl's standard search; the last two callbacks are left null.
const Dwfl_Callbacks kCallbacks = {
    dwfl_linux_proc_find_elf, dwfl_standard_find_debuginfo, nullptr, nullptr};

}  // namespace

// Fills at most `max` frames and returns how many were written; with max <= 0 it returns 0 and
// touches no frame.
int WalkStack(const CONTEXT& context, StackFrame* frames, int max) {
  if (max <= 0) return 0;
  ucontext_t uc;
  // Zeroed so that registers the CONTEXT does not carry read as zero rather than stack garbage.
  std::memset(&uc, 0, sizeof uc);
  greg_t* g = uc.uc_mcontext.gregs;
  g[REG_RAX] = context.Rax; g[REG_RBX] = context.Rbx; g[REG_RCX] = context.Rcx;
  g[REG_RDX] = context.Rdx; g[REG_RSI] = context.Rsi; g[REG_RDI] = context.Rdi;
  g[REG_RBP] = context.Rbp; g[REG_RSP] = context.Rsp;
  g[REG_R8] = context.R8; g[REG_R9] = context.R9; g[REG_R10] = context.R10;
  g[REG_R11] = context.R11; g[REG_R12] = context.R12; g[REG_R13] = context.R13;
  g[REG_R14] = context.R14; g[REG_R15] = context.R15; g[REG_RIP] = context.Rip;
  g[REG_EFL] = context.EFlags;
  unw_cursor_t cursor;
  // If libunwind refuses the context, the faulting pc and stack pointer alone still make a
  // one-frame trace.
  if (unw_init_local2(&cursor, &uc, UNW_INIT_SIGNAL_FRAME) < 0) {
    frames[0].pc = context.Rip;
    frames[0].frame = context.Rsp;
    return 1;
  }
  int count = 0;
  do {
    unw_word_t pc = 0, sp = 0;
    unw_get_reg(&cursor, UNW_REG_IP, &pc);
    unw_get_reg(&cursor, UNW_REG_SP, &sp);
    // A zero pc ends the walk without recording the frame. The loop also ends at `max`, or when
    // unw_step reports the outermost frame (0) or an error (negative).
    if (pc == 0) break;
    frames[count].pc = pc;
    frames[count].frame = sp;
    ++count;
  } while (count < max && unw_step(&cursor) > 0);
  return count;
}

SymbolEngine::~SymbolEngine() { Cleanup(); }

// Cleanup runs first, so a second call replaces the session instead of leaking it, and a failed
// call leaves none. The module list is the one read from the process's maps at this call.
bool SymbolEngine::Initialize() {
  Cleanup();
  if (!g_available.load()) return false;
  Dwfl* dwfl = dwfl_begin(&kCallbacks);
  if (dwfl == nullptr) return false;
  dwfl_report_begin(dwfl);
  // On a failed report the half-built session is closed, so m_session stays null.
  if (dwfl_linux_proc_report(dwfl, getpid()) != 0 || dwfl_report_end(dwfl, nullptr, nullptr) != 0) {
    dwfl_end(dwfl);
    return false;
  }
  m_session = dwfl;
  return true;
}

void SymbolEngine::Cleanup() {
  if (m_session != nullptr) dwfl_end(static_cast<Dwfl*>(m_session));
  m_session = nullptr;
}

// Looks up the module, then the symbol containing the address; the displacement is the distance
// from the symbol's start, e.g. 0x10 for 0x1010 in a symbol at 0x1000. The name is demangled only
// when __cxa_demangle reports status 0; otherwise the raw name is copied.
bool SymbolEngine::FindSymbol(std::uintptr_t address, char* name, std::size_t size,
                              std::uint64_t* displacement) {
  auto* dwfl = static_cast<Dwfl*>(m_session);
  if (dwfl == nullptr) return false;
  Dwfl_Module* module = dwfl_addrmodule(dwfl, address);
  if (module == nullptr) return false;
  GElf_Off offset = 0;
  GElf_Sym sym;
  const char* raw = dwfl_module_addrinfo(module, address, &offset, &sym, nullptr, nullptr, nullptr);
  if (raw == nullptr) return false;
  int status = -1;
  char* demangled = abi::__cxa_demangle(raw, nullptr, nullptr, &status);
  CopyCut(name, size, status == 0 && demangled != nullptr ? demangled : raw);
  // The demangled buffer comes from malloc; when demangling failed it is null, and freeing null
  // does nothing.
  std::free(demangled);
  *displacement = offset;
  return true;
}

// Finds the source line for the address in the open session; the file name is cut to `size` by
// CopyCut.
bool SymbolEngine::FindLine(std::uintptr_t address, char* file, std::size_t size, int* line) {
  auto* dwfl = static_cast<Dwfl*>(m_session);
  if (dwfl == nullptr) return false;
  Dwfl_Line* info = dwfl_getsrc(dwfl, address);
  if (info == nullptr) return false;
  int number = 0;
  const char* source = dwfl_lineinfo(info, nullptr, &number, nullptr, nullptr, nullptr);
  if (source == nullptr) return false;
  CopyCut(file, size, source);
  *line = number;
  return true;
}

void SymbolEngine::SetAvailableForTesting(bool available) { g_available.store(available); }
// Reports the flag only, not whether a session is open.
bool SymbolEngine::IsAvailable() { return g_available.load(); }

}  // namespace vx::platform
