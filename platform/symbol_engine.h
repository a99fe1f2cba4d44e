// The symbol engine of a crash report: walks a faulting thread's stack from
// its registers, and names the function and source line of an address. On
// POSIX the walk is libunwind's, from the signal context (its local unwinder
// is async-signal-safe); names, offsets and lines come from the modules'
// symbol tables and DWARF through elfutils' libdw, which reads the process's
// own maps and allocates: it is the one part of a report that needs a
// working heap.
#ifndef VXBASE_PLATFORM_SYMBOL_ENGINE_H
#define VXBASE_PLATFORM_SYMBOL_ENGINE_H

#include <cstddef>
#include <cstdint>

#include "platform/fault_hook.h"
#include "platform/win_types.h"

namespace vx::platform {

// Walks the stack from `context` (the faulting frame first) into `frames`;
// returns the number of frames (at most `max`).
int WalkStack(const CONTEXT& context, StackFrame* frames, int max);

class SymbolEngine {
 public:
  SymbolEngine() = default;
  ~SymbolEngine();
  SymbolEngine(const SymbolEngine&) = delete;
  SymbolEngine& operator=(const SymbolEngine&) = delete;

  // Reads the process's module list. False when the engine cannot start
  // (then no lookup finds anything).
  bool Initialize();
  void Cleanup();
  // The demangled name of the function that holds `address` and the
  // distance from its start; false when no symbol holds it.
  bool FindSymbol(std::uintptr_t address, char* name, std::size_t size,
                  std::uint64_t* displacement);
  // The source file and line of `address`; false when unknown.
  bool FindLine(std::uintptr_t address, char* file, std::size_t size, int* line);

  // Makes Initialize fail, as on a system without the symbol service.
  static void SetAvailableForTesting(bool available);
  static bool IsAvailable();

 private:
  void* m_session = nullptr;
};

}  // namespace vx::platform

#endif
