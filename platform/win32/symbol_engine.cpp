// The symbol engine on Windows: dbghelp, loaded at run time (see
// dbghelp_internal.h). The stack walk is StackWalk64 from the fault's
// CONTEXT; on x86-64 its function-table and module-base callbacks are the
// loader's own (RtlLookupFunctionEntry over the modules' .pdata, the image
// base from VirtualQuery), so a walk needs no symbol session and also runs
// inside the fault hook before a translated fault is thrown. On x86 the
// walk uses dbghelp's SymFunctionTableAccess64 and SymGetModuleBase64 (and
// the frame-pointer chain where they know nothing).
//
// Names and lines: SymFromAddr and SymGetLineFromAddr64 in a session opened
// by SymInitialize for the current process, with the executable's folder
// as search path and every loaded module enumerated. Our modules come from
// mingw-w64 with DWARF debug information, not PDB files:
//   - Wine's dbghelp reads the DWARF sections of PE modules, so under Wine
//     functions of our own code get their names (as DWARF spells them, the
//     plain function name) and their source file and line;
//   - Microsoft's dbghelp does not read DWARF; it finds the names of the
//     COFF symbol table when the module was not stripped (GCC's mangled
//     names, which we demangle here) and otherwise only the export table,
//     so a frame is named after the nearest exported function, with a large
//     displacement, and has no line. A symbol-less frame is then reported
//     by module, section and offset, which addr2line resolves against the
//     unstripped module.
#include "platform/symbol_engine.h"

#include <cxxabi.h>
#include <windows.h>
#include <dbghelp.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "platform/win32/dbghelp_internal.h"

namespace vx::platform {
namespace {

std::atomic<bool> g_available{true};

void CopyCut(char* out, std::size_t size, const char* text) {
  if (size == 0) return;
  std::size_t n = std::strlen(text);
  if (n >= size) n = size - 1;
  std::memcpy(out, text, n);
  out[n] = '\0';
}

#if defined(_WIN64)
PVOID CALLBACK LoaderFunctionTable(HANDLE, DWORD64 pc) {
  DWORD64 base = 0;
  return ::RtlLookupFunctionEntry(pc, &base, nullptr);
}

DWORD64 CALLBACK LoaderModuleBase(HANDLE, DWORD64 pc) {
  MEMORY_BASIC_INFORMATION info;
  if (::VirtualQuery(reinterpret_cast<void*>(pc), &info, sizeof info) == 0 ||
      info.Type != MEM_IMAGE)
    return 0;
  return reinterpret_cast<DWORD64>(info.AllocationBase);
}
#endif

}  // namespace

namespace detail {

const DbgHelp* LoadDbgHelp() {
  if (!g_available.load()) return nullptr;
  static DbgHelp library;
  static std::atomic<int> state{0};  // 0 not tried, 1 loaded, 2 missing
  static SRWLOCK lock = SRWLOCK_INIT;
  int now = state.load();
  if (now != 0) return now == 1 ? &library : nullptr;
  ::AcquireSRWLockExclusive(&lock);
  if (state.load() == 0) {
    HMODULE module = nullptr;
    char path[MAX_PATH + 16];
    DWORD n = ::GetModuleFileNameA(nullptr, path, MAX_PATH);
    if (n > 0 && n < MAX_PATH) {
      char* name = std::strrchr(path, '\\');
      name = name ? name + 1 : path;
      std::strcpy(name, "DBGHELP.DLL");
      module = ::LoadLibraryA(path);
    }
    if (module == nullptr) module = ::LoadLibraryA("DBGHELP.DLL");
    bool ok = module != nullptr;
    if (ok) {
      library.module = module;
      auto get = [&](auto& fn, const char* name) {
        fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(
            reinterpret_cast<void*>(::GetProcAddress(module, name)));
        return fn != nullptr;
      };
      ok = get(library.SymInitialize, "SymInitialize") && get(library.SymCleanup, "SymCleanup") &&
           get(library.SymGetOptions, "SymGetOptions") && get(library.SymSetOptions, "SymSetOptions") &&
           get(library.SymFromAddr, "SymFromAddr") &&
           get(library.SymGetLineFromAddr64, "SymGetLineFromAddr64") &&
           get(library.SymFunctionTableAccess64, "SymFunctionTableAccess64") &&
           get(library.SymGetModuleBase64, "SymGetModuleBase64") &&
           get(library.StackWalk64, "StackWalk64");
      get(library.MiniDumpWriteDump, "MiniDumpWriteDump");
    }
    state.store(ok ? 1 : 2);
  }
  ::ReleaseSRWLockExclusive(&lock);
  return state.load() == 1 ? &library : nullptr;
}

}  // namespace detail

int WalkStack(const CONTEXT& context, StackFrame* frames, int max) {
  if (max <= 0) return 0;
  const detail::DbgHelp* dbghelp = detail::LoadDbgHelp();
  CONTEXT walked = context;
  STACKFRAME64 frame{};
#if defined(_WIN64)
  const DWORD machine = IMAGE_FILE_MACHINE_AMD64;
  frame.AddrPC.Offset = context.Rip;
  frame.AddrStack.Offset = context.Rsp;
  frame.AddrFrame.Offset = context.Rbp;
  PFUNCTION_TABLE_ACCESS_ROUTINE64 table = LoaderFunctionTable;
  PGET_MODULE_BASE_ROUTINE64 base = LoaderModuleBase;
  std::uintptr_t first_pc = context.Rip, first_sp = context.Rsp;
#else
  const DWORD machine = IMAGE_FILE_MACHINE_I386;
  frame.AddrPC.Offset = context.Eip;
  frame.AddrStack.Offset = context.Esp;
  frame.AddrFrame.Offset = context.Ebp;
  PFUNCTION_TABLE_ACCESS_ROUTINE64 table = dbghelp ? dbghelp->SymFunctionTableAccess64 : nullptr;
  PGET_MODULE_BASE_ROUTINE64 base = dbghelp ? dbghelp->SymGetModuleBase64 : nullptr;
  std::uintptr_t first_pc = context.Eip, first_sp = context.Esp;
#endif
  frame.AddrPC.Mode = frame.AddrStack.Mode = frame.AddrFrame.Mode = AddrModeFlat;
  if (dbghelp == nullptr) {
    frames[0].pc = first_pc;
    frames[0].frame = first_sp;
    return 1;
  }
  HANDLE process = ::GetCurrentProcess();
  HANDLE thread = ::GetCurrentThread();
  int count = 0;
  while (count < max && dbghelp->StackWalk64(machine, process, thread, &frame, &walked, nullptr,
                                              table, base, nullptr)) {
    if (frame.AddrPC.Offset == 0) break;
    frames[count].pc = static_cast<std::uintptr_t>(frame.AddrPC.Offset);
    // The frame's stack pointer; a frame address of 0 ends the walk.
    frames[count].frame = frame.AddrFrame.Offset == 0
                              ? 0
                              : static_cast<std::uintptr_t>(frame.AddrStack.Offset);
    ++count;
    if (frame.AddrFrame.Offset == 0) break;
  }
  if (count == 0) {
    frames[0].pc = first_pc;
    frames[0].frame = first_sp;
    return 1;
  }
  return count;
}

SymbolEngine::~SymbolEngine() { Cleanup(); }

bool SymbolEngine::Initialize() {
  Cleanup();
  const detail::DbgHelp* dbghelp = detail::LoadDbgHelp();
  if (dbghelp == nullptr) return false;
  char folder[MAX_PATH + 1];
  DWORD n = ::GetModuleFileNameA(nullptr, folder, MAX_PATH);
  const char* search = nullptr;
  if (n > 0 && n < MAX_PATH) {
    folder[n] = '\0';
    char* slash = std::strrchr(folder, '\\');
    if (slash != nullptr) {
      *slash = '\0';
      if (folder[0] != '\0') search = folder;
    }
  }
  dbghelp->SymSetOptions(dbghelp->SymGetOptions() | SYMOPT_LOAD_LINES | SYMOPT_UNDNAME | SYMOPT_DEFERRED_LOADS |
                         SYMOPT_FAIL_CRITICAL_ERRORS);
  HANDLE process = ::GetCurrentProcess();
  if (!dbghelp->SymInitialize(process, search, TRUE)) return false;
  m_session = process;
  return true;
}

void SymbolEngine::Cleanup() {
  if (m_session == nullptr) return;
  if (const detail::DbgHelp* dbghelp = detail::LoadDbgHelp()) dbghelp->SymCleanup(m_session);
  m_session = nullptr;
}

bool SymbolEngine::FindSymbol(std::uintptr_t address, char* name, std::size_t size,
                              std::uint64_t* displacement) {
  const detail::DbgHelp* dbghelp = detail::LoadDbgHelp();
  if (m_session == nullptr || dbghelp == nullptr) return false;
  constexpr std::size_t kMaxName = 512;
  alignas(SYMBOL_INFO) char buffer[sizeof(SYMBOL_INFO) + kMaxName];
  auto* symbol = reinterpret_cast<SYMBOL_INFO*>(buffer);
  std::memset(buffer, 0, sizeof buffer);
  symbol->SizeOfStruct = sizeof(SYMBOL_INFO);
  symbol->MaxNameLen = kMaxName;
  DWORD64 offset = 0;
  if (!dbghelp->SymFromAddr(m_session, address, &offset, symbol)) return false;
  symbol->Name[kMaxName - 1] = '\0';
  const char* raw = symbol->Name;
  // COFF symbols of GCC's modules keep their C++ mangling.
  char* demangled = nullptr;
  if (raw[0] == '_' && raw[1] == 'Z') {
    int status = -1;
    demangled = abi::__cxa_demangle(raw, nullptr, nullptr, &status);
    if (status != 0) {
      std::free(demangled);
      demangled = nullptr;
    }
  }
  CopyCut(name, size, demangled ? demangled : raw);
  std::free(demangled);
  *displacement = offset;
  return true;
}

bool SymbolEngine::FindLine(std::uintptr_t address, char* file, std::size_t size, int* line) {
  const detail::DbgHelp* dbghelp = detail::LoadDbgHelp();
  if (m_session == nullptr || dbghelp == nullptr) return false;
  IMAGEHLP_LINE64 info{};
  info.SizeOfStruct = sizeof info;
  DWORD displacement = 0;
  if (!dbghelp->SymGetLineFromAddr64(m_session, address, &displacement, &info) ||
      info.FileName == nullptr)
    return false;
  CopyCut(file, size, info.FileName);
  *line = static_cast<int>(info.LineNumber);
  return true;
}

void SymbolEngine::SetAvailableForTesting(bool available) { g_available.store(available); }
bool SymbolEngine::IsAvailable() { return detail::LoadDbgHelp() != nullptr; }

}  // namespace vx::platform
