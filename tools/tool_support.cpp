// Shared services of the vxbase tool's subcommands.
#include "tools/tool_support.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cstdint>
#include <vector>

#include <vxbase.h>

#include "platform/console.h"
#include "platform/dynamic_library.h"
#include "platform/file.h"
#include "platform/folder_tree.h"
#include "platform/shell_folders.h"
#include "platform/system_info.h"
#include "tools/tool_commands.h"

namespace vxtool {
namespace {

namespace platform = vx::platform;

// Windows paths may separate their folders with either slash.
#ifdef _WIN32
const char kSeparators[] = "/\\";
#else
const char kSeparators[] = "/";
#endif

// Returns the part before the last separator: "/usr/lib/x.so" gives "/usr/lib", "/x" gives "/"
// (the root is kept), and "x", with no separator at all, gives ".".
std::string FolderOf(const std::string& path) {
  std::size_t slash = path.find_last_of(kSeparators);
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Length of the UTF-8 sequence that starts at `s[i]`, 0 when it is not one.
std::size_t Utf8SequenceLength(const std::string& s, std::size_t i) {
  // The caller keeps i below s.size(); every loop over a string here checks that before calling.
  unsigned char c = static_cast<unsigned char>(s[i]);
  std::size_t n;
  unsigned min;
  if (c < 0x80) return 1;
  // The lead byte's high bits give the length, and `min` is the smallest code point that needs
  // that many bytes, so an overlong form such as C0 80 (which decodes to 0) is refused.
  if ((c & 0xE0) == 0xC0) { n = 2; min = 0x80; }
  else if ((c & 0xF0) == 0xE0) { n = 3; min = 0x800; }
  else if ((c & 0xF8) == 0xF0) { n = 4; min = 0x10000; }
  else return 0;
  // A sequence cut off by the end of the string is not one.
  if (i + n > s.size()) return 0;
  // Keeps the lead byte's payload bits: 0x7F >> 2 is 0x1F (five bits), >> 3 is 0x0F, >> 4 is 0x07.
  unsigned code = c & (0x7F >> n);
  for (std::size_t k = 1; k < n; ++k) {
    unsigned char d = static_cast<unsigned char>(s[i + k]);
    // Each following byte must have the form 10xxxxxx.
    if ((d & 0xC0) != 0x80) return 0;
    code = code << 6 | (d & 0x3F);
  }
  // Overlong forms, values past 0x10FFFF (F4 90 80 80 decodes to 0x110000) and surrogates (ED A0
  // 80 decodes to 0xD800) all return 0, so the caller reads their bytes one at a time as
  // Windows-1252.
  if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return n;
}

// Unicode code points of the Windows-1252 bytes 0x80 to 0x9F; the five
// bytes it leaves undefined keep their C1 code point.
const std::uint16_t kWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// The caller passes at most 0x10FFFF, which NextCodePoint guarantees. For example, 0x20AC takes
// the three-byte branch: E0|2 = E2, 80|(0x82 & 0x3F) = 82, 80|0x2C = AC.
void AppendUtf8(std::string& out, unsigned code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | code >> 6);
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | code >> 12);
    out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | code >> 18);
    out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// The code point at `s[*i]`, advancing *i: a valid UTF-8 sequence as it is,
// any other byte read as Windows-1252.
unsigned NextCodePoint(const std::string& s, std::size_t* i) {
  // Each call advances at least one byte, so the loops over it always end, and re-encoding what it
  // returns always yields valid UTF-8.
  std::size_t n = Utf8SequenceLength(s, *i);
  unsigned char c = static_cast<unsigned char>(s[*i]);
  if (n == 0) {
    ++*i;
    // Bytes 0x80 to 0x9F go through the table; every other lone byte becomes the code point of the
    // same value, so a stray 0xE9 becomes U+00E9, written back as C3 A9.
    return c >= 0x80 && c < 0xA0 ? kWindows1252High[c - 0x80] : c;
  }
  // The sequence was already checked by Utf8SequenceLength, so this decodes it again without
  // checks.
  unsigned code = n == 1 ? c : c & (0x7F >> n);
  for (std::size_t k = 1; k < n; ++k) code = code << 6 | (static_cast<unsigned char>(s[*i + k]) & 0x3F);
  *i += n;
  return code;
}

// The C0 controls, DEL and the C1 controls.
bool IsControl(unsigned code) { return code < 0x20 || (code >= 0x7F && code < 0xA0); }

// The marks, embeddings, overrides and isolates of the bidirectional
// algorithm: raw on a terminal, they reorder the text around them (a URL
// shown backwards, a title that hides where it ends).
bool IsBidiControl(unsigned code) {
  return code == 0x061C || code == 0x200E || code == 0x200F || (code >= 0x202A && code <= 0x202E) ||
         (code >= 0x2066 && code <= 0x2069);
}

// Columns of one code point on a terminal.
int CodePointWidth(unsigned c) {
  // Combining marks, zero-width spaces and marks, variation selectors and U+FEFF take no column,
  // and the listed East Asian and emoji ranges take two. Anything else, control characters
  // included, counts as one.
  if (c == 0) return 0;
  if ((c >= 0x0300 && c <= 0x036F) || (c >= 0x0483 && c <= 0x0489) || (c >= 0x0591 && c <= 0x05BD) ||
      (c >= 0x0610 && c <= 0x061A) || (c >= 0x064B && c <= 0x065F) || (c >= 0x1AB0 && c <= 0x1AFF) ||
      (c >= 0x1DC0 && c <= 0x1DFF) || (c >= 0x200B && c <= 0x200F) || (c >= 0x20D0 && c <= 0x20FF) ||
      (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xFE20 && c <= 0xFE2F) || c == 0xFEFF)
    return 0;
  if ((c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) || (c >= 0x3041 && c <= 0x33FF) ||
      (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA000 && c <= 0xA4CF) ||
      (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
      (c >= 0xFF00 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1F64F) ||
      (c >= 0x1F900 && c <= 0x1F9FF) || (c >= 0x20000 && c <= 0x3FFFD))
    return 2;
  return 1;
}

// The variable that moves the library's data folder (and with it the
// settings file) for this process.
#ifdef _WIN32
const char kDataFolderVariable[] = "LOCALAPPDATA";
#else
const char kDataFolderVariable[] = "XDG_DATA_HOME";
#endif

// Sets the process's environment variable `name`; null removes it.
void SetEnvironmentValue(const char* name, const char* value) {
#ifdef _WIN32
  ::_putenv_s(name, value ? value : "");
#else
  if (value)
    ::setenv(name, value, 1);
  else
    ::unsetenv(name);
#endif
}

}  // namespace

// m_properties stays null until the store is reached, and a null after start-up ends in a
// ToolError.
SettingsSession::SettingsSession(Use use) : m_properties(nullptr) {
  m_file = SettingsFilePath();
  const std::string beside = LibraryFolder() + "/Pelvo.ini";
  std::string savedData;
  bool hadData = false;
  // SettingsFilePath takes a file beside the library before any data folder, so moving the data
  // folder to an empty copy could not hide it.
  if (use == kDefaults && m_file == beside)
    throw ToolError("the defaults cannot be shown while a settings file lies beside the library ('" + beside +
                        "'): it takes precedence over any other",
                    kExitFailure);
  // A read-only session copies the user's file. The defaults use gets the same private folder but
  // no file in it, so the store starts from its defaults. A write session uses the real file.
  bool copy = use != kWrite && m_file != beside;
  if (copy) {
    // The user's file, if any, copied into a private data folder that the
    // store is pointed at for its start-up.
    std::string text, error;
    bool exists = use == kReadOnly && platform::PathExists(m_file);
    if (exists && !ReadTextFile(m_file, &text, &error))
      throw ToolError("the settings file '" + m_file + "' cannot be read: " + error, kExitFailure);
    m_copy.reset(new TempFolder("a copy of the settings"));
    // Mirrors the layout SettingsFilePath builds under a data folder ("<data>/Pelvo/Pelvo.ini"),
    // so the store finds the copy once the variable points at m_copy's path.
    const std::string folder = m_copy->path() + "/Pelvo";
    m_file = folder + "/Pelvo.ini";
    platform::Status made = platform::MakePrivateFolder(folder);
    if (!made) throw ToolError("no folder for a copy of the settings: " + StatusReason(made), kExitFailure);
    if (exists) {
      std::FILE* f = std::fopen(m_file.c_str(), "wb");
      // The copy counts only when every byte was written and the close succeeded.
      bool ok = f && std::fwrite(text.data(), 1, text.size(), f) == text.size();
      if (f && std::fclose(f) != 0) ok = false;
      if (!ok) throw ToolError("the settings cannot be copied to '" + m_file + "'", kExitFailure);
    }
    // Tells an unset variable from an empty one, so the old state can be put back exactly.
    if (const char* data = std::getenv(kDataFolderVariable)) {
      hadData = true;
      savedData = data;
    }
    SetEnvironmentValue(kDataFolderVariable, m_copy->path().c_str());
  }
  // The store falls back to a file beside the library when the data folder
  // cannot be made: a command that writes stops here instead, naming the
  // file and the reason.
  if (use == kWrite) CheckSettingsFileWritable(m_file);
  // The store starts here, while the variable still points at the private folder; InitializeObject
  // runs only when the holder has no properties yet.
  CnBBTransient* holder = GetBBTransient();
  if (holder) {
    if (!holder->GetProperties()) holder->InitializeObject();
    m_properties = holder->GetProperties();
  }
  // Restored right after start-up, so later calls such as SettingsFilePath in UserText see the
  // user's real folder.
  if (m_copy) SetEnvironmentValue(kDataFolderVariable, hadData ? savedData.c_str() : nullptr);
  if (!m_properties) {
    // The destructor does not run when a constructor throws, so the holder is released here.
    if (holder) holder->Release();
    throw ToolError("the settings store could not be created", kExitFailure);
  }
}

SettingsSession::~SettingsSession() {
  // Releases the holder the constructor obtained through the same call.
  if (CnBBTransient* holder = GetBBTransient()) holder->Release();
}

// Rewrites the private copy's folder as the user's settings folder, so messages name the user's
// file. For example, "<temp>/Pelvo/Pelvo.ini" becomes "<user folder>/Pelvo.ini". The search
// resumes after each replacement, so a replacement that contains `from` cannot loop.
std::string SettingsSession::UserText(const std::string& text) const {
  if (!m_copy) return text;
  const std::string from = m_copy->path() + "/Pelvo";
  const std::string to = FolderOf(SettingsFilePath());
  std::string out = text;
  for (std::size_t at = out.find(from); at != std::string::npos; at = out.find(from, at + to.size()))
    out.replace(at, from.size(), to);
  return out;
}

std::string StatusReason(const platform::Status& status) {
  std::string text = status.ToString();
  const std::string prefix = std::string(status.call()) + ": ";
  // Drops a leading "<call>: " when ToString starts with the call's name, so messages that already
  // say what failed do not repeat it.
  return text.compare(0, prefix.size(), prefix) == 0 ? text.substr(prefix.size()) : text;
}

std::string LibraryFolder() {
  std::string path;
  // The module that holds GetBBTransient is the library itself; "." when its path cannot be found.
  if (!platform::ModulePathOf(reinterpret_cast<const void*>(&GetBBTransient), platform::ModulePathForm::kResolved,
                              &path))
    return ".";
  return FolderOf(path);
}

std::string LibraryDataFolder() {
  const std::string folder = LibraryFolder();
  const std::string data = folder + "/vxbase";
  platform::PathKind kind;
  // The "vxbase" subfolder is used only when it exists as a folder; otherwise the library's folder
  // is used.
  return platform::GetPathKind(data, &kind) && kind == platform::PathKind::kDirectory ? data : folder;
}

std::string SettingsFilePath() {
  const std::string beside = LibraryFolder() + "/Pelvo.ini";
  // Never blocks: a fifo there is no settings file.
  platform::File probe;
  // The file beside the library wins only when it opens as a regular file; a folder or fifo of
  // that name is passed over.
  if (probe.OpenRegularForReading(beside)) return beside;
  // The library's data folder: the local application data (the XDG data
  // folder off Windows), the roaming one on Windows NT 4.0.
  platform::SystemVersion v{};
  const bool nt4 = platform::GetSystemVersion(&v) && v.nt_family && v.major == 4;
  std::string data;
  // kLocateOnly finds the folder without making it, so the returned path may not exist yet; a data
  // folder that cannot be located falls back to the beside path.
  if (!platform::GetShellFolder(nt4 ? platform::ShellFolder::kAppData : platform::ShellFolder::kLocalAppData,
                                platform::FolderCreation::kLocateOnly, &data))
    return beside;
  return data + "/Pelvo/Pelvo.ini";
}

// Returns when `path` could be written, and otherwise throws on the first problem. An existing
// path is checked as a file; a missing one has its folder made and checked.
void CheckSettingsFileWritable(const std::string& path) {
  auto fail = [&path](const std::string& why) {
    throw ToolError("the settings file '" + path + "' cannot be written: " + why, kExitFailure);
  };
  platform::PathKind kind;
  platform::Status status = platform::GetPathKind(path, &kind);
  if (status) {
    if (kind == platform::PathKind::kDirectory) fail("it is a folder");
    if (kind != platform::PathKind::kFile) fail("it is not a regular file");
    // The store honours the file's own write bits, for root too.
    if (platform::IsWriteProtected(path)) fail(std::strerror(EACCES));
    platform::File file;
    // After the mode bits, a real open for writing is the final test for an existing file.
    status = file.Open(path, platform::FileAccess::kWrite, platform::FileCreation::kOpenExisting, true);
    if (!status) fail(StatusReason(status));
    // An existing file the user may write is written, in place where its
    // folder takes no new file.
    return;
  }
  // Any error but "not found", such as a folder on the way that cannot be read, fails at once.
  if (status.error() != ENOENT) fail(StatusReason(status));
  // A new file is made in its folder, which is made as the store would
  // make it.
  const std::string folder = FolderOf(path);
  // Makes each prefix of the folder in turn, skipping the leading separator. For "/home/u/Pelvo"
  // the parts are "/home", then "/home/u", then the whole folder, after which npos ends the loop.
  for (std::size_t slash = 1; slash != std::string::npos && slash <= folder.size();) {
    slash = folder.find_first_of(kSeparators, slash + 1);
    const std::string part = folder.substr(0, slash);
#ifdef _WIN32
    // A bare drive such as "C:" cannot be made; `continue` moves on to the next part.
    if (part.back() == ':') continue;  // a drive
#endif
    status = platform::MakePrivateFolder(part);
    // Folders that already exist are expected on the way down.
    if (!status && status.error() != EEXIST) fail("'" + part + "': " + StatusReason(status));
    if (slash == std::string::npos) break;
  }
  status = platform::GetPathKind(folder, &kind);
  if (!status) fail("its folder '" + folder + "': " + StatusReason(status));
  if (kind != platform::PathKind::kDirectory) fail("'" + folder + "' is not a folder");
  // The folder may exist without taking new files; this catches that after creation.
  status = platform::CheckWriteAccess(folder);
  if (!status) fail("its folder '" + folder + "': " + StatusReason(status));
}

bool ReadTextFile(const std::string& path, std::string* text, std::string* error) {
  platform::File file;
  platform::Status status = file.OpenRegularForReading(path);
  if (!status) {
    platform::PathKind kind;
    // An EINVAL refusal is explained by the path's kind when that kind can be read; any other
    // failure is given as the status says.
    if (status.error() != EINVAL || !platform::GetPathKind(path, &kind))
      *error = StatusReason(status);
    else
      *error = kind == platform::PathKind::kDirectory ? "it is a folder" : "it is not a regular file";
    return false;
  }
  text->clear();
  // Reads in 64 KiB pieces until a read yields no bytes. On a read error, `text` holds what was
  // read so far.
  char buf[65536];
  for (;;) {
    std::size_t n = 0;
    status = file.Read(buf, sizeof buf, &n);
    if (!status) {
      *error = StatusReason(status);
      return false;
    }
    if (n == 0) break;
    text->append(buf, n);
  }
  return true;
}

// Decodes with NextCodePoint, so bytes that are not valid UTF-8 come out as their Windows-1252
// characters and the result is always valid UTF-8. Bidi controls are escaped too, so the JSON
// shown on a terminal is not reordered.
std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size();) {
    unsigned code = NextCodePoint(text, &i);
    if (code == '"' || code == '\\') {
      out += '\\';
      out += static_cast<char>(code);
    } else if (IsControl(code) || IsBidiControl(code)) {
      static const char* const kShort[] = {"\\b", "\\t", "\\n", nullptr, "\\f", "\\r"};
      if (code >= 8 && code <= 13 && kShort[code - 8]) {
        out += kShort[code - 8];
      } else {
        char esc[8];
        std::snprintf(esc, sizeof esc, "\\u%04x", code);
        out += esc;
      }
    } else {
      AppendUtf8(out, code);
    }
  }
  out += '"';
  return out;
}

std::string TerminalText(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    unsigned code = NextCodePoint(text, &i);
    if (IsBidiControl(code)) {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\u%04x", code);
      out += esc;
    } else if (!IsControl(code)) {
      AppendUtf8(out, code);
    } else if (code == '\n') {
      out += "\\n";
    } else if (code == '\r') {
      out += "\\r";
    } else if (code == '\t') {
      out += "\\t";
    } else {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\x%02x", code);
      out += esc;
    }
  }
  return out;
}

std::size_t DisplayWidth(const std::string& text) {
  std::size_t width = 0;
  // Counts columns per decoded code point, so it agrees with what TerminalText and CutToWidth see.
  for (std::size_t i = 0; i < text.size();) width += CodePointWidth(NextCodePoint(text, &i));
  return width;
}

// Returns the longest prefix that fits, cut only between code points, so no UTF-8 sequence is
// split. For "日本語" and 5 columns the widths are 2, 2, 2: four columns fit, six do not, so the
// first two characters remain. Zero-width marks after the last fitting character are kept.
std::string CutToWidth(const std::string& text, std::size_t columns) {
  std::size_t width = 0;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t start = i;
    int w = CodePointWidth(NextCodePoint(text, &i));
    if (width + w > columns) return text.substr(0, start);
    width += w;
  }
  return text;
}

bool StderrIsTerminal() { return platform::StandardErrorTakesTerminalCodes(); }

// --- temporary folders --------------------------------------------------------

namespace {

// Folder names are this prefix, the process id and "-", which lets the sweep find folders left by
// processes that have ended.
const char kTempPrefix[] = "vxbase-tool-";

// The folders to remove when a signal ends the process. The handler reads
// them without locks or allocation: a slot's path is written before the slot
// is marked used, and the mark is cleared before the path is reused.
// Slots are claimed with an atomic exchange (0 free, 2 being filled, 1 in
// use), so threads may make folders at the same time.
constexpr int kTempSlots = 16;
// Fixed buffers let the signal handler read paths without allocating; a path that does not fit is
// not registered.
char g_tempPaths[kTempSlots][vx::platform::kMaxTreePath];
std::atomic<int> g_tempUsed[kTempSlots];
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler reads the slots");

// Removes the registered folders when an interruption ends the process.
void CleanUpTempFolders() {
  // Only slots in state 1 are touched; a slot still being filled (2) is skipped.
  for (int i = 0; i < kTempSlots; ++i)
    if (g_tempUsed[i].load() == 1) platform::RemoveTreeInUse(g_tempPaths[i]);
}

}  // namespace

void RemoveTree(const std::string& path) { platform::RemoveTree(path.c_str()); }

void InstallCleanupHandlers() { platform::InstallInterruptCleanup(CleanUpTempFolders); }

TempFolder::TempFolder(const std::string& purpose) : m_slot(-1) {
  const std::string base = platform::TemporaryFilesFolder();
  static std::atomic<bool> swept{false};
  // The exchange makes the sweep run once per process, even when threads make folders at the same
  // time.
  if (!swept.exchange(true)) platform::RemoveFoldersOfEndedProcesses(base, kTempPrefix);
  platform::Status status =
      platform::CreateUniqueFolder(base, kTempPrefix + std::to_string(platform::ThisProcessId()) + "-", &m_path);
  if (!status)
    throw ToolError("no temporary folder for " + purpose + " in '" + base + "': " + StatusReason(status),
                    kExitFailure);
  // The size check leaves room for the terminating NUL. When no slot is free, m_slot stays -1: the
  // destructor still removes the folder, but an interruption does not.
  for (int i = 0; i < kTempSlots && m_path.size() < sizeof g_tempPaths[0]; ++i) {
    int free = 0;
    // Claims the slot 0 to 2 so that the handler ignores it while the path is copied.
    if (!g_tempUsed[i].compare_exchange_strong(free, 2)) continue;
    std::memcpy(g_tempPaths[i], m_path.c_str(), m_path.size() + 1);
    // Marked in use only after the whole path is written.
    g_tempUsed[i].store(1);
    m_slot = i;
    break;
  }
}

// std::_Exit runs no destructors and flushes nothing, so the registered folders are removed and
// stderr and both logs flushed here first. The exit code is the one CheckOutput returns.
void ExitLeavingThreads(int code) {
  code = CheckOutput(code);
  std::fflush(stderr);
  systemLog.Flush();
  errorLog.Flush();
  for (int i = 0; i < kTempSlots; ++i)
    if (g_tempUsed[i].load() == 1) platform::RemoveTreeInUse(g_tempPaths[i]);
  std::_Exit(code);
}

TempFolder::~TempFolder() {
  // The slot is freed before the removal, so an interruption during RemoveTree leaves the path
  // alone and the slot can be claimed again.
  if (m_slot >= 0) g_tempUsed[m_slot].store(0);
  RemoveTree(m_path);
}

}  // namespace vxtool

// --- pages and records -------------------------------------------------------

namespace vxtool {
namespace {

// `text` as UTF-8 (as TerminalText reads it) with every run of white space,
// no-break spaces included, folded into one blank and both ends trimmed.
std::string FoldSpace(const std::string& text) {
  // A pending blank is set only after some output and written only before the next character,
  // which trims both ends: "  a \t b" plus U+00A0 gives "a b".
  std::string out;
  bool blank = false;
  for (std::size_t i = 0; i < text.size();) {
    unsigned code = NextCodePoint(text, &i);
    // '\t' to '\r' covers tab, newline, vertical tab, form feed and carriage return.
    if (code == ' ' || (code >= '\t' && code <= '\r') || code == 0xA0) {
      blank = !out.empty();
      continue;
    }
    if (blank) out += ' ';
    blank = false;
    AppendUtf8(out, code);
  }
  return out;
}

}  // namespace

EntityTableScope::EntityTableScope() {
  // The library reads its table from its data folder and says nothing when
  // it cannot: a damaged install is named here.
  const std::string table = LibraryDataFolder() + "/entities.txt";
  platform::File file;
  const platform::Status opened = file.OpenRegularForReading(table);
  // Only a warning: the command goes on, and the table is still initialised below.
  if (!opened)
    std::fprintf(stderr,
                 "vxbase: the character entity table '%s' cannot be read (%s); named references such as &eacute; "
                 "stay as written\n",
                 TerminalText(table).c_str(), StatusReason(opened).c_str());
  CHtmlParse::InitGlobalHackTable();
}
EntityTableScope::~EntityTableScope() { CHtmlParse::ReleaseGlobalHackTable(); }

std::string NotHtmlReason(const std::string& text) {
  // Blank text is checked first, so an all-space file reads as "empty" and not as "no HTML tag".
  if (text.find_first_not_of(" \t\r\n\f") == std::string::npos) return "it is empty";
  if (text.find('\0') != std::string::npos) return "it holds binary data";
  // A tag needs '<' followed by a letter, '!' or '/': "<p>" and "<!DOCTYPE" pass, while "a < b"
  // does not.
  for (std::size_t i = text.find('<'); i != std::string::npos; i = text.find('<', i + 1)) {
    if (i + 1 < text.size() &&
        (std::isalpha(static_cast<unsigned char>(text[i + 1])) || text[i + 1] == '!' || text[i + 1] == '/'))
      return "";
  }
  return "it holds no HTML tag";
}

PageCopy::PageCopy(const std::string& page) : m_folder("the page") {
  std::string text, error;
  if (!ReadTextFile(page, &text, &error))
    throw ToolError("the page '" + page + "' cannot be read: " + error, kExitFailure);
  // A page that cannot be read or is not HTML throws before anything is written to the copy's
  // folder.
  std::string reason = NotHtmlReason(text);
  if (!reason.empty()) throw ToolError("'" + page + "' is not an HTML page: " + reason, kExitFailure);

  m_path = m_folder.path() + "/page.html";
  std::FILE* f = std::fopen(m_path.c_str(), "wb");
  // The copy counts only when every byte was written and the close succeeded; errno then gives the
  // reason in the message.
  bool ok = f && std::fwrite(text.data(), 1, text.size(), f) == text.size();
  if (f && std::fclose(f) != 0) ok = false;
  if (!ok)
    throw ToolError("the page cannot be copied to '" + m_path + "': " + std::strerror(errno), kExitFailure);
}

PageCopy::~PageCopy() {}

// Each record always has its URL and title. The other fields are added only when non-empty, and
// lastmodifiedtime only when non-zero, as decimal text, in a fixed order that PrintRecordJson
// keeps.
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
    // The extended data is handed to the caller, which deletes it once it is copied.
    if (results.GetExtendedDataByIndex(i, &extended) == S_OK && extended) {
      // Assigned by key, so a key given twice keeps the later value.
      for (const auto& entry : *extended) r.extended[entry.first.c_str()] = entry.second.c_str();
      delete extended;
    }
    records.push_back(std::move(r));
  }
  return records;
}

// Prints the columns #, ENGINE (only when some record names an engine), TITLE and URL. Titles are
// folded, escaped and cut to 72 columns, and each column is at least as wide as its heading.
void PrintRecordTable(const std::vector<ResultRecord>& records) {
  constexpr std::size_t kMaxTitle = 72;  // columns
  bool engines = false;
  for (const ResultRecord& r : records) engines |= !r.engine.empty();
  std::vector<std::string> titles, names;
  std::size_t width = 5, engineWidth = 6;  // "TITLE", "ENGINE"
  for (const ResultRecord& r : records) {
    std::string title = TerminalText(FoldSpace(r.title));
    // 69 columns plus "..." keeps a cut title at exactly 72 at most.
    if (DisplayWidth(title) > kMaxTitle) title = CutToWidth(title, kMaxTitle - 3) + "...";
    width = std::max(width, DisplayWidth(title));
    titles.push_back(std::move(title));
    names.push_back(TerminalText(FoldSpace(r.engine)));
    engineWidth = std::max(engineWidth, DisplayWidth(names.back()));
  }
  auto pad = [](const std::string& text, std::size_t columns) {
    std::size_t w = DisplayWidth(text);
    // Pads by display columns, not bytes, so rows with wide or multibyte characters stay aligned.
    return text + std::string(columns > w ? columns - w : 0, ' ');
  };
  // The number column is as wide as the largest record number: 12 records give 2, so the heading
  // starts " #  ".
  const int numberWidth = static_cast<int>(std::to_string(records.size()).size());
  std::string out;
  char number[32];
  std::snprintf(number, sizeof number, "%*s  ", numberWidth, "#");
  out += number;
  if (engines) out += pad("ENGINE", engineWidth) + "  ";
  out += pad("TITLE", width) + "  URL\n";
  for (std::size_t i = 0; i < records.size(); ++i) {
    std::snprintf(number, sizeof number, "%*zu  ", numberWidth, i + 1);
    out += number;
    if (engines) out += pad(names[i], engineWidth) + "  ";
    // The URL is last and unpadded, escaped but not cut.
    out += pad(titles[i], width) + "  " + TerminalText(records[i].url) + "\n";
  }
  std::fputs(out.c_str(), stdout);
}

// Writes an array with one object per record: url and title always, engine when set, then the
// fields in ReadRecords' order and an "extendeddata" object when there is any.
void PrintRecordJson(const std::vector<ResultRecord>& records) {
  std::string out = "[";
  for (std::size_t i = 0; i < records.size(); ++i) {
    const ResultRecord& r = records[i];
    out += i ? ",\n  {" : "\n  {";
    out += "\"url\": " + JsonString(r.url) + ", \"title\": " + JsonString(r.title);
    if (!r.engine.empty()) out += ", \"engine\": " + JsonString(r.engine);
    for (const auto& field : r.fields) {
      out += ", " + JsonString(field.first) + ": ";
      // lastmodifiedtime holds decimal digits from std::to_string, so it is written bare as a JSON
      // number.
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
  // No records gives "[]" and a newline; otherwise the closing bracket goes on its own line.
  out += records.empty() ? "]\n" : "\n]\n";
  std::fputs(out.c_str(), stdout);
}

}  // namespace vxtool
