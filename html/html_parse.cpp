// CHtmlParse: the tokenizer, character reference translation, element
// blanking and the shared entity table.
//
// Speed: result pages are read whole, often many at once. The file is read
// in large chunks into a buffer of our own, and the position is counted, not
// asked for. A token that lies whole in the buffer and holds no '&' is found
// with a 16-byte-wide search for the byte that ends it and is used where it
// stands, without a copy; only tokens with character references, tokens cut
// by the end of the buffer and characters given back by the reference
// translation take the general path, which reads a character at a time
// (copying the runs between the bytes that matter in one go). The tokens are
// the same either way; the tests compare both with a plain transcription of
// the rules.
#include "html/html_parse.h"

#include <atomic>
#include <cinttypes>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "diagnostics/log.h"
#include "foundation/string_utils.h"
#include "html/character_entity_table.h"
#include "html/html_parse_internal.h"

using vx::detail::HtmlFileReader;
using vx::detail::HtmlParseState;
using vx::detail::TokenBuffer;

namespace {

constexpr ULONG kEof = 0xFFFFFFFFu;
// What next_char answers when the token has reached the size limit.
constexpr ULONG kCut = 0xFFFFFFFEu;

// A reference whose name grows past the longest name an entity table can
// hold (its reading limit) is no reference: the scan stops there, and what
// it collected is given back.
constexpr std::size_t kMaxReferenceLength = 127;

// The characters of Windows-1252 (the ANSI code page the pages are read in)
// between 0x80 and 0x9F, by Unicode code point.
constexpr struct {
  std::uint16_t code;
  unsigned char byte;
} kWindows1252[] = {
    {0x0152, 0x8C}, {0x0153, 0x9C}, {0x0160, 0x8A}, {0x0161, 0x9A}, {0x0178, 0x9F}, {0x017D, 0x8E},
    {0x017E, 0x9E}, {0x0192, 0x83}, {0x02C6, 0x88}, {0x02DC, 0x98}, {0x2013, 0x96}, {0x2014, 0x97},
    {0x2018, 0x91}, {0x2019, 0x92}, {0x201A, 0x82}, {0x201C, 0x93}, {0x201D, 0x94}, {0x201E, 0x84},
    {0x2020, 0x86}, {0x2021, 0x87}, {0x2022, 0x95}, {0x2026, 0x85}, {0x2030, 0x89}, {0x2039, 0x8B},
    {0x203A, 0x9B}, {0x20AC, 0x80}, {0x2122, 0x99},
};

// The byte that stands for character `code` in a narrow text: the code
// itself up to 255, the Windows-1252 byte of a typographic character, '?'
// for any other (as the wide-to-narrow conversion gives it).
ULONG NarrowCode(ULONG code) {
  if (code <= 0xFF) return code;
  for (const auto& entry : kWindows1252)
    if (entry.code == code) return entry.byte;
  return '?';
}

// The one process-wide table that parsers take when they are constructed.
std::atomic<CnCharacterEntityTable*> g_sharedEntities{nullptr};

// Character classes for every byte value, computed once: VX_isspace splits
// tag names and trims attribute names; a tag name is folded as StrToLower
// folds (ASCII, up to a NUL).
struct CharTables {
  bool blank[256];
  bool nameStop[256];  // blank, or the NUL that ends folding
  bool digit[256];     // VX_isdigit
  bool alnum[256];     // VX_isalnum
  char lower[256];
  // The blanks are exactly '\t'..'\r', ' ' and '-', as the 16-byte name
  // search in SplitTag assumes.
  bool simdBlanks = true;
  CharTables() {
    for (int i = 0; i < 256; ++i) {
      blank[i] = VX_isspace(i) != 0;
      digit[i] = VX_isdigit(i) != 0;
      alnum[i] = VX_isalnum(i) != 0;
      nameStop[i] = blank[i] || i == 0;
      lower[i] = static_cast<char>(i >= 'A' && i <= 'Z' ? i + ('a' - 'A') : i);
      if (blank[i] != ((i >= '\t' && i <= '\r') || i == ' ' || i == '-')) simdBlanks = false;
    }
  }
};
const CharTables g_tables;
inline const CharTables& Tables() { return g_tables; }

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

// The case folding of StrToLower: ASCII only (the C locale's).
inline char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; }

vxstring MakeString(const char* data, std::size_t size) {
  if (size >= vxstring::npos) throw std::length_error("string too long");  // past max_size()
  return vxstring(data, static_cast<vxstring::size_type>(size));
}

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

// The name is the first run of non-blank characters (VX_isspace, so '-' too
// separates), lower-cased as StrToLower does (up to a NUL); the parameters are
// everything after the one separator that ended it. `readable` is how many
// bytes from the start of the text may be read (0 when unknown); with 16 of
// them a short name is found and folded 16 bytes at a time.
inline void SplitTag(HtmlParseState& st, std::size_t readable) {
  const CharTables& tables = Tables();
  const char* q = st.textData;
  const std::size_t size = st.textSize;
  TokenBuffer& name = st.tagName;
#if defined(__SSE2__)
  if (readable >= 16 && tables.simdBlanks && size != 0 && !tables.blank[static_cast<unsigned char>(*q)]) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
    const __m128i control = _mm_sub_epi8(x, _mm_set1_epi8(9));  // '\t'..'\r' become 0..4
    const __m128i stop = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8(' ')), _mm_cmpeq_epi8(x, _mm_set1_epi8('-'))),
        _mm_or_si128(_mm_cmpeq_epi8(_mm_min_epu8(control, _mm_set1_epi8(4)), control),
                     _mm_cmpeq_epi8(x, _mm_setzero_si128())));
    std::uint32_t mask = static_cast<std::uint32_t>(_mm_movemask_epi8(stop)) | (1u << 16);
    if (size < 16) mask |= 1u << size;
    const std::size_t length = static_cast<std::size_t>(__builtin_ctz(mask));
    // A name of 16 bytes or more, or one that holds a NUL, goes the long way.
    if (length < 16 && (length == size || q[length] != '\0')) {
      const __m128i upper = _mm_and_si128(_mm_cmpgt_epi8(x, _mm_set1_epi8('A' - 1)),
                                          _mm_cmplt_epi8(x, _mm_set1_epi8('Z' + 1)));
      const __m128i folded = _mm_add_epi8(x, _mm_and_si128(upper, _mm_set1_epi8('a' - 'A')));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(name.Reserve(16)), folded);
      name.Grew(length);
      if (length < size) st.paramsOffset = length + 1;
      return;
    }
  }
#endif
  const char* const end = q + size;
  while (q < end && tables.blank[static_cast<unsigned char>(*q)]) ++q;
  if (q == end) return;
  char* const out = name.Reserve(static_cast<std::size_t>(end - q));
  char* o = out;
  for (; q < end; ++q) {
    const unsigned char c = static_cast<unsigned char>(*q);
    if (tables.nameStop[c]) break;
    *o++ = tables.lower[c];
  }
  // Past a NUL nothing is folded.
  for (; q < end && !tables.blank[static_cast<unsigned char>(*q)]; ++q) *o++ = *q;
  name.Grew(static_cast<std::size_t>(o - out));
  if (q < end) st.paramsOffset = static_cast<std::size_t>(q - st.textData) + 1;
}

// GetChar, for the tokenizer's own loops.
inline ULONG ReadChar(std::vector<ULONG>& pushed, HtmlParseState& st) {
  if (!pushed.empty()) {
    const ULONG c = pushed.back();
    pushed.pop_back();
    return c;
  }
  const int byte = st.Get();
  return byte < 0 ? kEof : static_cast<ULONG>(byte);
}

constexpr char kStartHighlight[] = "-STARTHIGHLIGHT--";
constexpr char kEndHighlight[] = "-ENDHIGHLIGHT--";  // the shorter marker

// The calling thread's parked parser state. `t_stateCacheGone` is plain
// data, so it stays readable while the thread's other objects are destroyed:
// a parser destroyed after the cache frees its state itself.
constexpr std::size_t kMaxParkedBytes = 2 * 1024 * 1024;
thread_local bool t_stateCacheGone = false;
struct StateCache {
  std::unique_ptr<HtmlParseState> state;
  ~StateCache() { t_stateCacheGone = true; }
};
thread_local StateCache t_stateCache;

thread_local std::size_t t_maxTokenSize = vx::detail::kMaxTokenSize;

}  // namespace

namespace vx::detail {

void SetMaxTokenSizeForTesting(std::size_t size) { t_maxTokenSize = size != 0 ? size : kMaxTokenSize; }

std::unique_ptr<HtmlParseState> TakeParseState() {
  if (!t_stateCacheGone && t_stateCache.state) return std::move(t_stateCache.state);
  return std::make_unique<HtmlParseState>();
}

void ParkParseState(std::unique_ptr<HtmlParseState> state) {
  if (t_stateCacheGone || !state || state->Footprint() > kMaxParkedBytes) return;
  state->file.Close();
  state->SetText("", 0, false);
  state->text.clear();
  state->work.clear();
  state->tagName.clear();
  state->reference.clear();
  state->paramsOffset = 0;
  t_stateCache.state = std::move(state);
}

}  // namespace vx::detail

CHtmlParse::CHtmlParse()
    : m_state(vx::detail::TakeParseState()), m_entities(g_sharedEntities.load(std::memory_order_acquire)) {}

CHtmlParse::~CHtmlParse() {
  Reset();
  vx::detail::ParkParseState(std::move(m_state));
}

bool CHtmlParse::Load(const char* path) {
  Reset();
  if (!m_state->file.Open(path)) return false;
  m_pushed.clear();  // what the previous page gave back is not this page's
  m_lastPosition = -1;
  m_state->givenBackAtCut = 0;
  m_eof = false;
  Next();
  return true;
}

void CHtmlParse::Reset() { m_state->file.Close(); }

vxstring CHtmlParse::GetText() const {
  return m_isTag ? vxstring() : MakeString(m_state->textData, m_state->textSize);
}

vxstring CHtmlParse::GetTagName() const {
  return m_isTag ? MakeString(m_state->tagName.data(), m_state->tagName.size()) : vxstring();
}

ULONG CHtmlParse::GetChar() { return ReadChar(m_pushed, *m_state); }

void CHtmlParse::UngetChar(ULONG character) { m_pushed.push_back(character); }

void CHtmlParse::Next() {
  if (m_eof) return;
  HtmlParseState& st = *m_state;
  HtmlFileReader& file = st.file;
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
  // After a cut, the characters given back are the start of this token.
  m_lastPosition = position - static_cast<std::int64_t>(st.givenBackAtCut);
  st.givenBackAtCut = 0;

  m_isTag = false;
  st.tagName.clear();
  st.paramsOffset = st.textSize;  // no parameters
  m_tagStart = 0;
  m_tagEnd = 0;

  // The common case: the whole token lies in the read buffer and holds no
  // '&', so it is taken where it stands.
  if (m_pushed.empty()) {
    const char* p = file.cur();
    const char* end = file.end();
    if (p != end && *p != '<') {
      const char* hit = FindEither(p, end, '<', '&');
      if (hit != end && *hit == '<' && static_cast<std::size_t>(hit - p) <= t_maxTokenSize) {
        st.SetText(p, static_cast<std::size_t>(hit - p), true);
        m_tagStart = file.PositionOf(hit) + 1;
        file.SkipTo(hit);  // the '<' stays for the next token
        return;
      }
    } else if (end - p >= 2) {
      // p[1] is taken as it is, whatever it is.
      const char* hit = FindEither(p + 2, end, '>', '&');
      if (hit != end && *hit == '>' && static_cast<std::size_t>(hit - p - 1) <= t_maxTokenSize) {
        m_tagStart = file.PositionOf(p) + 1;
        m_tagEnd = file.PositionOf(hit) + 1;
        st.SetText(p + 1, static_cast<std::size_t>(hit - p - 1), true);
        file.SkipTo(hit + 1);
        m_isTag = true;
        SplitTag(st, static_cast<std::size_t>(end - (p + 1)));
        return;
      }
    }
  }
  NextInWork();
}

// The general case, one character at a time through GetChar (characters given
// back come first), with the runs between the bytes that matter copied in one
// go; the token is built in the work buffer.
void CHtmlParse::NextInWork() {
  HtmlParseState& st = *m_state;
  HtmlFileReader& file = st.file;
  TokenBuffer& work = st.work;
  work.clear();

  // Reads the next character of a token, copying the run of bytes up to the
  // next byte equal to `a` or `b` straight into the work buffer on the way.
  const std::size_t limit = t_maxTokenSize;
  auto next_char = [&](char a, char b) -> ULONG {
    for (;;) {
      if (work.size() >= limit) return kCut;
      if (!m_pushed.empty()) return ReadChar(m_pushed, st);
      const char* p = file.cur();
      const char* end = file.end();
      if (p == end) {
        if (!st.Refill()) return kEof;
        continue;
      }
      const char* hit = FindEither(p, end, a, b);
      const std::size_t room = limit - work.size();
      if (static_cast<std::size_t>(hit - p) > room) {
        work.append(p, room);
        file.SkipTo(p + room);
        return kCut;
      }
      work.append(p, static_cast<std::size_t>(hit - p));
      if (hit == end) {
        file.SkipTo(end);
        continue;
      }
      file.SkipTo(hit + 1);
      return static_cast<unsigned char>(*hit);
    }
  };

  // A token at the size limit ends there; what follows is the next token.
  auto cut = [&] {
    errorLog.LogError("CHtmlParse::Next cut a token of more than %zu bytes at offset %" PRId64, limit,
                      file.Position());
    st.TakeWork();
    st.givenBackAtCut = m_pushed.size();
  };

  // Text, up to a '<' or the end of the file.
  ULONG c;
  for (;;) {
    c = next_char('<', '&');
    if (c == kCut) return cut();
    if (c == kEof) break;
    if (c == '<') {
      m_tagStart = file.Position();
      if (!work.empty()) {
        st.TakeWork();
        file.Unget('<');
        return;
      }
      c = ReadChar(m_pushed, st);
      if (c == kEof) {
        work.push_back('<');
        break;
      }
      // A tag: the character after the '<' is taken as it is, even an '&' or
      // a '>'; quotes mean nothing, so the first '>' ends the tag.
      work.push_back(static_cast<char>(c));
      for (;;) {
        c = next_char('>', '&');
        if (c == kCut) return cut();  // read as text, as an unfinished tag is
        if (c == kEof) {
          st.TakeWork();  // an unfinished tag reads as text
          return;
        }
        if (c == '>') {
          m_tagEnd = file.Position();
          st.TakeWork();
          m_isTag = true;
          SplitTag(st, 0);
          return;
        }
        if (c == '&') c = TranslateHTMLEscapes();
        work.push_back(static_cast<char>(c));
      }
    }
    if (c == '&') c = TranslateHTMLEscapes();
    work.push_back(static_cast<char>(c));
  }
  // The end of the file: a last text token, or the end of input.
  if (work.empty())
    m_eof = true;
  else
    st.TakeWork();
}

ULONG CHtmlParse::GiveBack(ULONG stop) {
  const TokenBuffer& collected = m_state->reference;
  m_pushed.push_back(stop);
  for (std::size_t i = collected.size(); i-- > 0;) m_pushed.push_back(static_cast<unsigned char>(collected.data()[i]));
  return '&';
}

ULONG CHtmlParse::TranslateHTMLEscapes() {
  HtmlParseState& st = *m_state;
  TokenBuffer& name = st.reference;
  name.clear();
  bool numeric = false;
  ULONG markup = kEof;  // a '<', '>' or '&' that ended a numeric reference
  for (;;) {
    const ULONG c = ReadChar(m_pushed, st);
    if (c == kEof || c == ';') break;
    if (name.size() >= kMaxReferenceLength) return GiveBack(c);
    if (c == 'x' || c == 'X') {
      numeric = false;
      name.push_back(static_cast<char>(c));
      continue;
    }
    const CharTables& tables = Tables();
    if (numeric && (c > 0xFF || !tables.digit[c])) {
      // The reference ends here; the character is consumed, unless it is
      // markup: a reference without its ';' never swallows a tag.
      if (c == '<' || c == '>' || c == '&') markup = c;
      break;
    }
    if (c == '#') {
      if (!name.empty()) return GiveBack(c);
      name.push_back('#');
      numeric = true;
      continue;
    }
    if (c > 0xFF || !tables.alnum[c]) return GiveBack(c);
    name.push_back(static_cast<char>(c));
  }
  if (markup != kEof) m_pushed.push_back(markup);

  // The scan ended normally: the name is looked up lower-cased, and given
  // back lower-cased when it is no reference after all.
  name.Terminate();
  char* text = const_cast<char*>(name.data());
  const std::size_t size = name.size();
  for (std::size_t i = 0; i < size; ++i) text[i] = LowerAscii(text[i]);
  if (size > 1) {
    ULONG code;
    if (text[0] == '#' && text[1] == 'x')
      code = HexCode(text + 2);
    else if (text[0] == '#')
      code = DecimalCode(text + 1);
    else
      code = m_entities != nullptr ? m_entities->Translate(text) : 0;
    if (code != 0) return NarrowCode(code);
  }
  for (std::size_t i = size; i-- > 0;) m_pushed.push_back(static_cast<unsigned char>(text[i]));
  return '&';
}

bool CHtmlParse::RemoveTagBlock() {
  if (!m_isTag || m_tagStart == 0) return false;
  HtmlParseState& st = *m_state;
  const std::string closing = "/" + std::string(st.tagName.data(), st.tagName.size());
  const std::int64_t start = m_tagStart;
  const std::int64_t noted = st.file.Position();
  auto at_closing = [&] {
    return m_isTag && st.tagName.size() == closing.size() &&
           std::memcmp(st.tagName.data(), closing.data(), closing.size()) == 0;
  };
  do {
    Next();
  } while (!m_eof && !at_closing());
  if (m_eof || m_tagEnd == 0) {
    if (st.file.IsOpen()) st.file.Seek(noted);
    return false;
  }
  // From the opening '<' up to and including the closing '>'.
  return st.file.WriteSpaces(start - 1, m_tagEnd - (start - 1), m_tagEnd);
}

// The attributes are read from the parameters on every call, and the value of
// the last attribute with the asked name is the answer: the same answer as
// filling a map from name to value with every attribute and looking the name
// up, without building the map. Names are compared lower-cased (StrToLower)
// and the attribute's name trimmed of VX_isspace characters
// (StrRemoveWhitespace). The parameters are read as C text, up to a NUL.
vxstring CHtmlParse::GetParam(const char* name, const char* default_value) {
  if (name == nullptr) name = "";
  if (default_value == nullptr) default_value = "";
  const HtmlParseState& st = *m_state;
  if (!m_isTag || st.paramsOffset >= st.textSize) return vxstring(default_value);

  const char* const params = st.textData + st.paramsOffset;
  const char* end = static_cast<const char*>(std::memchr(params, '\0', st.textSize - st.paramsOffset));
  if (end == nullptr) end = st.textData + st.textSize;
  const std::string_view text(params, static_cast<std::size_t>(end - params));
  const std::size_t key_length = std::strlen(name);
  if (key_length >= sizeof kEndHighlight - 1) {  // else neither marker fits in the name
    if (std::strstr(name, kStartHighlight) != nullptr && text.find(kStartHighlight) != std::string_view::npos)
      return vxstring("found");
    if (std::strstr(name, kEndHighlight) != nullptr && text.find(kEndHighlight) != std::string_view::npos)
      return vxstring("found");
  }

  const bool* blank = Tables().blank;
  const char* found = nullptr;
  std::size_t found_length = 0;
  const char* p = params;
  while (p < end) {
    // The attribute name: up to the next '=', or the whole rest.
    const char* name_begin = p;
    const char* name_end;
    const char* equals = static_cast<const char*>(std::memchr(p, '=', static_cast<std::size_t>(end - p)));
    if (equals == nullptr) {
      name_end = p = end;
    } else {
      name_end = equals;
      p = equals + 1;
    }
    // The value: in double or single quotes up to the matching quote, else up
    // to the next blank; when that is nothing, the whole rest.
    char delimiter = ' ';
    if (p < end && (*p == '"' || *p == '\'')) delimiter = *p++;
    const char* value_end = static_cast<const char*>(std::memchr(p, delimiter, static_cast<std::size_t>(end - p)));
    if (value_end == nullptr) value_end = end;
    const char* value_begin = p;
    if (value_end == p) {
      value_end = p = end;
    } else {
      p = value_end;
      if (p < end) ++p;  // the closing delimiter
    }

    while (name_begin < name_end && blank[static_cast<unsigned char>(*name_begin)]) ++name_begin;
    while (name_end > name_begin && blank[static_cast<unsigned char>(name_end[-1])]) --name_end;
    const std::size_t length = static_cast<std::size_t>(name_end - name_begin);
    if (length == 0 || length != key_length) continue;
    bool same = true;
    for (std::size_t i = 0; i < length && same; ++i) same = LowerAscii(name_begin[i]) == LowerAscii(name[i]);
    if (same) {
      found = value_begin;
      found_length = static_cast<std::size_t>(value_end - value_begin);
    }
  }
  if (found == nullptr) return vxstring(default_value);
  if (found_length == 0) return vxstring(" ");
  return vxstring(found, static_cast<vxstring::size_type>(found_length));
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
