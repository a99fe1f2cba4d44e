// The standard streams and interruption on Windows: the C runtime's
// descriptors over the standard handles, SetConsoleCtrlHandler, and the
// console's output code page and modes.
#include "platform/console.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <initializer_list>

namespace vx::platform {
namespace {

// Called from OnConsoleControl, which Windows runs on its own thread when a console event arrives;
// InstallInterruptCleanup sets it.
void (*g_cleanup)() = nullptr;
// Zero means there is nothing to restore; it is set only when PrepareConsoleOutput actually
// changed the code page.
UINT g_savedOutputCodePage = 0;

BOOL WINAPI OnConsoleControl(DWORD event) {
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT || event == CTRL_CLOSE_EVENT) {
    if (g_cleanup) g_cleanup();
  }
  return FALSE;  // the default handler ends the process
}

void RestoreOutputCodePage() {
  if (g_savedOutputCodePage) ::SetConsoleOutputCP(g_savedOutputCodePage);
}

const DWORD kStandardHandles[3] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};

bool IsConsole(HANDLE h) {
  DWORD mode;
  return h && h != INVALID_HANDLE_VALUE && ::GetConsoleMode(h, &mode);
}

}  // namespace

// Returns a bit mask with bit fd set for each of descriptors 0 to 2 found missing: for example, 4
// when only standard error was closed. The bit is set even when reopening that stream then fails.
unsigned ReserveStandardStreams() {
  unsigned closed = 0;
  for (int fd = 0; fd <= 2; ++fd) {
    HANDLE h = ::GetStdHandle(kStandardHandles[fd]);
    // A stream counts as present only when the system's standard handle is valid and the C runtime
    // also has the descriptor open.
    if (h && h != INVALID_HANDLE_VALUE && ::_get_osfhandle(fd) >= 0) continue;
    closed |= 1u << fd;
    HANDLE opened = INVALID_HANDLE_VALUE;
    if (fd == 1) {
      // A pipe whose reading end is closed at once: every write fails, as
      // on a full device.
      HANDLE reader = nullptr, writer = nullptr;
      if (::CreatePipe(&reader, &writer, nullptr, 0)) {
        ::CloseHandle(reader);
        opened = writer;
      }
    } else {
      opened = ::CreateFileA("NUL", fd == 0 ? GENERIC_READ : GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             nullptr, OPEN_EXISTING, 0, nullptr);
    }
    if (opened == INVALID_HANDLE_VALUE) continue;
    int d = ::_open_osfhandle(reinterpret_cast<intptr_t>(opened), (fd == 0 ? _O_RDONLY : _O_WRONLY) | _O_BINARY);
    if (d < 0) {
      ::CloseHandle(opened);
      continue;
    }
    // _open_osfhandle may return a number other than fd, so the descriptor is duplicated onto fd
    // and the extra one closed; SetStdHandle then makes the system's standard handle match the
    // descriptor.
    if (d != fd) {
      ::_dup2(d, fd);
      ::_close(d);
    }
    ::SetStdHandle(kStandardHandles[fd], reinterpret_cast<HANDLE>(::_get_osfhandle(fd)));
  }
  return closed;
}

void InstallInterruptCleanup(void (*cleanup)()) {
  g_cleanup = cleanup;
  ::SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

void PrepareConsoleOutput() {
  HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE), err = ::GetStdHandle(STD_ERROR_HANDLE);
  // When neither output nor error is a console, the code page and modes are left alone.
  if (!IsConsole(out) && !IsConsole(err)) return;
  UINT old = ::GetConsoleOutputCP();
  // Only a change that succeeded is recorded and undone at exit, so an unchanged code page is
  // never reset.
  if (old != CP_UTF8 && ::SetConsoleOutputCP(CP_UTF8)) {
    g_savedOutputCodePage = old;
    std::atexit(RestoreOutputCodePage);
  }
  // ENABLE_VIRTUAL_TERMINAL_PROCESSING is the bit StandardErrorTakesTerminalCodes later reads back
  // to decide whether escape sequences may be written.
  for (HANDLE h : {out, err}) {
    DWORD mode;
    if (h && h != INVALID_HANDLE_VALUE && ::GetConsoleMode(h, &mode))
      ::SetConsoleMode(h, mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
  }
}

bool StandardErrorTakesTerminalCodes() {
  HANDLE err = ::GetStdHandle(STD_ERROR_HANDLE);
  DWORD mode;
  return err && err != INVALID_HANDLE_VALUE && ::GetConsoleMode(err, &mode) &&
         (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING);
}

}  // namespace vx::platform
