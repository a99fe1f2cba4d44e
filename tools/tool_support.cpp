// Shared services of the vxbase tool's subcommands.
#include "tools/tool_support.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <vxbase.h>

#include "tools/tool_commands.h"

namespace vxtool {
namespace {

std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return home;
  if (const passwd* pw = ::getpwuid(::getuid())) {
    if (pw->pw_dir && pw->pw_dir[0] == '/') return pw->pw_dir;
  }
  return "";
}

std::string FolderOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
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

std::string LibraryFolder() {
  Dl_info info{};
  if (::dladdr(reinterpret_cast<void*>(&GetBBTransient), &info) == 0 || !info.dli_fname) return ".";
  char* resolved = ::realpath(info.dli_fname, nullptr);
  std::string path = resolved ? resolved : info.dli_fname;
  std::free(resolved);
  return FolderOf(path);
}

std::string SettingsFilePath() {
  const std::string beside = LibraryFolder() + "/Pelvo.ini";
  // Never blocks: a fifo there is no settings file.
  int fd = ::open(beside.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd >= 0) {
    struct stat st;
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    ::close(fd);
    if (regular) return beside;
  }
  std::string data;
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg && xdg[0] == '/') {
    data = xdg;
  } else {
    std::string home = HomeFolder();
    if (home.empty()) return beside;
    data = home + "/.local/share";
  }
  while (data.size() > 1 && data.back() == '/') data.pop_back();
  return data + "/Pelvo/Pelvo.ini";
}

void CheckSettingsFileWritable(const std::string& path) {
  auto fail = [&path](const std::string& why) {
    throw ToolError("the settings file '" + path + "' cannot be written: " + why, kExitFailure);
  };
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) fail("it is a folder");
    if (!S_ISREG(st.st_mode)) fail("it is not a regular file");
    // The store honours the file's own write bits, for root too.
    if ((st.st_mode & 0222) == 0) fail(std::strerror(EACCES));
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) fail(std::strerror(errno));
    ::close(fd);
    // An existing file the user may write is written, in place where its
    // folder takes no new file.
    return;
  }
  if (errno != ENOENT) fail(std::strerror(errno));
  // A new file is made in its folder.
  const std::string folder = FolderOf(path);
  if (::stat(folder.c_str(), &st) != 0) fail("its folder '" + folder + "': " + std::strerror(errno));
  if (!S_ISDIR(st.st_mode)) fail("'" + folder + "' is not a folder");
  if (::access(folder.c_str(), W_OK) != 0) fail("its folder '" + folder + "': " + std::strerror(errno));
}

bool ReadTextFile(const std::string& path, std::string* text, std::string* error) {
  struct stat st;
  if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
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

bool StderrIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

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

  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && tmp[0] == '/' ? tmp : "/tmp") + "/vxbase-page-XXXXXX";
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (!::mkdtemp(buf.data()))
    throw ToolError("no temporary folder for the page: " + std::string(std::strerror(errno)), kExitFailure);
  m_folder = buf.data();
  m_path = m_folder + "/page.html";
  std::FILE* f = std::fopen(m_path.c_str(), "wb");
  bool ok = f && std::fwrite(text.data(), 1, text.size(), f) == text.size();
  if (f && std::fclose(f) != 0) ok = false;
  if (!ok) {
    std::string why = std::strerror(errno);
    ::unlink(m_path.c_str());
    ::rmdir(m_folder.c_str());
    throw ToolError("the page cannot be copied to '" + m_path + "': " + why, kExitFailure);
  }
}

PageCopy::~PageCopy() {
  ::unlink(m_path.c_str());
  ::rmdir(m_folder.c_str());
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
