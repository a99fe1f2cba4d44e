// The debugging-help library (dbghelp) as the crash report uses it, loaded
// at run time: first "DBGHELP.DLL" beside the executable (a client ships a
// newer one there), then by name through the normal search. Loaded once and
// kept for the life of the process. dbghelp is not thread-safe: its calls
// are made by one report at a time (reports are serialised) and by the
// fault hook's stack walk on a thread that faults while translating.
#ifndef VXBASE_PLATFORM_WIN32_DBGHELP_INTERNAL_H
#define VXBASE_PLATFORM_WIN32_DBGHELP_INTERNAL_H

#include <windows.h>
#include <dbghelp.h>

namespace vx::platform::detail {

struct DbgHelp {
  HMODULE module;
  decltype(&::SymInitialize) SymInitialize;
  decltype(&::SymCleanup) SymCleanup;
  decltype(&::SymGetOptions) SymGetOptions;
  decltype(&::SymSetOptions) SymSetOptions;
  decltype(&::SymFromAddr) SymFromAddr;
  decltype(&::SymGetLineFromAddr64) SymGetLineFromAddr64;
  decltype(&::SymFunctionTableAccess64) SymFunctionTableAccess64;
  decltype(&::SymGetModuleBase64) SymGetModuleBase64;
  decltype(&::StackWalk64) StackWalk64;
  decltype(&::MiniDumpWriteDump) MiniDumpWriteDump;  // null when missing
};

// The loaded library, or null when neither location has it (or when tests
// made the symbol service unavailable).
const DbgHelp* LoadDbgHelp();

}  // namespace vx::platform::detail

#endif
