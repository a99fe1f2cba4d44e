// vxbase help [COMMAND...] and vxbase completion bash: the help of one
// command, the short usage printed on a wrong command line, and a bash
// completion script made from the commands and options the tool has.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "tools/tool_commands.h"

namespace vxtool {
namespace {

// "vxbase settings get": the names from the tool down to `command`.
std::string CommandPath(const CLI::App* command) {
  // Walks up through the parents to the root, putting each name in front, so the root's name comes
  // first.
  std::string path;
  for (const CLI::App* c = command; c; c = c->get_parent())
    path = c->get_name() + (path.empty() ? "" : " " + path);
  return path;
}

std::vector<const CLI::App*> Subcommands(const CLI::App* command) {
  std::vector<const CLI::App*> subs;
  // Subcommands with an empty name are left out. These are CLI11 option groups, not commands.
  for (const CLI::App* sub : command->get_subcommands([](const CLI::App* s) { return !s->get_name().empty(); }))
    subs.push_back(sub);
  return subs;
}

// The words that may follow `command`: its subcommands and its options
// (hidden ones left out).
std::string CompletionWords(const CLI::App* command) {
  std::string words;
  auto add = [&words](const std::string& w) { words += (words.empty() ? "" : " ") + w; };
  for (const CLI::App* sub : Subcommands(command)) add(sub->get_name());
  // Only non-positional options. One with an empty group is hidden in CLI11, so it is not offered;
  // the rest add each long name with "--" and each short name with "-".
  for (const CLI::Option* option : command->get_options([](const CLI::Option* o) { return o->nonpositional(); })) {
    if (option->get_group().empty()) continue;
    for (const std::string& name : option->get_lnames()) add("--" + name);
    for (const std::string& name : option->get_snames()) add("-" + name);
  }
  return words;
}

bool TakesFile(const CLI::App* command) {
  // A positional option named "FILE" makes the completion also offer file names.
  for (const CLI::Option* option : command->get_options([](const CLI::Option* o) { return o->get_positional(); }))
    if (option->get_name() == "FILE") return true;
  return false;
}

// Depth-first, each command before its subcommands, starting with the root.
void CollectCommands(const CLI::App* command, std::vector<const CLI::App*>* all) {
  all->push_back(command);
  for (const CLI::App* sub : Subcommands(command)) CollectCommands(sub, all);
}

// The generated function replays the typed words. The path grows while "$path word" is a known
// command path, and anything after "vxbase help" keeps the path "vxbase help". The second case
// then picks the words for that path. Example: "vxbase settings g" completes from the words of
// "vxbase settings".
std::string BashCompletion(const CLI::App& app) {
  std::vector<const CLI::App*> commands;
  CollectCommands(&app, &commands);
  std::string script =
      "# bash completion for vxbase, made by 'vxbase completion bash'.\n"
      "# Load it with: source <(vxbase completion bash)\n"
      "_vxbase() {\n"
      "  local cur=${COMP_WORDS[COMP_CWORD]} path=vxbase words i\n"
      "  COMPREPLY=()\n"
      "  for ((i = 1; i < COMP_CWORD; i++)); do\n"
      "    case \"$path ${COMP_WORDS[i]}\" in\n";
  std::string paths;
  for (const CLI::App* c : commands)
    if (c != &app) paths += std::string(paths.empty() ? "      " : "|") + "\"" + CommandPath(c) + "\"";
  script += paths + ") path=\"$path ${COMP_WORDS[i]}\" ;;\n";
  script += "      \"vxbase help\"*) path=\"vxbase help\" ;;\n";
  script += "    esac\n  done\n  case \"$path\" in\n";
  for (const CLI::App* c : commands) {
    // After "help" the candidates are the top-level command names, not help's own options.
    if (c->get_name() == "help" && c->get_parent() == &app) {
      std::string names;
      for (const CLI::App* sub : Subcommands(&app)) names += (names.empty() ? "" : " ") + sub->get_name();
      script += "    \"vxbase help\") words=\"" + names + "\" ;;\n";
      continue;
    }
    script += "    \"" + CommandPath(c) + "\") words=\"" + CompletionWords(c) + "\"";
    // For a command taking FILE, file names are listed first; the final compgen line adds the
    // command's words after them.
    if (TakesFile(c)) script += "; COMPREPLY=($(compgen -f -- \"$cur\"))";
    script += " ;;\n";
  }
  script +=
      "  esac\n"
      "  COMPREPLY+=($(compgen -W \"$words\" -- \"$cur\"))\n"
      "}\n"
      "complete -F _vxbase vxbase\n";
  return script;
}

}  // namespace

// The CLI11 usage line, the list of subcommands when there are any, and a pointer to help.
std::string ShortUsage(const CLI::App& command) {
  CLI::Formatter formatter;
  std::string text = formatter.make_usage(&command, CommandPath(&command));
  std::vector<const CLI::App*> subs = Subcommands(&command);
  if (!subs.empty()) {
    text += "Commands:";
    for (const CLI::App* sub : subs) text += " " + sub->get_name();
    text += "\n";
  }
  std::string path = CommandPath(&command);
  // Drops the first 7 characters ("vxbase" and its space): "vxbase settings set" gives "Run
  // 'vxbase help settings set' for more." The root's path gives an empty rest.
  std::string rest = path.size() > 6 ? path.substr(7) : "";
  text += "Run 'vxbase help" + (rest.empty() ? std::string() : " " + rest) + "' for more.\n";
  return text;
}

void RegisterHelpCommands(CLI::App& app) {
  CLI::App* help = app.add_subcommand("help", "Print the help of the tool, or of COMMAND (e.g. 'help settings set')");
  auto words = std::make_shared<std::vector<std::string>>();
  help->add_option("COMMAND", *words, "A command, with its subcommands");
  // Each word must name, or be an alias of, a subcommand of the command reached so far. An unknown
  // word throws with the path typed up to and including it.
  help->callback([&app, words] {
    const CLI::App* command = &app;
    std::string path;
    for (const std::string& word : *words) {
      const CLI::App* next = nullptr;
      for (const CLI::App* sub : Subcommands(command))
        if (sub->check_name(word)) next = sub;
      path += (path.empty() ? "" : " ") + word;
      if (!next) throw ToolError("there is no command 'vxbase " + path + "'", kExitBadInput);
      command = next;
    }
    // The help of a subcommand is prefixed with its parent's path; the root gets no prefix.
    std::fputs(command->help(command == &app ? "" : CommandPath(command->get_parent())).c_str(), stdout);
  });

  CLI::App* completion = app.add_subcommand(
      "completion", "Print a completion script for SHELL (bash): source <(vxbase completion bash)");
  auto shell = std::make_shared<std::string>();
  // IsMember limits SHELL to "bash", so the value needs no check after parsing.
  completion->add_option("SHELL", *shell, "The shell")->required()->check(CLI::IsMember({"bash"}));
  completion->callback([&app, shell] { std::fputs(BashCompletion(app).c_str(), stdout); });
}

}  // namespace vxtool
