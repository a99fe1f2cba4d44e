// The standard streams and interruption of a command-line program: streams
// the caller left closed, the console's output, and clean-up when the user
// or the system ends the program.
#ifndef VXBASE_PLATFORM_CONSOLE_H
#define VXBASE_PLATFORM_CONSOLE_H

namespace vx::platform {

// Bits of ReserveStandardStreams' answer.
constexpr unsigned kStandardInput = 1, kStandardOutput = 2, kStandardError = 4;

// Standard input, output and error that the caller closed are opened again,
// so that no file the program opens later takes their place and receives
// what was meant for them: input and error on the null device, output on a
// sink where every write fails (/dev/full; a pipe without reader on
// Windows). Returns which streams were closed. Call it first in main.
unsigned ReserveStandardStreams();

// Runs `cleanup` when the process is interrupted, then lets it end as it
// would have: SIGINT, SIGTERM, SIGHUP and SIGPIPE on POSIX (a signal the
// caller ignores, SIGPIPE apart, stays ignored); Ctrl-C, Ctrl-Break and
// the console window closed on Windows. `cleanup` must be safe in a signal
// handler on POSIX; on Windows it runs on a thread of its own while the
// program's threads go on.
void InstallInterruptCleanup(void (*cleanup)());

// Makes the console show UTF-8 text and terminal escape codes where it is
// a Windows console (SetConsoleOutputCP, virtual terminal processing; the
// code page is set back at exit). Nothing on POSIX, where the terminal
// takes what it is given.
void PrepareConsoleOutput();

// True when standard error is a terminal that takes the VT100 escape codes
// (isatty on POSIX; a console with virtual terminal processing on Windows).
bool StandardErrorTakesTerminalCodes();

}  // namespace vx::platform

#endif
