// A plain, character-at-a-time transcription of the HTML tokenizer's and
// GetParam's rules over bytes in memory, for differential tests and the fuzz
// target: the library's tokenizer takes shortcuts for speed and must give
// exactly these tokens and answers.
#ifndef VXBASE_TESTING_HTML_REFERENCE_H
#define VXBASE_TESTING_HTML_REFERENCE_H

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "html/character_entity_table.h"

namespace vxtest {

// One token: a run of text or a tag. For a tag, text holds the bytes between '<' and '>', without
// the brackets and with entities already translated.
struct RefToken {
  bool tag = false;
  std::string text;    // the token's text (a tag's whole content)
  std::string name;    // lower case; "" for text
  std::string params;  // "" for text
};

// Blanks used for tag names and attribute trimming: space, the controls from tab through carriage
// return, and '-'. So "<--x>" gets the name "x".
inline bool RefBlank(unsigned c) { return c == ' ' || (c >= '\t' && c <= '\r') || c == '-'; }
inline bool RefDigit(unsigned c) { return c >= '0' && c <= '9'; }
inline bool RefAlnum(unsigned c) {
  return RefDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
// Only 'A' to 'Z' change; no locale is involved.
inline char RefLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// Reads the input once. When an entity reference turns out to be plain text, its bytes are kept in
// m_pushed and read again. The input is held by reference and must outlive the tokenizer. A null
// table leaves named references untranslated.
class ReferenceTokenizer {
 public:
  static constexpr std::uint32_t kEof = 0xFFFFFFFFu;

  ReferenceTokenizer(const std::string& input, const CnCharacterEntityTable* table)
      : m_in(input), m_table(table) {}

  std::vector<RefToken> All() {
    std::vector<RefToken> tokens;
    RefToken token;
    while (NextToken(&token)) tokens.push_back(token);
    return tokens;
  }

 private:
  // Pushed bytes come first, the last one pushed first. A run pushed in reverse order therefore
  // replays in its original order.
  std::uint32_t Get() {
    if (!m_pushed.empty()) {
      std::uint32_t c = m_pushed.back();
      m_pushed.pop_back();
      return c;
    }
    return m_pos < m_in.size() ? static_cast<unsigned char>(m_in[m_pos++]) : kEof;
  }

  // A code as one byte: itself up to 255, its Windows-1252 byte, else '?'.
  static std::uint32_t Narrow(std::uint32_t code) {
    // Codes up to 255 return here, which also keeps the table's zero entries from ever matching,
    // since only nonzero codes are narrowed. A code found at index i becomes byte 0x80 + i.
    if (code <= 0xFF) return code;
    static const std::uint32_t cp1252[32] = {
        0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0, 0x017D, 0, 0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178};
    for (std::uint32_t i = 0; i < 32; ++i)
      if (cp1252[i] == code) return 0x80 + i;
    return '?';
  }

  // Called just after a '&' has been read. Returns the byte the reference stands for, or '&' with
  // the name pushed back so it is read again as text.
  std::uint32_t Translate() {
    std::string name;
    bool numeric = false;
    std::uint32_t c;
    for (;;) {
      c = Get();
      if (c == kEof || c == ';') break;
      // At 127 bytes the name and this byte are replayed, so a '&' followed by 200 letters stays
      // as text.
      if (name.size() >= 127) {  // longer than any entity name: no reference
        m_pushed.push_back(c);
        for (auto it = name.rbegin(); it != name.rend(); ++it) m_pushed.push_back(static_cast<unsigned char>(*it));
        return '&';
      }
      // After "#x" this ends decimal mode, so hex letters pass the alnum test below.
      if (c == 'x' || c == 'X') {
        numeric = false;
        name += static_cast<char>(c);
        continue;
      }
      // A decimal reference ends at its first non-digit, which is consumed like ';' unless it is
      // markup. So "&#65 b" gives "Ab", while "&#65<" gives 'A' and then a '<' that opens a tag.
      if (numeric && !RefDigit(c)) {
        if (c == '<' || c == '>' || c == '&') m_pushed.push_back(c);  // markup is read as markup
        break;
      }
      if (c == '#' && name.empty()) {
        name += '#';
        numeric = true;
        continue;
      }
      // Not a reference: the name and this byte are replayed, so "&a b" stays "&a b".
      if (c == '#' || !RefAlnum(c)) {  // not a reference: give everything back
        m_pushed.push_back(c);
        for (auto it = name.rbegin(); it != name.rend(); ++it) m_pushed.push_back(static_cast<unsigned char>(*it));
        return '&';
      }
      name += static_cast<char>(c);
    }
    for (char& ch : name) ch = RefLower(ch);
    if (name.size() > 1) {
      std::uint32_t code = 0;
      if (name[0] == '#' && name[1] == 'x') {
        // strtoul, base 16, 32-bit, saturating.
        const char* s = name.c_str() + 2;
        // The s[2] test excludes the terminator, which strchr also finds. So "#x0x41" reads 0x41,
        // but "#x0x" reads 0.
        if (s[0] == '0' && s[1] == 'x' && std::strchr("0123456789abcdef", s[2]) && s[2]) s += 2;
        std::uint64_t v = 0;
        for (; *s && std::strchr("0123456789abcdef", *s); ++s) {
          v = v * 16 + static_cast<std::uint64_t>(*s <= '9' ? *s - '0' : *s - 'a' + 10);
          if (v > 0xFFFFFFFFu) v = 0xFFFFFFFFu;
        }
        code = static_cast<std::uint32_t>(v);
      } else if (name[0] == '#') {
        // atoi, 32-bit, saturating.
        std::uint64_t v = 0;
        // Stops at the first non-digit, so "#12x5" reads 12.
        for (const char* s = name.c_str() + 1; RefDigit(static_cast<unsigned char>(*s)); ++s) {
          v = v * 10 + static_cast<std::uint64_t>(*s - '0');
          if (v > 0x7FFFFFFFu) v = 0x7FFFFFFFu;
        }
        code = static_cast<std::uint32_t>(v);
      } else if (m_table != nullptr) {
        code = m_table->Translate(name.c_str());
      }
      // A zero code, as from "#0" or "#x", falls through to the replay.
      if (code != 0) return Narrow(code);
    }
    // Only the name is replayed, not the ';' that ended it, so "&a;" comes out as "&a".
    for (auto it = name.rbegin(); it != name.rend(); ++it) m_pushed.push_back(static_cast<unsigned char>(*it));
    return '&';
  }

  // Returns text up to the next '<'. When a '<' starts the token, it returns a tag through the
  // next '>' instead. Once nothing is left it returns false, then and on every later call.
  bool NextToken(RefToken* token) {
    if (m_done) return false;
    std::string buffer;
    *token = RefToken();
    for (;;) {
      std::uint32_t c = Get();
      if (c == kEof) break;
      if (c == '<') {
        if (!buffer.empty()) {
          --m_pos;  // the '<' was the last byte read from the input
          token->text = buffer;
          return true;
        }
        // The byte after '<' is taken as is: it is never translated and never closes the tag. So
        // "<>x>" is one tag with text ">x".
        c = Get();
        if (c == kEof) {
          buffer += '<';
          break;
        }
        buffer += static_cast<char>(c);
        for (;;) {
          c = Get();
          // A tag cut off by the end of input comes back as text without its '<': "<b" gives "b".
          if (c == kEof) {
            token->text = buffer;
            return true;
          }
          if (c == '>') {
            token->tag = true;
            token->text = buffer;
            std::size_t i = 0;
            while (i < buffer.size() && RefBlank(static_cast<unsigned char>(buffer[i]))) ++i;
            if (i < buffer.size()) {
              std::size_t j = i;
              while (j < buffer.size() && !RefBlank(static_cast<unsigned char>(buffer[j]))) ++j;
              token->name = buffer.substr(i, j - i);
              for (char& ch : token->name) {
                if (ch == '\0') break;
                ch = RefLower(ch);
              }
              if (j < buffer.size()) token->params = buffer.substr(j + 1);
            }
            return true;
          }
          // Entities inside tags are translated too, so attribute values arrive already decoded.
          if (c == '&') c = Translate();
          buffer += static_cast<char>(c);
        }
      }
      if (c == '&') c = Translate();
      buffer += static_cast<char>(c);
    }
    if (buffer.empty()) {
      m_done = true;
      return false;
    }
    token->text = buffer;
    return true;
  }

  const std::string& m_in;
  const CnCharacterEntityTable* m_table;
  std::size_t m_pos = 0;
  std::vector<std::uint32_t> m_pushed;
  bool m_done = false;
};

// GetParam's rules as written: every attribute parsed into a map, then the
// name looked up.
inline std::string ReferenceGetParam(const RefToken& token, const std::string& name,
                                     const std::string& default_value) {
  if (!token.tag) return default_value;
  std::string key = name;
  for (char& ch : key) ch = RefLower(ch);
  std::map<std::string, std::string> map;
  if (!token.params.empty()) {
    const std::string params = token.params.c_str();  // up to a NUL
    // A highlight marker present in both the params and the name answers "found" before any
    // parsing. The name is checked as given, not lowered.
    if (params.find("-STARTHIGHLIGHT--") != std::string::npos && name.find("-STARTHIGHLIGHT--") != std::string::npos)
      return "found";
    if (params.find("-ENDHIGHLIGHT--") != std::string::npos && name.find("-ENDHIGHLIGHT--") != std::string::npos)
      return "found";
    std::size_t p = 0;
    const std::size_t end = params.size();
    while (p < end) {
      std::string attribute;
      // Each round takes a name up to '=' and then a value. The value is quoted when it opens with
      // a quote, and otherwise ends at a space. `href=x title="a b"` maps href to "x" and title to
      // "a b".
      const std::size_t equals = params.find('=', p);
      if (equals == std::string::npos) {
        attribute = params.substr(p);
        p = end;
      } else {
        attribute = params.substr(p, equals - p);
        p = equals + 1;
      }
      char delimiter = ' ';
      if (p < end && (params[p] == '"' || params[p] == '\'')) delimiter = params[p++];
      std::size_t length = params.find(delimiter, p);
      length = (length == std::string::npos ? end : length) - p;
      std::string value;
      // An empty run takes all the rest as the value and ends parsing, so `a="" b=1` maps a to `"
      // b=1`.
      if (length == 0) {
        value = params.substr(p);
        p = end;
      } else {
        value = params.substr(p, length);
        p += length;
        if (p < end) ++p;
      }
      for (char& ch : attribute) ch = RefLower(ch);
      std::size_t first = 0;
      while (first < attribute.size() && RefBlank(static_cast<unsigned char>(attribute[first]))) ++first;
      std::size_t last = attribute.size();
      while (last > first && RefBlank(static_cast<unsigned char>(attribute[last - 1]))) --last;
      attribute = attribute.substr(first, last - first);
      // A bare `checked` thus maps to one space rather than being missing.
      if (value.empty()) value = " ";
      // A repeated name keeps its last value.
      if (!attribute.empty()) map[attribute] = value;
    }
  }
  auto it = map.find(key);
  return it == map.end() ? default_value : it->second;
}

}  // namespace vxtest

#endif
