// vxbase tokens FILE: the token stream of a saved page, one token a line, for
// looking at a page the way the parsers see it.
#include <cstdio>
#include <memory>
#include <string>

#include <vxbase.h>

#include "tools/tool_commands.h"
#include "tools/tool_support.h"

namespace vxtool {
namespace {

// A text token in double quotes, with \\ and \" escaped and the rest as
// TerminalText writes it (\n, \r, \t, \xHH for other control characters),
// so that each token stays on one line.
std::string QuotedText(const std::string& text) {
  std::string escaped;
  for (char c : text) {
    if (c == '\\' || c == '"') escaped += '\\';
    escaped += c;
  }
  return "\"" + TerminalText(escaped) + "\"";
}

}  // namespace

void RegisterTokensCommand(CLI::App& app) {
  CLI::App* tokens = app.add_subcommand(
      "tokens", "Print the tokens of a saved HTML page, one a line: <tag> or \"text\"");
  auto file = std::make_shared<std::string>();
  auto json = std::make_shared<bool>(false);
  tokens->add_option("FILE", *file, "A saved HTML page (it is read, never changed)")->required();
  tokens->add_flag("--json", *json, "Print a JSON array of {\"tag\": name} and {\"text\": text}");
  tokens->callback([file, json] {
    PageCopy page(*file);
    EntityTableScope entities;
    CHtmlParse parser;
    if (!parser.Load(page.path().c_str()))
      throw ToolError("the page '" + *file + "' cannot be opened", kExitFailure);
    std::string out = *json ? "[" : "";
    bool first = true;
    for (; !parser.GetEof(); parser.Next()) {
      const bool tag = parser.GetIsTag();
      const std::string value = tag ? parser.GetTagName().c_str() : parser.GetText().c_str();
      if (*json) {
        out += first ? "\n  {" : ",\n  {";
        out += tag ? "\"tag\": " : "\"text\": ";
        out += JsonString(value) + "}";
      } else {
        out += tag ? "<" + TerminalText(value) + ">" : QuotedText(value);
        out += '\n';
      }
      first = false;
      if (out.size() > 65536) {
        std::fputs(out.c_str(), stdout);
        out.clear();
      }
    }
    if (*json) out += first ? "]\n" : "\n]\n";
    std::fputs(out.c_str(), stdout);
  });
}

}  // namespace vxtool
