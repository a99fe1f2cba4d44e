// Services that several subcommands of the vxbase tool share: the settings
// store's lifetime, where its file is, reading files, and JSON text.
#ifndef VXBASE_TOOLS_TOOL_SUPPORT_H
#define VXBASE_TOOLS_TOOL_SUPPORT_H

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class CnProperties;
class CSEResultsImpl;

namespace vx::platform {
class Status;
}

namespace vxtool {

class TempFolder;

// The client's settings store for the length of one command: the process-wide
// holder with its store constructed (which registers the defaults in the
// settings file); releases the holder when it goes out of scope.
class SettingsSession {
 public:
  // kReadOnly leaves the user's settings file as it is: the store starts on
  // a private copy of it (the start-up rewrites some values at every start,
  // such as the engine modules' paths). A settings file beside the library
  // belongs to that copy of the library and is used as it is.
  // kDefaults starts the store on an empty private file: what a fresh
  // settings file holds.
  enum Use { kWrite, kReadOnly, kDefaults };
  explicit SettingsSession(Use use = kWrite);
  ~SettingsSession();
  SettingsSession(const SettingsSession&) = delete;
  SettingsSession& operator=(const SettingsSession&) = delete;

  CnProperties& properties() const { return *m_properties; }
  // The settings file the store uses (the private copy for kReadOnly).
  const std::string& file() const { return m_file; }
  // `text` with the private copy's folder replaced by the user's settings
  // folder, so that derived paths read as they would in the user's file.
  std::string UserText(const std::string& text) const;

 private:
  CnProperties* m_properties;
  std::string m_file;
  std::unique_ptr<TempFolder> m_copy;
};

// The settings file the library uses, found by the library's own rule:
// "Pelvo.ini" beside libvxbase.so when that file can be read, otherwise
// "Pelvo.ini" in the "Pelvo" folder of the per-user data folder
// ($XDG_DATA_HOME, or ~/.local/share).
std::string SettingsFilePath();

// The system's explanation of a failed platform call, without the call's
// name ("No such file or directory").
std::string StatusReason(const vx::platform::Status& status);

// The folder that holds libvxbase.so.
std::string LibraryFolder();

// The library's data folder, where a relative engine module path is taken:
// "vxbase" in LibraryFolder() when that is a folder (an installed tree),
// else LibraryFolder() itself (the build tree). The library finds its own
// entity table and default engine modules the same way.
std::string LibraryDataFolder();

// Throws a ToolError (exit 1) naming `path` and the reason when the settings
// file could not be written: it cannot be opened for writing, or it does not
// exist and its folder cannot hold it.
void CheckSettingsFileWritable(const std::string& path);

// The whole file; false (with `error` set to the reason) when it cannot be
// read. Only regular files are read, and they are opened without blocking,
// so a fifo or a device never hangs the tool.
bool ReadTextFile(const std::string& path, std::string* text, std::string* error);

// `text` as a JSON string literal, quotes included. Bytes that are not valid
// UTF-8 are read as Windows-1252, the pages' usual single-byte code page.
// Control characters (C0, DEL, C1) and the bidirectional controls are
// written as escapes (\n, \u202e, ...), which keep the text as it was.
std::string JsonString(const std::string& text);

// `text` as UTF-8 the way JsonString reads it, with every control character
// (C0, DEL, C1) written as \xHH, \n, \r or \t, and every bidirectional
// control (U+061C, U+200E, U+200F, U+202A-U+202E, U+2066-U+2069) as \uHHHH,
// so that no byte of a page can move the cursor, talk to the terminal or
// reorder the text shown.
std::string TerminalText(const std::string& text);

// Columns that UTF-8 `text` takes on a terminal: wide East Asian characters
// count two, combining marks none.
std::size_t DisplayWidth(const std::string& text);

// The longest start of UTF-8 `text` that takes at most `columns` columns,
// cut between characters.
std::string CutToWidth(const std::string& text, std::size_t columns);

// The shared entity table of the HTML tokenizer for the length of one
// command (parsers made meanwhile translate named references). A table
// that cannot be read is named on standard error.
class EntityTableScope {
 public:
  EntityTableScope();
  ~EntityTableScope();
  EntityTableScope(const EntityTableScope&) = delete;
  EntityTableScope& operator=(const EntityTableScope&) = delete;
};

// A private folder "vxbase-tool-<pid>-XXXXXX" under $TMPDIR (or /tmp),
// removed with its content when the object goes, and also when the process
// is ended by SIGINT, SIGTERM, SIGHUP or SIGPIPE (a closed output pipe): the
// tool leaves nothing behind. Folders of this name whose process no longer
// runs (it crashed) are removed by the next command that makes one.
class TempFolder {
 public:
  // Throws a ToolError (exit 1) naming `purpose` when no folder can be made.
  explicit TempFolder(const std::string& purpose);
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& path() const { return m_path; }

 private:
  std::string m_path;
  int m_slot;
};

// Installs the handlers that remove the temporary folders when a signal ends
// the process. main calls it first.
void InstallCleanupHandlers();

// Removes `path` and everything under it, never following a symbolic link.
void RemoveTree(const std::string& path);

// A private copy of a saved page in a fresh temporary folder, removed with
// the object. The tokenizer opens its file for writing as well as reading
// and the parsers may blank parts of it in place; the user's own file is
// never handed to them.
class PageCopy {
 public:
  // Throws a ToolError naming `page` when it cannot be read (exit 1) or is
  // not an HTML page: empty, binary data, or no tag at all (exit 1).
  explicit PageCopy(const std::string& page);
  ~PageCopy();
  PageCopy(const PageCopy&) = delete;
  PageCopy& operator=(const PageCopy&) = delete;

  const std::string& path() const { return m_path; }

 private:
  TempFolder m_folder;
  std::string m_path;
};

// Why `text` is not an HTML page ("" when it is one): the tool's test for
// the pages it reads.
std::string NotHtmlReason(const std::string& text);

// One record of a results container, as the tool prints it.
struct ResultRecord {
  std::string url;
  std::string title;
  std::string engine;  // the name of the engine that found it ("" for a page read alone)
  // The other fields that are set, by lower-case field name, in the
  // container's record order (text fields and "lastmodifiedtime").
  std::vector<std::pair<std::string, std::string>> fields;
  std::map<std::string, std::string> extended;
};

// The records of `results`, read by index.
std::vector<ResultRecord> ReadRecords(CSEResultsImpl& results);

// A readable table: number, engine (when the records name one), title
// (white space folded, long titles cut at 72 columns) and URL, one record a
// line, on standard output; text converted with TerminalText.
void PrintRecordTable(const std::vector<ResultRecord>& records);

// A JSON array with one object per record: "url", "title", "engine" when
// the record names one, then the other
// fields that are set and "extendeddata" when there is any.
void PrintRecordJson(const std::vector<ResultRecord>& records);

// True when standard error is a terminal (progress lines go there only then).
bool StderrIsTerminal();

// `code`, unless what the command printed could not all be written (a full
// disk, a closed standard output): then that is said and the result is 1,
// never 0. Run at every end of the tool (vxbase_main.cpp).
int CheckOutput(int code);

// Ends the process with `code` at once, running no destructor: for a search
// that gave up an engine whose thread is still inside its module, under
// which neither the thread pool, nor the module, nor the library's shared
// objects may be shut down. The output is flushed and checked as at a normal
// end (CheckOutput), the logs are flushed, the temporary folders removed.
[[noreturn]] void ExitLeavingThreads(int code);

}  // namespace vxtool

#endif
