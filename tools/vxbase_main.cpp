// vxbase: the library's command-line tool. Subcommands register themselves
// (tool_commands.h); this file parses, runs and maps failures onto exit
// codes: 0 done, 1 the library failed, 2 bad command line or argument.
#include <cstdio>
#include <exception>

#include <CLI/CLI.hpp>

#include "tools/tool_commands.h"

int main(int argc, char** argv) {
  CLI::App app{"vxbase: GUID texts and other services of the VXBase library", "vxbase"};
  app.require_subcommand(1);
  vxtool::RegisterGuidCommand(app);
  vxtool::RegisterVersionCommand(app);
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    app.exit(e);  // prints the message and the usage hint on stderr
    return vxtool::kExitBadInput;
  } catch (const vxtool::ToolError& e) {
    std::fprintf(stderr, "vxbase: %s\n", e.what());
    return e.code();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vxbase: %s\n", e.what());
    return vxtool::kExitFailure;
  }
  return vxtool::kExitOk;
}
