// The documents folder on POSIX desktops: the XDG user-dirs file names it
// (xdg-user-dirs writes XDG_DOCUMENTS_DIR="$HOME/Documents" or a translated
// name); without an entry the conventional ~/Documents serves. Only the
// file's own two value forms are understood: no shell is involved, so no
// other variable or command in the file can take effect.
#include "platform/user_folders.h"

#include <cstdlib>

#include "platform/file.h"
#include "platform/user_account.h"

namespace vx::platform {
namespace {

std::string Trim(const std::string& s) {
  std::size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return std::string();
  std::size_t e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

// The text between the double quotes of `value`, with backslash escapes
// resolved; false when it is not one quoted word.
bool Unquote(const std::string& value, std::string* out) {
  if (value.size() < 2 || value.front() != '"' || value.back() != '"') return false;
  out->clear();
  for (std::size_t i = 1; i + 1 < value.size(); ++i) {
    char c = value[i];
    if (c == '"') return false;
    if (c == '\\') {
      if (i + 2 >= value.size()) return false;
      c = value[++i];
    }
    out->push_back(c);
  }
  return true;
}

}  // namespace

bool ParseUserDirsDocuments(const std::string& text, const std::string& home, std::string* path) {
  static const std::string kName = "XDG_DOCUMENTS_DIR";
  bool found = false;
  std::size_t pos = 0;
  while (pos <= text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = Trim(text.substr(pos, end - pos));
    pos = end + 1;
    if (line.compare(0, kName.size(), kName) != 0) continue;
    std::string rest = Trim(line.substr(kName.size()));
    if (rest.empty() || rest[0] != '=') continue;
    std::string value;
    if (!Unquote(Trim(rest.substr(1)), &value)) continue;
    std::string result;
    if (value == "$HOME" || value.compare(0, 6, "$HOME/") == 0) {
      if (home.empty()) continue;
      result = home + value.substr(5);
    } else if (!value.empty() && value[0] == '/') {
      result = value;
    } else {
      continue;
    }
    while (result.size() > 1 && result.back() == '/') result.pop_back();
    *path = result;
    found = true;
  }
  return found;
}

Status LocateDocumentsFolder(std::string* path) {
  path->clear();
  std::string home;
  Status s = UserHomeFolder(&home);
  if (!s) return s;
  std::string config;
  const char* config_home = std::getenv("XDG_CONFIG_HOME");
  if (config_home != nullptr && config_home[0] == '/')
    config = config_home;
  else
    config = home + "/.config";
  std::string text, folder;
  if (!ReadWholeFile(config + "/user-dirs.dirs", &text).ok() ||
      !ParseUserDirsDocuments(text, home, &folder))
    folder = home + "/Documents";
  *path = folder;
  return Status::Ok();
}

}  // namespace vx::platform
