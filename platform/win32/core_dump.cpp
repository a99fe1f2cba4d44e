// The dump of a crash report on Windows: a minidump written by dbghelp's
// MiniDumpWriteDump (MiniDumpWithDataSegs: the threads, their stacks and
// registers, the module list and the modules' data sections, with the
// faulting thread's exception record and context), which WinDbg and Visual
// Studio open as they are. The file is created anew with full access and
// no sharing while it is written.
#include "platform/core_dump.h"

#include <windows.h>
#include <dbghelp.h>

#include <cerrno>
#include <cstdint>

#include "platform/win32/dbghelp_internal.h"
#include "platform/win32/win_error_internal.h"

namespace vx::platform {
namespace {

// Windows handles are 32-bit values also in 64-bit processes, so they pass
// through an int and back by sign extension.
HANDLE ToHandle(int file) { return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(file)); }

}  // namespace

int CreateDumpFile(const char* path) {
  HANDLE file = ::CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return -1;
  return static_cast<int>(reinterpret_cast<std::intptr_t>(file));
}

void CloseDumpFile(int file) {
  if (file != -1) ::CloseHandle(ToHandle(file));
}

void DeleteDumpFile(const char* path) { ::DeleteFileA(path); }

Status WriteCoreDump(int file, const EXCEPTION_POINTERS& pointers) {
  const detail::DbgHelp* dbghelp = detail::LoadDbgHelp();
  if (dbghelp == nullptr || dbghelp->MiniDumpWriteDump == nullptr)
    return Status::Error("MiniDumpWriteDump", ENOSYS);
  MINIDUMP_EXCEPTION_INFORMATION exception{};
  exception.ThreadId = ::GetCurrentThreadId();
  exception.ExceptionPointers = const_cast<EXCEPTION_POINTERS*>(&pointers);
  exception.ClientPointers = TRUE;
  if (!dbghelp->MiniDumpWriteDump(::GetCurrentProcess(), ::GetCurrentProcessId(), ToHandle(file),
                                  MiniDumpWithDataSegs, &exception, nullptr, nullptr))
    return detail::LastError("MiniDumpWriteDump");
  return Status::Ok();
}

}  // namespace vx::platform
