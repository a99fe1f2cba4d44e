// CHtmlParse: the tokenizer, character reference translation, element
// blanking and the shared entity table.
//
// Speed: a result page is read as a whole and often many at once, so the text
// and tag loops scan the read buffer for the next byte that matters ('<' or
// '&' in text, '>' or '&' in a tag) and copy the runs in between in one go.
// They fall back to one character at a time only while characters given back
// by the reference translation are pending; the tokens are the same either
// way.
#include "html/html_parse.h"

#include <atomic>
#include <cinttypes>
#include <cstring>
#include <new>
#include <stdexcept>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "foundation/string_utils.h"
#include "html/character_entity_table.h"
#include "html/html_file_reader_internal.h"
#include "html/log_shim_internal.h"  // TEMPORARY, until the error log is merged

using vx::detail::errorLog;  // TEMPORARY, see log_shim_internal.h

using vx::detail::HtmlFileReader;

namespace {

constexpr ULONG kEof = 0xFFFFFFFFu;

// The one process-wide table that parsers take when they are constructed.
std::atomic<CnCharacterEntityTable*> g_sharedEntities{nullptr};

// VX_isspace for every byte value, looked up once: tag names are split with it.
struct BlankTable {
  bool blank[256];
  BlankTable() {
    for (int i = 0; i < 256; ++i) blank[i] = VX_isspace(i) != 0;
  }
};
const BlankTable& Blanks() {
  static const BlankTable table;
  return table;
}

// The first byte in [p, end) equal to `a` or `b`, or `end`.
inline const char* FindEither(const char* p, const char* end, char a, char b) {
#if defined(__SSE2__)
  const __m128i va = _mm_set1_epi8(a);
  const __m128i vb = _mm_set1_epi8(b);
  while (end - p >= 32) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
    const unsigned mx = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(x, va), _mm_cmpeq_epi8(x, vb))));
    const unsigned my = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(y, va), _mm_cmpeq_epi8(y, vb))));
    const unsigned m = mx | (my << 16);
    if (m != 0) return p + __builtin_ctz(m);
    p += 32;
  }
#endif
  for (; p < end; ++p)
    if (*p == a || *p == b) return p;
  return end;
}

// The ASCII case folding of the C locale, as StrToLower does it.
inline char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; }

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The leading decimal number of `s` as the Windows atoi reads it: 32-bit,
// saturating at 2147483647. (The text holds no blanks or signs here.)
ULONG DecimalCode(const char* s) {
  std::uint32_t value = 0;
  for (; *s >= '0' && *s <= '9'; ++s) {
    const std::uint32_t digit = static_cast<std::uint32_t>(*s - '0');
    value = (value > (0x7FFFFFFFu - digit) / 10u) ? 0x7FFFFFFFu : value * 10u + digit;
  }
  return value;
}

// The leading hexadecimal number of `s` as strtoul reads it in base 16 with a
// 32-bit unsigned long: an optional "0x" prefix, saturating at 0xFFFFFFFF.
ULONG HexCode(const char* s) {
  if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X') && HexDigit(s[2]) >= 0) s += 2;
  std::uint32_t value = 0;
  for (int digit; (digit = HexDigit(*s)) >= 0; ++s) {
    const std::uint32_t d = static_cast<std::uint32_t>(digit);
    value = (value > (0xFFFFFFFFu - d) / 16u) ? 0xFFFFFFFFu : value * 16u + d;
  }
  return value;
}

constexpr char kStartHighlight[] = "-STARTHIGHLIGHT--";
constexpr char kEndHighlight[] = "-ENDHIGHLIGHT--";

}  // namespace

CHtmlParse::CHtmlParse()
    : m_file(new HtmlFileReader), m_entities(g_sharedEntities.load(std::memory_order_acquire)) {}

CHtmlParse::~CHtmlParse() { Reset(); }

bool CHtmlParse::Load(const char* path) {
  Reset();
  if (!m_file->Open(path)) return false;
  m_lastPosition = -1;
  m_eof = false;
  Next();
  return true;
}

void CHtmlParse::Reset() { m_file->Close(); }

vxstring CHtmlParse::GetText() const { return m_isTag ? vxstring() : m_text; }

vxstring CHtmlParse::GetTagName() const { return m_isTag ? m_tagName : vxstring(); }

ULONG CHtmlParse::GetChar() {
  if (!m_pushed.empty()) {
    const ULONG c = m_pushed.back();
    m_pushed.pop_back();
    return c;
  }
  const int byte = m_file->Get();
  return byte < 0 ? kEof : static_cast<ULONG>(byte);
}

void CHtmlParse::UngetChar(ULONG character) { m_pushed.push_back(character); }

void CHtmlParse::TakeWork(vxstring* field) {
  if (m_work.size() > field->max_size()) throw std::length_error("string too long");
  field->assign(m_work.data(), static_cast<vxstring::size_type>(m_work.size()));
}

void CHtmlParse::Next() {
  if (m_eof) return;
  HtmlFileReader& file = *m_file;
  if (!file.IsOpen()) {
    m_eof = true;
    return;
  }
  const std::int64_t position = file.Position();
  if (position <= m_lastPosition) {
    errorLog.LogError("CHtmlParse::Next Didn't Advance: %" PRId64 " => %" PRId64, m_lastPosition, position);
    m_eof = true;
    return;
  }
  m_lastPosition = position;

  m_isTag = false;
  m_tagName.clear();
  m_tagParams.clear();
  m_params.clear();
  m_tagStart = 0;
  m_tagEnd = 0;
  m_work.clear();

  // Reads the next character of a token, copying the run of bytes up to the
  // next byte equal to `a` or `b` straight into the work buffer on the way.
  auto next_char = [&](char a, char b) -> ULONG {
    for (;;) {
      if (!m_pushed.empty()) return GetChar();
      const char* p = file.cur();
      const char* end = file.end();
      if (p == end) {
        if (!file.Refill()) return kEof;
        continue;
      }
      const char* hit = FindEither(p, end, a, b);
      m_work.append(p, static_cast<std::size_t>(hit - p));
      file.Skip(static_cast<std::size_t>(hit - p));
      if (hit != end) {
        file.Skip(1);
        return static_cast<unsigned char>(*hit);
      }
    }
  };

  // Text, up to a '<' or the end of the file.
  ULONG c;
  for (;;) {
    c = next_char('<', '&');
    if (c == kEof) break;
    if (c == '<') {
      m_tagStart = file.Position();
      if (!m_work.empty()) {
        TakeWork(&m_text);
        file.Unget('<');
        return;
      }
      c = GetChar();
      if (c == kEof) {
        m_work.push_back('<');
        break;
      }
      // A tag: the character after the '<' is taken as it is, even an '&' or
      // a '>'; quotes mean nothing, so the first '>' ends the tag.
      AppendByte(c);
      for (;;) {
        c = next_char('>', '&');
        if (c == kEof) {
          TakeWork(&m_text);  // an unfinished tag reads as text
          return;
        }
        if (c == '>') {
          m_tagEnd = file.Position();
          TakeWork(&m_text);
          m_isTag = true;
          SplitTag();
          return;
        }
        if (c == '&') c = TranslateHTMLEscapes();
        AppendByte(c);
      }
    }
    if (c == '&') c = TranslateHTMLEscapes();
    AppendByte(c);
  }
  // The end of the file: a last text token, or the end of input.
  if (m_work.empty())
    m_eof = true;
  else
    TakeWork(&m_text);
}

// The name is the first run of non-blank characters (VX_isspace, so '-' too
// separates), lower-cased; the parameters are everything after the one
// separator that ended it.
void CHtmlParse::SplitTag() {
  const bool* blank = Blanks().blank;
  const char* s = m_text.data();
  const std::size_t n = m_text.size();
  std::size_t i = 0;
  while (i < n && blank[static_cast<unsigned char>(s[i])]) ++i;
  if (i == n) return;
  std::size_t j = i;
  while (j < n && !blank[static_cast<unsigned char>(s[j])]) ++j;
  m_tagName.assign(s + i, static_cast<vxstring::size_type>(j - i));
  StrToLower(m_tagName);
  if (j < n) m_tagParams.assign(s + j + 1, static_cast<vxstring::size_type>(n - j - 1));
}

ULONG CHtmlParse::GiveBack(ULONG stop, const std::string& collected) {
  m_pushed.push_back(stop);
  for (auto it = collected.rbegin(); it != collected.rend(); ++it)
    m_pushed.push_back(static_cast<unsigned char>(*it));
  return '&';
}

ULONG CHtmlParse::TranslateHTMLEscapes() {
  std::string& name = m_reference;
  name.clear();
  bool numeric = false;
  for (;;) {
    const ULONG c = GetChar();
    if (c == kEof || c == ';') break;
    if (c == 'x' || c == 'X') {
      numeric = false;
      name.push_back(static_cast<char>(c));
      continue;
    }
    if (numeric && !VX_isdigit(static_cast<int>(c))) break;  // consumed
    if (c == '#') {
      if (!name.empty()) return GiveBack(c, name);
      name.push_back('#');
      numeric = true;
      continue;
    }
    if (!VX_isalnum(static_cast<int>(c))) return GiveBack(c, name);
    name.push_back(static_cast<char>(c));
  }

  // The scan ended normally: the name is looked up lower-cased, and given
  // back lower-cased when it is no reference after all.
  for (char& ch : name) ch = LowerAscii(ch);
  if (name.size() > 1) {
    ULONG code;
    if (name[0] == '#' && name[1] == 'x')
      code = HexCode(name.c_str() + 2);
    else if (name[0] == '#')
      code = DecimalCode(name.c_str() + 1);
    else
      code = m_entities != nullptr ? m_entities->Translate(name.c_str()) : 0;
    if (code != 0) return code;
  }
  for (auto it = name.rbegin(); it != name.rend(); ++it) m_pushed.push_back(static_cast<unsigned char>(*it));
  return '&';
}

bool CHtmlParse::RemoveTagBlock() {
  if (!m_isTag || m_tagStart == 0) return false;
  const vxstring closing = "/" + m_tagName;
  const std::int64_t start = m_tagStart;
  const std::int64_t noted = m_file->Position();
  do {
    Next();
  } while (!m_eof && !(m_isTag && m_tagName == closing));
  if (m_eof || m_tagEnd == 0) {
    if (m_file->IsOpen()) m_file->Seek(noted);
    return false;
  }
  // From the opening '<' up to and including the closing '>'.
  return m_file->WriteSpaces(start - 1, m_tagEnd - (start - 1), m_tagEnd);
}

vxstring CHtmlParse::GetParam(const char* name, const char* default_value) {
  if (name == nullptr) name = "";
  if (default_value == nullptr) default_value = "";
  vxstring key(name);
  StrToLower(key);
  vxstring result(default_value);
  if (!m_isTag) return result;

  if (!m_tagParams.empty()) {
    const char* params = m_tagParams.c_str();
    if (std::strstr(params, kStartHighlight) != nullptr && std::strstr(name, kStartHighlight) != nullptr)
      return vxstring("found");
    if (std::strstr(params, kEndHighlight) != nullptr && std::strstr(name, kEndHighlight) != nullptr)
      return vxstring("found");

    // The parameters as C text (up to a NUL, if any). A value in double or
    // single quotes ends at the matching quote, any other at the next blank;
    // a name without '=' takes the rest of the text.
    const char* p = params;
    const char* const end = p + std::strlen(p);
    vxstring attribute;
    vxstring value;
    while (p < end) {
      const char* equals = std::strchr(p, '=');
      if (equals == nullptr) {
        attribute.assign(p, static_cast<vxstring::size_type>(end - p));
        p = end;
      } else {
        attribute.assign(p, static_cast<vxstring::size_type>(equals - p));
        p = equals + 1;
      }
      const char* delimiters = " ";
      if (*p == '"') {
        ++p;
        delimiters = "\"";
      } else if (*p == '\'') {
        ++p;
        delimiters = "'";
      }
      const std::size_t length = std::strcspn(p, delimiters);
      if (length == 0) {
        value.assign(p, static_cast<vxstring::size_type>(end - p));
        p = end;
      } else {
        value.assign(p, static_cast<vxstring::size_type>(length));
        p += length;
        if (p < end) ++p;  // the closing delimiter
      }
      StrToLower(attribute);
      StrRemoveWhitespace(attribute);
      if (value.empty()) value = " ";
      if (!attribute.empty()) m_params[attribute] = value;
    }
  }
  auto it = m_params.find(key);
  if (it != m_params.end()) result = it->second;
  return result;
}

void CHtmlParse::InitGlobalHackTable() {
  // A table built earlier and not released stays alive: parsers built in
  // between may still hold it.
  CnCharacterEntityTable* table = nullptr;
  try {
    table = new CnCharacterEntityTable();
  } catch (const std::bad_alloc&) {
    table = nullptr;
  }
  g_sharedEntities.store(table, std::memory_order_release);
}

void CHtmlParse::ReleaseGlobalHackTable() {
  delete g_sharedEntities.exchange(nullptr, std::memory_order_acq_rel);
}
