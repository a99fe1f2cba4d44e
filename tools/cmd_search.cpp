// vxbase search: placeholder until the search lands.
#include "tools/tool_commands.h"
namespace vxtool {
void RegisterSearchCommand(CLI::App& app) {}
}  // namespace vxtool
