// The dump file of a crash report: the memory and the faulting thread's
// registers of the running process, in a form a stock debugger opens. On
// POSIX it is an ELF core file (what the kernel itself writes and gdb
// reads): the faulting thread's registers in a NT_PRSTATUS note, the
// auxiliary vector and the mapped files, and the process's writable and
// anonymous memory; code and read-only data stay in their files, where the
// debugger finds them. Written with plain system calls from fixed buffers.
#ifndef VXBASE_PLATFORM_CORE_DUMP_H
#define VXBASE_PLATFORM_CORE_DUMP_H

#include "platform/status.h"
#include "platform/win_types.h"

namespace vx::platform {

// A created dump file; -1 when none. Created anew (an older file of the name
// is replaced), readable and writable by the user only.
int CreateDumpFile(const char* path);
void CloseDumpFile(int file);
// Deletes a dump that could not be written whole, so that the space it took
// (a full disk) goes back to the rest of the report.
void DeleteDumpFile(const char* path);
// Writes the dump of the calling process: `pointers` describe the fault of
// the calling thread. Fails when the file cannot be written (a full disk).
Status WriteCoreDump(int file, const EXCEPTION_POINTERS& pointers);

}  // namespace vx::platform

#endif
