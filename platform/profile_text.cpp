// Parsing and line-splicing edits of INI text (see profile_text.h).
#include "platform/profile_text.h"

#include <algorithm>

namespace vx::platform {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

void AppendLower(std::string* out, std::string_view s) {
  for (char c : s) out->push_back(LowerAscii(c));
}

std::string SectionIndexKey(std::string_view section) {
  std::string k;
  k.reserve(section.size());
  AppendLower(&k, section);
  return k;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  return true;
}

std::string_view DropMatchingQuotes(std::string_view v) {
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
    return v.substr(1, v.size() - 2);
  return v;
}

constexpr char kLineBreak[] = "\r\n";

}  // namespace

// Trims only spaces and tabs from both ends; an all-blank input gives an empty view.
std::string_view TrimProfileBlanks(std::string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && IsBlank(s[b])) ++b;
  while (e > b && IsBlank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

// An empty name is valid and writes a "[]" header. A bracket or line break would end the header
// early or start a new line, so any of them fails the check.
bool IsValidSectionName(std::string_view section) {
  return section.find_first_of("[]\r\n") == std::string_view::npos;
}

// The check runs on the trimmed name. An empty name, or one that starts with ';', would read back
// as a blank or comment line. An '=' would split the name, and a bracket would make the line parse
// as a header.
bool IsValidKeyName(std::string_view key) {
  key = TrimProfileBlanks(key);
  return !key.empty() && key.front() != ';' && key.find_first_of("=[]\r\n") == std::string_view::npos;
}

// Cuts the value at its first CR or LF, so "first\r\n[evil]\r\nx=1" is stored as "first". The
// std::min turns npos into the whole length.
std::string_view ProfileValueLine(std::string_view value) {
  return value.substr(0, std::min(value.find_first_of("\r\n"), value.size()));
}

void ProfileText::Assign(std::string text) {
  m_text = std::move(text);
  Parse();
}

// Rebuilds every index from m_text. Each edit calls it, so offsets kept in m_lines and any views
// from Find are valid only until the next change to m_text.
void ProfileText::Parse() {
  m_lines.clear();
  m_sections.clear();
  m_section_index.clear();

  const std::string& t = m_text;
  const std::size_t n = t.size();
  std::size_t pos = 0;
  // Skips a UTF-8 byte order mark so it does not become part of the first line.
  if (n >= 3 && t.compare(0, 3, "\xEF\xBB\xBF") == 0) pos = 3;
  // Lines before the first header keep section -1 and belong to no section, so no lookup ever
  // reaches them.
  int section = -1;
  while (pos < n) {
    std::size_t e = pos;
    while (e < n && t[e] != '\n' && t[e] != '\r') ++e;
    std::size_t next = e;
    // A CRLF pair counts as one break, and a lone CR or LF as one each. On a last line with no
    // break, next equals end.
    if (e < n) next = (t[e] == '\r' && e + 1 < n && t[e + 1] == '\n') ? e + 2 : e + 1;

    Line line{pos, e, next, 0, 0, 0, 0, section, Kind::kOther};
    std::size_t b = pos;
    while (b < e && IsBlank(t[b])) ++b;
    if (b == e) {
      line.kind = Kind::kBlank;
    } else if (t[b] == '[') {
      // A header with no ']' takes its name up to the end of the line. Anything after ']' is
      // ignored.
      std::size_t close = b + 1;
      while (close < e && t[close] != ']') ++close;
      std::string_view name = TrimProfileBlanks(Slice(b + 1, close));
      line.kind = Kind::kSection;
      line.name_begin = static_cast<std::size_t>(name.data() - t.data());
      line.name_end = line.name_begin + name.size();
      section = static_cast<int>(m_sections.size());
      line.section = section;
      // Section starts with the header line only; the end_line update below stretches it over each
      // following line until the next header.
      m_sections.push_back(Section{m_lines.size(), m_lines.size() + 1});
      // Headers that differ only in case or repeat append to one list in file order, and lookups
      // walk all of them.
      m_section_index[SectionIndexKey(name)].push_back(section);
    } else if (t[b] == ';') {
      line.kind = Kind::kComment;
    } else {
      std::size_t eq = b;
      while (eq < e && t[eq] != '=') ++eq;
      // A nonblank line with no '=' stays kOther; SectionLines still reports it, as with "xy".
      if (eq < e) {
        std::string_view name = TrimProfileBlanks(Slice(b, eq));
        std::string_view value = TrimProfileBlanks(Slice(eq + 1, e));
        line.kind = Kind::kKey;
        line.name_begin = static_cast<std::size_t>(name.data() - t.data());
        line.name_end = line.name_begin + name.size();
        line.value_begin = static_cast<std::size_t>(value.data() - t.data());
        line.value_end = line.value_begin + value.size();
      }
    }
    if (section >= 0) m_sections[section].end_line = m_lines.size() + 1;
    m_lines.push_back(line);
    pos = next;
  }
}

// The section name is trimmed and lowercased first, so " A " finds "[a]".
const std::vector<int>* ProfileText::Occurrences(std::string_view section) const {
  auto it = m_section_index.find(SectionIndexKey(TrimProfileBlanks(section)));
  return it == m_section_index.end() ? nullptr : &it->second;
}

// Returns the index of the first key line that matches without regard to case, searching
// occurrences in file order. It returns -1 for a blank key or a missing section.
long ProfileText::FindLine(std::string_view section, std::string_view key) const {
  key = TrimProfileBlanks(key);
  if (key.empty()) return -1;
  const std::vector<int>* occ = Occurrences(section);
  if (!occ) return -1;
  // Sections are short; a scan beats keeping an index of every key, which
  // would have to be rebuilt after every edit.
  for (int s : *occ) {
    const Section& sec = m_sections[static_cast<std::size_t>(s)];
    for (std::size_t i = sec.first_line + 1; i < sec.end_line; ++i) {
      const Line& l = m_lines[i];
      if (l.kind == Kind::kKey && l.name_end - l.name_begin == key.size() &&
          EqualNoCase(Slice(l.name_begin, l.name_end), key))
        return static_cast<long>(i);
    }
  }
  return -1;
}

// The value is trimmed by Parse, and then one pair of matching quotes is dropped here. It points
// into m_text.
bool ProfileText::Find(std::string_view section, std::string_view key,
                       std::string_view* value) const {
  long i = FindLine(section, key);
  if (i < 0) return false;
  const Line& l = m_lines[static_cast<std::size_t>(i)];
  *value = DropMatchingQuotes(Slice(l.value_begin, l.value_end));
  return true;
}

bool ProfileText::HasSection(std::string_view section) const {
  return Occurrences(section) != nullptr;
}

// Key lines are rebuilt as name=value from the trimmed parts, so "k = v" comes out "k=v". Blank
// and comment lines are skipped. An existing section with no entries returns true with the vector
// empty.
bool ProfileText::SectionLines(std::string_view section, std::vector<std::string>* lines) const {
  lines->clear();
  const std::vector<int>* occ = Occurrences(section);
  if (!occ) return false;
  for (int s : *occ) {
    const Section& sec = m_sections[static_cast<std::size_t>(s)];
    for (std::size_t i = sec.first_line + 1; i < sec.end_line; ++i) {
      const Line& l = m_lines[i];
      if (l.kind == Kind::kKey) {
        std::string line(Slice(l.name_begin, l.name_end));
        line.push_back('=');
        line.append(Slice(l.value_begin, l.value_end));
        lines->push_back(std::move(line));
      } else if (l.kind == Kind::kOther) {
        lines->emplace_back(TrimProfileBlanks(Slice(l.begin, l.end)));
      }
    }
  }
  return true;
}

void ProfileText::Splice(std::size_t begin, std::size_t end, std::string_view replacement) {
  m_text.replace(begin, end - begin, replacement.data(), replacement.size());
}

// Returns false and leaves the text unchanged when the stored value equals the trimmed new value.
// Otherwise it rewrites, inserts or appends, then reparses.
bool ProfileText::Set(std::string_view section, std::string_view key, std::string_view value) {
  section = TrimProfileBlanks(section);
  key = TrimProfileBlanks(key);
  long found = FindLine(section, key);
  if (found >= 0) {
    const Line l = m_lines[static_cast<std::size_t>(found)];
    if (Slice(l.value_begin, l.value_end) == TrimProfileBlanks(value)) return false;
    std::string line(Slice(l.name_begin, l.name_end));  // keeps the stored spelling
    line.push_back('=');
    line.append(value);
    // Replaces begin..end only, so the line keeps its own line break, whether LF or CRLF.
    Splice(l.begin, l.end, line);
  } else if (const std::vector<int>* occ = Occurrences(section)) {
    // A new key goes into the first occurrence, after its last nonblank line, so trailing blank
    // lines stay between it and the next header.
    const Section& sec = m_sections[static_cast<std::size_t>(occ->front())];
    std::size_t last = sec.first_line;
    for (std::size_t i = sec.first_line + 1; i < sec.end_line; ++i)
      if (m_lines[i].kind != Kind::kBlank) last = i;
    const Line& after = m_lines[last];
    std::string insert;
    // Where the section's last line has no break, as with "last=1" at the end of the file, the
    // insert gets a leading CRLF. That yields "last=1\r\nnext=2\r\n".
    if (after.next == after.end) insert = kLineBreak;  // the last line had no line break
    insert.append(key);
    insert.push_back('=');
    insert.append(value);
    insert.append(kLineBreak);
    Splice(after.next, after.next, insert);
  } else {
    // A missing section is appended at the end of the text. A CRLF goes first unless the text is
    // empty, holds only a byte order mark, or already ends in CR or LF.
    std::string add;
    const std::size_t n = m_text.size();
    bool only_bom = n == 3 && m_text.compare(0, 3, "\xEF\xBB\xBF") == 0;
    if (n > 0 && !only_bom && m_text[n - 1] != '\n' && m_text[n - 1] != '\r') add = kLineBreak;
    add.push_back('[');
    add.append(section);
    add.append("]\r\n");
    add.append(key);
    add.push_back('=');
    add.append(value);
    add.append(kLineBreak);
    m_text.append(add);
  }
  Parse();
  return true;
}

// Removes every matching key line, with its break, across all occurrences of the section. Splicing
// from the last match backwards keeps the offsets of earlier matches valid.
bool ProfileText::DeleteKey(std::string_view section, std::string_view key) {
  const std::vector<int>* occ = Occurrences(section);
  if (!occ) return false;
  key = TrimProfileBlanks(key);
  if (key.empty()) return false;
  std::vector<std::size_t> doomed;
  for (int s : *occ) {
    const Section& sec = m_sections[static_cast<std::size_t>(s)];
    for (std::size_t i = sec.first_line + 1; i < sec.end_line; ++i) {
      const Line& l = m_lines[i];
      if (l.kind == Kind::kKey && EqualNoCase(Slice(l.name_begin, l.name_end), key))
        doomed.push_back(i);
    }
  }
  if (doomed.empty()) return false;
  for (auto it = doomed.rbegin(); it != doomed.rend(); ++it)
    Splice(m_lines[*it].begin, m_lines[*it].next, {});
  Parse();
  return true;
}

// Each occurrence is cut from its header to the break of its last line, working backwards for the
// same reason.
bool ProfileText::DeleteSection(std::string_view section) {
  const std::vector<int>* occ = Occurrences(section);
  if (!occ) return false;
  std::vector<int> doomed = *occ;
  for (auto it = doomed.rbegin(); it != doomed.rend(); ++it) {
    const Section& sec = m_sections[static_cast<std::size_t>(*it)];
    Splice(m_lines[sec.first_line].begin, m_lines[sec.end_line - 1].next, {});
  }
  Parse();
  return true;
}

// Writes two uppercase hex digits per byte, then the low 8 bits of the byte sum. For {00,01,AB,FF}
// the sum is 0x1AB, which gives "0001ABFFAB". Size 0 gives "00".
std::string EncodeProfileStruct(const void* data, std::size_t size) {
  static const char kHex[] = "0123456789ABCDEF";
  const unsigned char* p = static_cast<const unsigned char*>(data);
  std::string out;
  out.reserve(size * 2 + 2);
  unsigned sum = 0;
  for (std::size_t i = 0; i < size; ++i) {
    out.push_back(kHex[p[i] >> 4]);
    out.push_back(kHex[p[i] & 15]);
    sum += p[i];
  }
  out.push_back(kHex[(sum >> 4) & 15]);
  out.push_back(kHex[sum & 15]);
  return out;
}

namespace {
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

// The text must hold exactly 2*(size+1) hex digits of either case, and its last byte must match
// the sum. data is written only after every check passes, so a failure leaves it untouched.
bool DecodeProfileStruct(std::string_view text, void* data, std::size_t size) {
  text = TrimProfileBlanks(text);
  if (text.size() % 2 != 0 || text.size() / 2 != size + 1) return false;
  std::vector<unsigned char> bytes(size + 1);
  for (std::size_t i = 0; i <= size; ++i) {
    int hi = HexDigit(text[2 * i]), lo = HexDigit(text[2 * i + 1]);
    if (hi < 0 || lo < 0) return false;
    bytes[i] = static_cast<unsigned char>(hi << 4 | lo);
  }
  unsigned sum = 0;
  for (std::size_t i = 0; i < size; ++i) sum += bytes[i];
  if ((sum & 0xFF) != bytes[size]) return false;
  // The size guard means data is never touched when size is 0.
  if (size > 0) std::copy(bytes.begin(), bytes.begin() + static_cast<long>(size), static_cast<unsigned char*>(data));
  return true;
}

}  // namespace vx::platform
