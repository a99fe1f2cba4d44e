// Services that several subcommands of the vxbase tool share: the settings
// store's lifetime, where its file is, reading files, and JSON text.
#ifndef VXBASE_TOOLS_TOOL_SUPPORT_H
#define VXBASE_TOOLS_TOOL_SUPPORT_H

#include <map>
#include <string>
#include <utility>
#include <vector>

class CnProperties;
class CSEResultsImpl;

namespace vx::platform {
class Status;
}

namespace vxtool {

// The client's settings store for the length of one command: the process-wide
// holder with its store constructed (which registers the defaults in the
// settings file); releases the holder when it goes out of scope.
class SettingsSession {
 public:
  SettingsSession();
  ~SettingsSession();
  SettingsSession(const SettingsSession&) = delete;
  SettingsSession& operator=(const SettingsSession&) = delete;

  CnProperties& properties() const { return *m_properties; }

 private:
  CnProperties* m_properties;
};

// The settings file the library uses, found by the library's own rule:
// "Pelvo.ini" beside libvxbase.so when that file can be read, otherwise
// "Pelvo.ini" in the "Pelvo" folder of the per-user data folder
// ($XDG_DATA_HOME, or ~/.local/share).
std::string SettingsFilePath();

// The system's explanation of a failed platform call, without the call's
// name ("No such file or directory").
std::string StatusReason(const vx::platform::Status& status);

// The folder that holds libvxbase.so (and the engine modules built with it).
std::string LibraryFolder();

// Throws a ToolError (exit 1) naming `path` and the reason when the settings
// file could not be written: it cannot be opened for writing, or it does not
// exist and its folder cannot hold it.
void CheckSettingsFileWritable(const std::string& path);

// The whole file; false (with `error` set to the reason) when it cannot be read.
bool ReadTextFile(const std::string& path, std::string* text, std::string* error);

// `text` as a JSON string literal, quotes included. Bytes that are not valid
// UTF-8 are taken as Latin-1, the pages' usual single-byte code page.
std::string JsonString(const std::string& text);

// The shared entity table of the HTML tokenizer for the length of one
// command (parsers made meanwhile translate named references).
class EntityTableScope {
 public:
  EntityTableScope();
  ~EntityTableScope();
  EntityTableScope(const EntityTableScope&) = delete;
  EntityTableScope& operator=(const EntityTableScope&) = delete;
};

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
  std::string m_folder;
  std::string m_path;
};

// Why `text` is not an HTML page ("" when it is one): the tool's test for
// the pages it reads.
std::string NotHtmlReason(const std::string& text);

// One record of a results container, as the tool prints it.
struct ResultRecord {
  std::string url;
  std::string title;
  // The other fields that are set, by lower-case field name, in the
  // container's record order (text fields and "lastmodifiedtime").
  std::vector<std::pair<std::string, std::string>> fields;
  std::map<std::string, std::string> extended;
};

// The records of `results`, read by index.
std::vector<ResultRecord> ReadRecords(CSEResultsImpl& results);

// A readable table: number, title (white space folded, long titles cut)
// and URL, one record a line, on standard output.
void PrintRecordTable(const std::vector<ResultRecord>& records);

// A JSON array with one object per record: "url", "title", then the other
// fields that are set and "extendeddata" when there is any.
void PrintRecordJson(const std::vector<ResultRecord>& records);

// True when standard error is a terminal (progress lines go there only then).
bool StderrIsTerminal();

}  // namespace vxtool

#endif
