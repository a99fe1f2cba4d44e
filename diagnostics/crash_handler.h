// The crash handler: processor faults (an access violation, a division by
// zero, a stack overflow, an illegal instruction, an abort) turned into a
// crash report, or into CVXSEH exceptions that a thread catches.
//
// The report goes to "<executable path up to the last '.' of its file
// name>_crash.log" (the whole path when the file name has no '.'), appended
// piece by piece: the exception, the faulting module and address, the
// registers and a symbolic call stack. A dump, "..._crash.dmp" beside it,
// replaces any older one; on Linux it is an ELF core file that gdb opens
// with the executable ("gdb <executable> <dump>"). When the executable's
// folder cannot be written, both go to the per-user data folder
// ($XDG_DATA_HOME, else ~/.local/share) and errorLog says so.
//
// On Linux a fault is a signal. To have faults thrown as CVXSEH, the code
// that faults must be compiled with -fnon-call-exceptions (and unwind tables,
// the x86-64 default); a fault in code without them ends in std::terminate,
// and so in an abort report. Stack overflows and aborts are never thrown:
// they are reported and end the process.
#ifndef VXBASE_DIAGNOSTICS_CRASH_HANDLER_H
#define VXBASE_DIAGNOSTICS_CRASH_HANDLER_H

#include "platform/export.h"
#include "platform/win_types.h"

// A processor fault thrown on a thread that called MapSEHToCppExeption.
// Holds the fault's record and registers, valid while the exception is
// being handled (until the thread's next fault).
class VX_EXPORT CVXSEH {
 public:
  // Has the calling thread's faults thrown as CVXSEH from now on, until the
  // thread ends. Every thread that wants this calls it itself.
  static void MapSEHToCppExeption();
  // Writes the crash report for `pointers` and shows the closing message
  // box ("Error"). Runs on the calling thread; never throws; reports of
  // several threads are written one after the other. Null pointers write
  // nothing.
  static void TraceExceptionInfo(EXCEPTION_POINTERS* pointers);
  // The report for this exception.
  void TraceExceptionInfo();
  operator EXCEPTION_POINTERS*();

 private:
  explicit CVXSEH(EXCEPTION_POINTERS* pointers);
  static void TranslateSEHToCppExeption(unsigned int code, EXCEPTION_POINTERS* pointers);

  EXCEPTION_POINTERS* m_pointers;
};

// Installs the crash handler for the whole process: the calling thread gets
// its faults as CVXSEH (MapSEHToCppExeption), and any fault that no thread
// translates is reported, once, and then ends the process with its original
// signal (so the exit status and a system core dump stay what they would
// have been; a handler installed earlier still gets the signal). Call on the
// main thread at start.
VX_EXPORT void SetCatchAllExceptionsHandler();

#endif
