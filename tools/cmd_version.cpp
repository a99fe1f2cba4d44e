// vxbase version: the library's version as its version query reports it.
#include <cstdio>

#include <vxbase.h>

#include "tools/tool_commands.h"

namespace vxtool {

void RegisterVersionCommand(CLI::App& app) {
  CLI::App* version = app.add_subcommand("version", "Print the library's version (major.minor.build)");
  version->callback([] {
    DLLVERSIONINFO info = {};
    info.cbSize = sizeof info;
    if (DllGetVersion(&info) != S_OK) throw ToolError("the library's version cannot be read", kExitFailure);
    std::printf("%u.%u.%u\n", static_cast<unsigned>(info.dwMajorVersion),
                static_cast<unsigned>(info.dwMinorVersion), static_cast<unsigned>(info.dwBuildNumber));
  });
}

}  // namespace vxtool
