// Shared services of the vxbase tool's subcommands.
#include "tools/tool_support.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <vxbase.h>

#include "platform/dynamic_library.h"
#include "platform/file.h"
#include "platform/shell_folders.h"
#include "tools/tool_commands.h"

namespace vxtool {
namespace {

namespace platform = vx::platform;

// On Windows a path may separate its folders with either slash.
#ifdef _WIN32
const char kSeparators[] = "/\\";
#else
const char kSeparators[] = "/";
#endif

std::string FolderOf(const std::string& path) {
  std::size_t slash = path.find_last_of(kSeparators);
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Length of the UTF-8 sequence that starts at `s[i]`, 0 when it is not one.
std::size_t Utf8SequenceLength(const std::string& s, std::size_t i) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  std::size_t n;
  unsigned min;
  if (c < 0x80) return 1;
  if ((c & 0xE0) == 0xC0) { n = 2; min = 0x80; }
  else if ((c & 0xF0) == 0xE0) { n = 3; min = 0x800; }
  else if ((c & 0xF8) == 0xF0) { n = 4; min = 0x10000; }
  else return 0;
  if (i + n > s.size()) return 0;
  unsigned code = c & (0x7F >> n);
  for (std::size_t k = 1; k < n; ++k) {
    unsigned char d = static_cast<unsigned char>(s[i + k]);
    if ((d & 0xC0) != 0x80) return 0;
    code = code << 6 | (d & 0x3F);
  }
  if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return n;
}

}  // namespace

SettingsSession::SettingsSession() : m_properties(nullptr) {
  CnBBTransient* holder = GetBBTransient();
  if (holder) {
    if (!holder->GetProperties()) holder->InitializeObject();
    m_properties = holder->GetProperties();
  }
  if (!m_properties) {
    if (holder) holder->Release();
    throw ToolError("the settings store could not be created", kExitFailure);
  }
}

SettingsSession::~SettingsSession() {
  if (CnBBTransient* holder = GetBBTransient()) holder->Release();
}

std::string StatusReason(const vx::platform::Status& status) {
  std::string text = status.ToString();
  const std::string prefix = std::string(status.call()) + ": ";
  return text.compare(0, prefix.size(), prefix) == 0 ? text.substr(prefix.size()) : text;
}

std::string LibraryFolder() {
  std::string path;
  if (!platform::ModulePathOf(reinterpret_cast<const void*>(&GetBBTransient), platform::ModulePathForm::kResolved,
                              &path))
    return ".";
  return FolderOf(path);
}

std::string SettingsFilePath() {
  const std::string beside = LibraryFolder() + "/Pelvo.ini";
  platform::File file;
  if (file.Open(beside, platform::FileAccess::kRead, platform::FileCreation::kOpenExisting)) return beside;
  std::string data;
  if (!platform::GetShellFolder(platform::ShellFolder::kAppData, platform::FolderCreation::kLocateOnly, &data))
    return beside;
  while (data.size() > 1 && data.back() == '/') data.pop_back();
  return data + "/Pelvo/Pelvo.ini";
}

void CheckSettingsFileWritable(const std::string& path) {
  auto fail = [&path](const std::string& why) {
    throw ToolError("the settings file '" + path + "' cannot be written: " + why, kExitFailure);
  };
  platform::PathKind kind;
  platform::Status status = platform::GetPathKind(path, &kind);
  if (status) {
    if (kind == platform::PathKind::kDirectory) fail("it is a folder");
    platform::File file;
    status = file.Open(path, platform::FileAccess::kWrite, platform::FileCreation::kOpenExisting, true);
    if (!status) fail(StatusReason(status));
  } else if (status.error() != ENOENT) {
    fail(StatusReason(status));
  }
  // The store replaces the file through a temporary file beside it, so the
  // folder must take new files as well.
  const std::string folder = FolderOf(path);
  status = platform::GetPathKind(folder, &kind);
  if (!status) fail("its folder '" + folder + "': " + StatusReason(status));
  if (kind != platform::PathKind::kDirectory) fail("'" + folder + "' is not a folder");
  status = platform::CheckWriteAccess(folder);
  if (!status) fail("its folder '" + folder + "': " + StatusReason(status));
}

bool ReadTextFile(const std::string& path, std::string* text, std::string* error) {
  platform::PathKind kind;
  if (platform::GetPathKind(path, &kind) && kind == platform::PathKind::kDirectory) {
    *error = "it is a folder";
    return false;
  }
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    *error = std::strerror(errno);
    return false;
  }
  text->clear();
  char buf[65536];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text->append(buf, n);
  bool ok = !std::ferror(f);
  if (!ok) *error = std::strerror(errno);
  std::fclose(f);
  return ok;
}

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
      ++i;
    } else if (c < 0x20 || c == 0x7F) {
      static const char* const kShort[] = {"\\b", "\\t", "\\n", nullptr, "\\f", "\\r"};
      if (c >= 8 && c <= 13 && kShort[c - 8]) {
        out += kShort[c - 8];
      } else {
        char esc[8];
        std::snprintf(esc, sizeof esc, "\\u%04x", c);
        out += esc;
      }
      ++i;
    } else if (std::size_t n = Utf8SequenceLength(text, i)) {
      out.append(text, i, n);
      i += n;
    } else {
      out += static_cast<char>(0xC0 | c >> 6);
      out += static_cast<char>(0x80 | (c & 0x3F));
      ++i;
    }
  }
  out += '"';
  return out;
}

bool StderrIsTerminal() { return platform::StandardErrorIsTerminal(); }

}  // namespace vxtool

// --- pages and records -------------------------------------------------------

namespace vxtool {
namespace {

// Folds every run of white space into one blank and trims both ends.
std::string FoldSpace(const std::string& text) {
  std::string out;
  bool blank = false;
  for (char c : text) {
    if (std::isspace(static_cast<unsigned char>(c))) {
      blank = !out.empty();
      continue;
    }
    if (blank) out += ' ';
    blank = false;
    out += c;
  }
  return out;
}

}  // namespace

EntityTableScope::EntityTableScope() { CHtmlParse::InitGlobalHackTable(); }
EntityTableScope::~EntityTableScope() { CHtmlParse::ReleaseGlobalHackTable(); }

std::string NotHtmlReason(const std::string& text) {
  if (text.find_first_not_of(" \t\r\n\f") == std::string::npos) return "it is empty";
  if (text.find('\0') != std::string::npos) return "it holds binary data";
  for (std::size_t i = text.find('<'); i != std::string::npos; i = text.find('<', i + 1)) {
    if (i + 1 < text.size() &&
        (std::isalpha(static_cast<unsigned char>(text[i + 1])) || text[i + 1] == '!' || text[i + 1] == '/'))
      return "";
  }
  return "it holds no HTML tag";
}

PageCopy::PageCopy(const std::string& page) {
  std::string text, error;
  if (!ReadTextFile(page, &text, &error))
    throw ToolError("the page '" + page + "' cannot be read: " + error, kExitFailure);
  std::string reason = NotHtmlReason(text);
  if (!reason.empty()) throw ToolError("'" + page + "' is not an HTML page: " + reason, kExitFailure);

  platform::Status status = platform::CreateTemporaryFolder("vxbase-page-", &m_folder);
  if (!status) throw ToolError("no temporary folder for the page: " + StatusReason(status), kExitFailure);
  m_path = m_folder + "/page.html";
  std::FILE* f = std::fopen(m_path.c_str(), "wb");
  bool ok = f && std::fwrite(text.data(), 1, text.size(), f) == text.size();
  if (f && std::fclose(f) != 0) ok = false;
  if (!ok) {
    std::string why = std::strerror(errno);
    platform::DeletePath(m_path);
    platform::RemoveFolder(m_folder);
    throw ToolError("the page cannot be copied to '" + m_path + "': " + why, kExitFailure);
  }
}

PageCopy::~PageCopy() {
  platform::DeletePath(m_path);
  platform::RemoveFolder(m_folder);
}

std::vector<ResultRecord> ReadRecords(CSEResultsImpl& results) {
  std::vector<ResultRecord> records;
  unsigned int count = 0;
  results.GetURLCount(count);
  for (unsigned int i = 0; i < count; ++i) {
    ResultRecord r;
    vxstring text;
    results.GetURL(i, text);
    r.url = text.c_str();
    results.GetTitle(i, text);
    r.title = text.c_str();
    auto add = [&r](const char* name, const vxstring& value) {
      if (!value.empty()) r.fields.emplace_back(name, value.c_str());
    };
    results.GetSummary(i, text);
    add("summary", text);
    results.GetAltURL(i, text);
    add("alturl", text);
    results.GetPubUrlByIndex(i, text);
    add("puburl", text);
    LONG time = 0;
    results.GetLastModifiedTime(i, time);
    if (time != 0) r.fields.emplace_back("lastmodifiedtime", std::to_string(time));
    results.GetLastModified(i, text);
    add("lastmodified", text);
    results.GetLocalPath(i, text);
    add("localpath", text);
    results.GetAbstractUrlByIndex(i, text);
    add("abstracturl", text);
    results.GetSessionUrl(i, text);
    add("sessionurl", text);
    results.GetSessionOpts(i, text);
    add("sessionopts", text);
    SEExtendedData* extended = nullptr;
    if (results.GetExtendedDataByIndex(i, &extended) == S_OK && extended) {
      for (const auto& entry : *extended) r.extended[entry.first.c_str()] = entry.second.c_str();
      delete extended;
    }
    records.push_back(std::move(r));
  }
  return records;
}

void PrintRecordTable(const std::vector<ResultRecord>& records) {
  constexpr std::size_t kMaxTitle = 72;
  std::vector<std::string> titles;
  std::size_t width = 5;  // "TITLE"
  for (const ResultRecord& r : records) {
    std::string title = FoldSpace(r.title);
    if (title.size() > kMaxTitle) title = title.substr(0, kMaxTitle - 3) + "...";
    width = std::max(width, title.size());
    titles.push_back(std::move(title));
  }
  const int numberWidth = static_cast<int>(std::to_string(records.size()).size());
  std::printf("%*s  %-*s  %s\n", numberWidth, "#", static_cast<int>(width), "TITLE", "URL");
  for (std::size_t i = 0; i < records.size(); ++i)
    std::printf("%*zu  %-*s  %s\n", numberWidth, i + 1, static_cast<int>(width), titles[i].c_str(),
                records[i].url.c_str());
}

void PrintRecordJson(const std::vector<ResultRecord>& records) {
  std::string out = "[";
  for (std::size_t i = 0; i < records.size(); ++i) {
    const ResultRecord& r = records[i];
    out += i ? ",\n  {" : "\n  {";
    out += "\"url\": " + JsonString(r.url) + ", \"title\": " + JsonString(r.title);
    for (const auto& field : r.fields) {
      out += ", " + JsonString(field.first) + ": ";
      out += field.first == "lastmodifiedtime" ? field.second : JsonString(field.second);
    }
    if (!r.extended.empty()) {
      out += ", \"extendeddata\": {";
      bool first = true;
      for (const auto& entry : r.extended) {
        if (!first) out += ", ";
        first = false;
        out += JsonString(entry.first) + ": " + JsonString(entry.second);
      }
      out += "}";
    }
    out += "}";
  }
  out += records.empty() ? "]\n" : "\n]\n";
  std::fputs(out.c_str(), stdout);
}

}  // namespace vxtool
