// The standard streams and interruption on POSIX: fcntl, /dev/null and
// /dev/full, sigaction.
#include "platform/console.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>

namespace vx::platform {
namespace {

// Null means the handler only re-raises.
void (*g_cleanup)() = nullptr;

// Resetting to SIG_DFL before raise ends the process by the signal itself, so its parent sees the
// usual status.
extern "C" void CleanUpAndRaise(int sig) {
  if (g_cleanup) g_cleanup();
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

}  // namespace

unsigned ReserveStandardStreams() {
  unsigned closed = 0;
  for (int fd = 0; fd <= 2; ++fd) {
    // Only EBADF marks a closed stream; an open descriptor or any other error skips it.
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    closed |= 1u << fd;
    // open takes the lowest free descriptor, normally fd itself; stdout gets /dev/full so writes
    // fail instead of vanishing.
    int opened = ::open(fd == 1 ? "/dev/full" : "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) {
      ::dup2(opened, fd);
      ::close(opened);
    }
  }
  return closed;
}

void InstallInterruptCleanup(void (*cleanup)()) {
  g_cleanup = cleanup;
  struct sigaction sa {};
  sa.sa_handler = CleanUpAndRaise;
  sigemptyset(&sa.sa_mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
    struct sigaction old {};
    // A signal ignored at startup stays ignored, except SIGPIPE, which is always handled.
    if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN && sig != SIGPIPE) continue;
    ::sigaction(sig, &sa, nullptr);
  }
}

void PrepareConsoleOutput() {}

bool StandardErrorTakesTerminalCodes() { return ::isatty(STDERR_FILENO) == 1; }

}  // namespace vx::platform
