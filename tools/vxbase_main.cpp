// vxbase: the library's command-line tool. Subcommands register themselves
// (tool_commands.h); this file parses, runs and maps failures onto exit
// codes: 0 done, 1 the library failed, 2 bad command line or argument.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include <vxbase.h>

#include "diagnostics/crash_handler.h"
#include "platform/console.h"
#include "tools/tool_commands.h"
#include "tools/tool_support.h"

namespace {

// The innermost subcommand the command line reached.
const CLI::App* InnermostCommand(const CLI::App& app) {
  for (const CLI::App* sub : app.get_subcommands())
    if (sub->parsed()) return InnermostCommand(*sub);
  return &app;
}

// The parser's message, made plainer where a word it did not know is the
// likely cause ("vxbase settings bogus").
std::string ErrorMessage(const CLI::App& app, const CLI::ParseError& e) {
  const CLI::App* command = InnermostCommand(app);
  std::vector<std::string> extra = command->remaining();
  if (!extra.empty() && extra.front().size() > 1 && extra.front()[0] == '-')
    return "unknown option '" + extra.front() + "'";
  if (!extra.empty() && command->get_subcommands({}).size() > 0)
    return "unknown command '" + extra.front() + "'";
  return e.what();
}

// The hidden "--crash-for-testing=segv|fpe|ill|abort|stack": faults on
// purpose, so that the crash report of an installed tool can be checked.
__attribute__((noinline, no_sanitize("address", "undefined"))) int VxbaseCrashForTesting(const std::string& kind, int depth) {
  if (kind == "segv") *static_cast<volatile int*>(nullptr) = depth;
  if (kind == "fpe") asm volatile("xor %%ecx, %%ecx\n\tcltd\n\tidiv %%ecx" ::: "eax", "ecx", "edx");
  if (kind == "ill") asm volatile("ud2");
  if (kind == "abort") std::abort();
  if (kind == "stack") {
    volatile char pad[1024];
    pad[0] = static_cast<char>(depth);
    return VxbaseCrashForTesting(kind, depth + 1) + pad[0];
  }
  return 0;
}

// "vxbase 7.419.7": the library's version.
std::string VersionText() {
  DLLVERSIONINFO info = {};
  info.cbSize = sizeof info;
  if (DllGetVersion(&info) != S_OK) return "vxbase (the library's version cannot be read)";
  return "vxbase " + std::to_string(info.dwMajorVersion) + "." + std::to_string(info.dwMinorVersion) + "." +
         std::to_string(info.dwBuildNumber);
}

bool g_stdoutWasClosed = false;

// Standard input, output and error that the caller closed are opened again
// (input and error on the null device, output on one that takes nothing),
// so that no file the tool opens later (the settings file, a page) takes
// their place and receives what was meant for them; and output to a closed
// standard output fails as it should.
void ReserveStandardFiles() {
  if (vx::platform::ReserveStandardStreams() & vx::platform::kStandardOutput) g_stdoutWasClosed = true;
  vx::platform::PrepareConsoleOutput();
}

}  // namespace

int vxtool::CheckOutput(int code) {
  errno = 0;
  const bool flushFailed = std::fflush(stdout) != 0;
  const int error = errno;
  if (!flushFailed && !std::ferror(stdout)) return code;
  if (g_stdoutWasClosed)
    std::fprintf(stderr, "vxbase: the output cannot be written: standard output is closed\n");
  else
    std::fprintf(stderr, "vxbase: the output cannot be written%s%s\n", error ? ": " : "",
                 error ? std::strerror(error) : "");
  return code == vxtool::kExitOk ? vxtool::kExitFailure : code;
}

namespace {

int Run(int argc, char** argv) {
  ReserveStandardFiles();
  vxtool::InstallCleanupHandlers();
  CLI::App app{"vxbase: the VXBase library from the shell: searches, settings, HTML pages, GUID texts",
               "vxbase"};
  app.require_subcommand(1);
  app.set_version_flag("--version", VersionText(), "Print the tool's and library's version and exit");
  vxtool::RegisterSearchCommand(app);
  vxtool::RegisterSettingsCommand(app);
  vxtool::RegisterLinksCommand(app);
  vxtool::RegisterTokensCommand(app);
  vxtool::RegisterGuidCommand(app);
  vxtool::RegisterVersionCommand(app);
  vxtool::RegisterEnginesCommand(app);
  vxtool::RegisterCatalogsCommand(app);
  vxtool::RegisterHelpCommands(app);
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    // The short usage of the (sub)command the line reached.
    std::fprintf(stderr, "vxbase: %s\n\n%s", ErrorMessage(app, e).c_str(),
                 vxtool::ShortUsage(*InnermostCommand(app)).c_str());
    return vxtool::kExitBadInput;
  } catch (const vxtool::ToolError& e) {
    // An empty message is a plain answer ("no such value"), not an error.
    if (*e.what()) std::fprintf(stderr, "vxbase: %s\n", e.what());
    // A wrong argument value gets the usage as a wrong line does.
    if (e.code() == vxtool::kExitBadInput)
      std::fprintf(stderr, "\n%s", vxtool::ShortUsage(*InnermostCommand(app)).c_str());
    return e.code();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vxbase: %s\n", e.what());
    return vxtool::kExitFailure;
  }
  return vxtool::kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
  SetCatchAllExceptionsHandler();
  const std::string crash_option = "--crash-for-testing=";
  if (argc == 2 && std::string(argv[1]).rfind(crash_option, 0) == 0) {
    VxbaseCrashForTesting(std::string(argv[1]).substr(crash_option.size()), 0);
    std::fprintf(stderr, "vxbase: unknown fault '%s'\n", argv[1] + crash_option.size());
    return vxtool::kExitBadInput;
  }
  return vxtool::CheckOutput(Run(argc, argv));
}
