// The subcommands of the vxbase tool. Each cmd_*.cpp file defines one
// Register function that adds its subcommand (with its options and its
// callback) to the application; vxbase_main.cpp calls them all.
#ifndef VXBASE_TOOLS_TOOL_COMMANDS_H
#define VXBASE_TOOLS_TOOL_COMMANDS_H

#include <stdexcept>
#include <string>

#include <CLI/CLI.hpp>

namespace vxtool {

// Exit codes of the tool.
constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;  // the library could not do what was asked
constexpr int kExitBadInput = 2;  // the command line or its arguments are wrong

// Thrown by a subcommand's callback: main prints "vxbase: <what>" on stderr
// and exits with `code`.
class ToolError : public std::runtime_error {
 public:
  ToolError(const std::string& message, int code) : std::runtime_error(message), m_code(code) {}
  int code() const { return m_code; }

 private:
  int m_code;
};

void RegisterGuidCommand(CLI::App& app);
void RegisterSettingsCommand(CLI::App& app);
void RegisterLinksCommand(CLI::App& app);
void RegisterTokensCommand(CLI::App& app);
void RegisterSearchCommand(CLI::App& app);
void RegisterVersionCommand(CLI::App& app);
void RegisterEnginesCommand(CLI::App& app);
void RegisterCatalogsCommand(CLI::App& app);
// `help` and `completion`.
void RegisterHelpCommands(CLI::App& app);

// The usage line of `command`, its subcommands' names, and where its help
// is: what a wrong command line prints.
std::string ShortUsage(const CLI::App& command);

}  // namespace vxtool

#endif
