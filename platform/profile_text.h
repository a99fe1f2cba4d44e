// The text of an INI ("profile") file as the Windows profile functions read
// and rewrite it: parsed once into an index of lines, queried without copies,
// and edited by splicing single lines so that everything an edit does not
// touch (comments, blank lines, unknown sections, order, line endings) stays
// byte for byte. Portable; platform/posix/profile.cpp adds the file, the
// cross-process lock and the cache on top.
#ifndef VXBASE_PLATFORM_PROFILE_TEXT_H
#define VXBASE_PLATFORM_PROFILE_TEXT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vx::platform {

// Reading rules (those of the Windows functions):
//  - LF, CR LF and CR alone end lines; a UTF-8 byte-order mark before the
//    first line is skipped (and kept on rewrite);
//  - a line whose first non-blank character is '[' starts a section; its name
//    is the text up to the first ']' (or the end of the line), trimmed;
//  - a line whose first non-blank character is ';' is a comment;
//  - any other line holding '=' is key=value, both trimmed of blanks and
//    tabs; lines before the first section belong to no section;
//  - names match without regard to ASCII case; a section that appears twice
//    is one section whose lines are read in file order, and of two equal keys
//    the first one counts.
// Any byte sequence parses; nothing is assumed about the encoding.
class ProfileText {
 public:
  ProfileText() = default;
  explicit ProfileText(std::string text) { Assign(std::move(text)); }
  void Assign(std::string text);

  const std::string& text() const { return m_text; }

  // The value of `key` in `section` (trimmed; a pair of matching quotes
  // around it dropped). Null when the key is absent. The view lives as long
  // as the text is unchanged.
  bool Find(std::string_view section, std::string_view key, std::string_view* value) const;
  bool HasSection(std::string_view section) const;
  // The lines of a section as the whole-section read returns them, in file
  // order: "key=value" trimmed around '=' with quotes kept, and lines without
  // '=' trimmed; comments and blank lines left out. False when the section
  // does not exist.
  bool SectionLines(std::string_view section, std::vector<std::string>* lines) const;

  // Edits. Each returns true when the text changed. Callers validate names
  // and values first (see IsValidSectionName and friends): these functions
  // write what they are given.
  //
  // Sets key=value: an existing key keeps its spelling and its line ending;
  // a new key is added after the last non-blank line of its section; a new
  // section is added at the end of the text. New lines end in CR LF.
  // Writing the value a key already holds changes nothing.
  bool Set(std::string_view section, std::string_view key, std::string_view value);
  // Removes every line of `key` in `section`.
  bool DeleteKey(std::string_view section, std::string_view key);
  // Removes every occurrence of `section` with all its lines.
  bool DeleteSection(std::string_view section);

 private:
  enum class Kind : std::uint8_t { kBlank, kComment, kSection, kKey, kOther };
  struct Line {
    std::size_t begin;  // first byte
    std::size_t end;    // end of content, before the line break
    std::size_t next;   // first byte of the next line
    std::size_t name_begin, name_end;    // section or key name (trimmed)
    std::size_t value_begin, value_end;  // raw value (trimmed, quotes kept)
    int section;                         // index into m_sections, -1 before the first
    Kind kind;
  };
  struct Section {
    std::size_t first_line;  // the header line
    std::size_t end_line;    // one past its last line
  };

  void Parse();
  std::string_view Slice(std::size_t b, std::size_t e) const {
    return std::string_view(m_text).substr(b, e - b);
  }
  // Indices of the occurrences of `section` in file order.
  const std::vector<int>* Occurrences(std::string_view section) const;
  // Line index of the first `key` in `section`, or -1.
  long FindLine(std::string_view section, std::string_view key) const;
  void Splice(std::size_t begin, std::size_t end, std::string_view replacement);

  std::string m_text;
  std::vector<Line> m_lines;
  std::vector<Section> m_sections;
  // Lower-cased section name -> its occurrences.
  std::unordered_map<std::string, std::vector<int>> m_section_index;
};

// Trims blanks and tabs at both ends.
std::string_view TrimProfileBlanks(std::string_view s);

// Names that can be written so that they read back as themselves: a section
// name (may be empty) holds no '[', ']', CR or LF; a key is not empty, does
// not start with ';' and holds no '=', '[', ']', CR or LF. Both are taken
// trimmed.
bool IsValidSectionName(std::string_view section);
bool IsValidKeyName(std::string_view key);
// A value is written up to its first CR or LF, so that it can never start a
// second line or a section of its own.
std::string_view ProfileValueLine(std::string_view value);

// The structure form: two upper-case hex digits per byte, then the two digits
// of the 8-bit sum of the bytes. The empty structure is "00".
std::string EncodeProfileStruct(const void* data, std::size_t size);
// Decodes `text` (blanks around it allowed, hex digits of either case) into
// exactly `size` bytes at `data`. False, with `data` untouched, on a wrong
// length, an odd number of digits, a non-hex digit or a wrong checksum.
bool DecodeProfileStruct(std::string_view text, void* data, std::size_t size);

}  // namespace vx::platform

#endif
