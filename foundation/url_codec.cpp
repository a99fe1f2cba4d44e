// URL and file-URL codecs. The encoders are table-driven: each escape set is
// a table of 256 four-byte entries holding either the byte itself or its
// "%xx" form, with the entry's length in the fourth byte, so the inner loop
// copies four bytes and advances by one or three without a branch. The
// %XX decoder works on 64-byte windows with SSSE3 where the processor has
// it (every escape of a window decoded at once, the digits squeezed out by
// byte shuffles), else eight bytes at a time between '%' signs; both give
// exactly the byte-by-byte result.
#include "foundation/url_codec.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "foundation/string_utils.h"
#include "foundation/url_codec_internal.h"
#include "platform/url.h"

namespace vx::detail {
namespace {

// The printable characters (0x20-0x7E) that each set escapes; control bytes,
// 0x7F and 0x80-0xFF are escaped by every set.
constexpr char kUrlEscapedPrintable[] = " \"#%<>_`{|}~";
constexpr char kSearchEscapedPrintable[] = " !\"#$%&'()*+,-./0<=>?_`{|}~";
constexpr char kFileEscapedPrintable[] = " `{|}~";
constexpr char kPosixFileEscapedPrintable[] = " `{|}~%#?\\";

constexpr bool Contains(const char* set, unsigned char c) {
  for (; *set; ++set)
    if (static_cast<unsigned char>(*set) == c) return true;
  return false;
}

// Entry layout, in memory order: byte 0..2 the output, byte 3 its length.
constexpr std::array<std::uint32_t, 256> MakeTable(const char* escaped_printable) {
  constexpr char kHex[] = "0123456789abcdef";
  std::array<std::uint32_t, 256> table{};
  for (unsigned b = 0; b < 256; ++b) {
    bool escape = b < 0x20 || b >= 0x7F || Contains(escaped_printable, static_cast<unsigned char>(b));
    if (escape) {
      table[b] = std::uint32_t('%') | std::uint32_t(std::uint8_t(kHex[b >> 4])) << 8 |
                 std::uint32_t(std::uint8_t(kHex[b & 15])) << 16 | 3u << 24;
    } else {
      table[b] = b | 1u << 24;
    }
  }
  return table;
}

constexpr auto kUrlTable = MakeTable(kUrlEscapedPrintable);
constexpr auto kSearchTable = MakeTable(kSearchEscapedPrintable);
constexpr auto kFileTable = MakeTable(kFileEscapedPrintable);
constexpr auto kPosixFileTable = MakeTable(kPosixFileEscapedPrintable);

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the escape tables are stored little-endian");

// Escapes `size` bytes into `out`, which has room for 3 * size + 1 bytes.
std::size_t EscapeInto(const std::array<std::uint32_t, 256>& table, const char* in, std::size_t size,
                       char* out) {
  char* o = out;
  for (std::size_t i = 0; i < size; ++i) {
    std::uint32_t entry = table[static_cast<unsigned char>(in[i])];
    std::memcpy(o, &entry, 4);
    o += entry >> 24;
  }
  return static_cast<std::size_t>(o - out);
}

// A work buffer on the stack for short texts, on the heap for long ones.
class WorkBuffer {
 public:
  explicit WorkBuffer(std::size_t size)
      : m_heap(size > sizeof m_local ? new char[size] : nullptr),
        m_data(m_heap ? m_heap.get() : m_local) {}
  WorkBuffer(const WorkBuffer&) = delete;
  WorkBuffer& operator=(const WorkBuffer&) = delete;
  char* data() { return m_data; }

 private:
  char m_local[512];
  std::unique_ptr<char[]> m_heap;
  char* m_data;
};

// The value of one character after '%', as the system always computed it:
// upper-cased, then c - 55 above '@' and c - '0' otherwise. Characters are
// signed there, so bytes 0x80-0xFF count as below '@'. Only the low 8 bits
// of 16 * first + second matter, so the values are kept modulo 256.
constexpr std::array<std::uint8_t, 256> MakeHexValues() {
  std::array<std::uint8_t, 256> table{};
  for (int b = 0; b < 256; ++b) {
    int v = b < 128 ? b : b - 256;
    if (v >= 'a' && v <= 'z') v -= 'a' - 'A';
    table[static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(v > '@' ? v - 55 : v - '0');
  }
  return table;
}
constexpr auto kHexValue = MakeHexValues();

}  // namespace

namespace {
const std::array<std::uint32_t, 256>& TableOf(EscapeSet set) {
  switch (set) {
    case EscapeSet::kUrl: return kUrlTable;
    case EscapeSet::kSearch: return kSearchTable;
    case EscapeSet::kFile: return kFileTable;
    case EscapeSet::kPosixFile: break;
  }
  return kPosixFileTable;
}
}  // namespace

std::size_t EscapedLength(EscapeSet set, const char* in, std::size_t size) {
  const auto& table = TableOf(set);
  std::size_t n = 0;
  for (std::size_t i = 0; i < size; ++i) n += table[static_cast<unsigned char>(in[i])] >> 24;
  return n;
}

std::size_t EscapeInto(EscapeSet set, const char* in, std::size_t size, char* out) {
  return EscapeInto(TableOf(set), in, size, out);
}

void Escape(EscapeSet set, const char* in, std::size_t size, std::string* out) {
  WorkBuffer buffer(3 * size + 1);
  std::size_t n = EscapeInto(TableOf(set), in, size, buffer.data());
  out->assign(buffer.data(), n);
}

namespace {

std::size_t UnescapeScalar(const char* in, std::size_t size, char* out) {
  const char* p = in;
  const char* const end = in + size;
  char* o = out;
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  constexpr std::uint64_t kPercents = 0x2525252525252525ull;  // '%' in every byte
  for (;;) {
    // Copy eight bytes at a time up to the next '%' (the bytes past it are
    // stored too, and overwritten next; the output never runs ahead of the
    // input, so they stay inside `size` bytes): a byte of w ^ kPercents is zero
    // where w holds a '%', and the lowest flagged byte is the first one.
    while (end - p >= 8) {
      std::uint64_t w;
      std::memcpy(&w, p, 8);
      std::memcpy(o, &w, 8);
      std::uint64_t x = w ^ kPercents;
      std::uint64_t found = (x - kOnes) & ~x & (kOnes << 7);
      if (found != 0) {
        std::size_t k = static_cast<std::size_t>(__builtin_ctzll(found)) / 8;
        p += k;
        o += k;
        goto escape;
      }
      p += 8;
      o += 8;
    }
    while (p < end && *p != '%') *o++ = *p++;
    if (p == end) break;
  escape:
    if (end - p < 3) {
      // A '%' with fewer than two characters after it is an ordinary character.
      *o++ = *p++;
      continue;
    }
    *o++ = static_cast<char>(kHexValue[static_cast<unsigned char>(p[1])] * 16 +
                             kHexValue[static_cast<unsigned char>(p[2])]);
    p += 3;
  }
  return static_cast<std::size_t>(o - out);
}

#if defined(__x86_64__)
// Sixteen bytes at a time with SSSE3 (and POPCNT): every position's
// would-be escape value is computed at once, '%' positions take it, and the
// two digits after each are squeezed out with a byte shuffle per half.
struct ShuffleTable {
  std::uint8_t index[256][8];
};
constexpr ShuffleTable MakeShuffleTable() {
  ShuffleTable t{};
  for (unsigned mask = 0; mask < 256; ++mask) {
    unsigned n = 0;
    for (unsigned bit = 0; bit < 8; ++bit)
      if (mask & (1u << bit)) t.index[mask][n++] = static_cast<std::uint8_t>(bit);
  }
  return t;
}
constexpr ShuffleTable kKeep = MakeShuffleTable();

__attribute__((target("ssse3,popcnt"))) __m128i DigitValues(__m128i c) {
  const __m128i lower = _mm_and_si128(_mm_cmpgt_epi8(c, _mm_set1_epi8('a' - 1)),
                                      _mm_cmplt_epi8(c, _mm_set1_epi8('z' + 1)));
  const __m128i up = _mm_sub_epi8(c, _mm_and_si128(lower, _mm_set1_epi8(32)));
  const __m128i letter = _mm_cmpgt_epi8(up, _mm_set1_epi8('@'));
  const __m128i bias = _mm_or_si128(_mm_and_si128(letter, _mm_set1_epi8(55)),
                                    _mm_andnot_si128(letter, _mm_set1_epi8('0')));
  return _mm_sub_epi8(up, bias);
}

// Bytes up to `limit` one at a time (an escape begun before `limit` is
// finished past it); returns where it stopped. The text ends at `end`.
const char* UnescapeUpTo(const char* p, const char* limit, const char* end, char** o) {
  while (p < limit) {
    if (*p == '%' && end - p >= 3) {
      *(*o)++ = static_cast<char>(kHexValue[static_cast<unsigned char>(p[1])] * 16 +
                                  kHexValue[static_cast<unsigned char>(p[2])]);
      p += 3;
    } else {
      *(*o)++ = *p++;
    }
  }
  return p;
}

// Stores the bytes of `v` whose bit is set in `keep` (16 bits), in order,
// at *out and advances it; writes up to 8 bytes past the kept ones.
__attribute__((target("ssse3,popcnt"))) void StoreKept(__m128i v, unsigned keep, char** out) {
  const unsigned keep_lo = keep & 0xFF, keep_hi = keep >> 8;
  const __m128i shuffle_lo = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(kKeep.index[keep_lo]));
  const __m128i shuffle_hi = _mm_add_epi8(
      _mm_loadl_epi64(reinterpret_cast<const __m128i*>(kKeep.index[keep_hi])), _mm_set1_epi8(8));
  char* o = *out;
  _mm_storel_epi64(reinterpret_cast<__m128i*>(o), _mm_shuffle_epi8(v, shuffle_lo));
  o += __builtin_popcount(keep_lo);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(o), _mm_shuffle_epi8(v, shuffle_hi));
  o += __builtin_popcount(keep_hi);
  *out = o;
}

// One block of 16 bytes at `p`, with at least two more bytes of text after
// it. Returns where the next block starts.
__attribute__((target("ssse3,popcnt"))) const char* UnescapeBlock(const char* p, char** out) {
  const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i is_pct = _mm_cmpeq_epi8(b, _mm_set1_epi8('%'));
  const unsigned m = static_cast<unsigned>(_mm_movemask_epi8(is_pct));
  const unsigned consumed = (m << 1) | (m << 2);
  if (m & consumed) {
    // A '%' among another escape's digits ("%%41"): byte by byte, which
    // keeps the sequential meaning.
    char* o = *out;
    const char* next = UnescapeUpTo(p, p + 16, p + 18, &o);
    *out = o;
    return next;
  }
  const __m128i hi = DigitValues(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1)));
  const __m128i lo = DigitValues(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 2)));
  const __m128i value =
      _mm_add_epi8(_mm_and_si128(_mm_slli_epi16(hi, 4), _mm_set1_epi8(static_cast<char>(0xF0))), lo);
  const __m128i merged = _mm_or_si128(_mm_and_si128(is_pct, value), _mm_andnot_si128(is_pct, b));
  StoreKept(merged, ~consumed & 0xFFFFu, out);
  // An escape that starts at 14 or 15 takes its digits from the next block.
  return p + 16 + __builtin_popcount(consumed >> 16);
}

// Windows of 64 bytes: their '%' mask is known before any byte is written,
// so the next window's address never waits for this one's escapes. An
// escape that starts in a window's last two bytes leaves `carry`: the
// positions of the next window that hold its digits.
__attribute__((target("ssse3,popcnt"))) std::size_t UnescapeSsse3(const char* in, std::size_t size, char* out) {
  const char* p = in;
  const char* const end = in + size;
  char* o = out;
  const __m128i percent = _mm_set1_epi8('%');
  std::uint64_t carry = 0;
  // Each window reads two bytes past its 64; the output never runs ahead of
  // the input, so the 8-byte stores stay inside `size` too.
  while (end - p >= 66) {
    __m128i b[4];
    std::uint64_t m = 0;
    for (int j = 0; j < 4; ++j) {
      b[j] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * j));
      m |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(b[j], percent))))
           << (16 * j);
    }
    if ((m | carry) == 0) {
      for (int j = 0; j < 4; ++j) _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 16 * j), b[j]);
      p += 64;
      o += 64;
      continue;
    }
    const std::uint64_t consumed = (m << 1) | (m << 2) | carry;
    if (m & consumed) {
      // A '%' among another escape's digits ("%%41"): this window byte by
      // byte, which keeps the sequential meaning.
      p = UnescapeUpTo(p + __builtin_popcountll(carry), p + 64, end, &o);
      carry = 0;
      continue;
    }
    for (int j = 0; j < 4; ++j) {
      const char* q = p + 16 * j;
      const __m128i is_pct = _mm_cmpeq_epi8(b[j], percent);
      const __m128i hi = DigitValues(_mm_loadu_si128(reinterpret_cast<const __m128i*>(q + 1)));
      const __m128i lo = DigitValues(_mm_loadu_si128(reinterpret_cast<const __m128i*>(q + 2)));
      const __m128i value =
          _mm_add_epi8(_mm_and_si128(_mm_slli_epi16(hi, 4), _mm_set1_epi8(static_cast<char>(0xF0))), lo);
      const __m128i merged = _mm_or_si128(_mm_and_si128(is_pct, value), _mm_andnot_si128(is_pct, b[j]));
      StoreKept(merged, ~static_cast<unsigned>(consumed >> (16 * j)) & 0xFFFFu, &o);
    }
    // An escape at 62 takes the next window's byte 0; one at 63 bytes 0 and 1.
    carry = ((m >> 63) * 3) | ((m >> 62) & 1);
    p += 64;
  }
  p += __builtin_popcountll(carry);
  // The rest, and short texts, sixteen bytes at a time; here the next
  // block's address does wait for this block's escapes.
  while (end - p >= 18) p = UnescapeBlock(p, &o);
  return static_cast<std::size_t>(o - out) + UnescapeScalar(p, static_cast<std::size_t>(end - p), o);
}

bool HasSsse3() {
  static const bool has = __builtin_cpu_supports("ssse3") && __builtin_cpu_supports("popcnt");
  return has;
}
#endif

}  // namespace

std::size_t UnescapeScalarForTesting(const char* in, std::size_t size, char* out) {
  return UnescapeScalar(in, size, out);
}

std::size_t UnescapeInto(const char* in, std::size_t size, char* out) {
#if defined(__x86_64__)
  if (HasSsse3()) return UnescapeSsse3(in, size, out);
#endif
  return UnescapeScalar(in, size, out);
}

namespace {

// The walk of a "file:///" URL's text after its prefix: escapes decoded (as
// DecodeUrlData does), stopping at a '#' that is not part of an escape. The
// Windows style writes '/' as '\\' and '|' as ':'. False when a byte
// decodes to NUL, which no path can hold.
bool DecodeFileUrlPath(vx::platform::LocalPathStyle style, const char* in, std::size_t size, std::string* out) {
  const bool windows = style == vx::platform::LocalPathStyle::kWindows;
  for (std::size_t i = 0; i < size; ++i) {
    char c = in[i];
    if (c == '%' && size - i >= 3) {
      c = static_cast<char>(kHexValue[static_cast<unsigned char>(in[i + 1])] * 16 +
                            kHexValue[static_cast<unsigned char>(in[i + 2])]);
      if (c == '\0') return false;
      out->push_back(c);
      i += 2;
    } else if (c == '#') {
      break;
    } else if (windows) {
      out->push_back(c == '/' ? '\\' : c == '|' ? ':' : c);
    } else {
      out->push_back(c);
    }
  }
  return true;
}

}  // namespace

void EncodeFilePath(vx::platform::LocalPathStyle style, const char* path, std::size_t size, std::string* url) {
  if (style == vx::platform::LocalPathStyle::kPosix) {
    // "/tmp/a b" is "file://" + "/tmp/a%20b". Every byte that the URL form
    // would read as something else is escaped, so any absolute path comes
    // back as it was. A relative path has no URL of its own (EncodeFileAsURL
    // makes it absolute first); it is written after "file:///" as the
    // Windows form writes every path.
    Escape(EscapeSet::kPosixFile, path, size, url);
    url->insert(0, size > 0 && path[0] == '/' ? "file://" : "file:///");
    return;
  }
  Escape(EscapeSet::kFile, path, size, url);
  // A '|' of the path is "%7c" by now, so the '|' written for ':' stays
  // unambiguous.
  for (char& c : *url) {
    if (c == ':') c = '|';
    else if (c == '\\') c = '/';
  }
  url->insert(0, "file:///");
}

bool DecodeFileUrl(vx::platform::LocalPathStyle style, const char* url, std::string* path) {
  if (strncasecmp(url, "file:///", 8) == 0) {
    // A POSIX path keeps the '/' that follows the host (empty here). So does
    // a Windows path without a drive ("file:///tmp/x" names "\tmp\x" at the
    // root of the current drive, not "tmp\x" in the current folder); a
    // drive ("file:///C|/x") or a network path ("file://///server/share")
    // starts after it.
    const char* rest = url + 7;
    if (style == vx::platform::LocalPathStyle::kWindows &&
        ((VX_isalpha(static_cast<unsigned char>(url[8])) && (url[9] == '|' || url[9] == ':')) || url[8] == '/')) {
      rest = url + 8;
    }
    std::string decoded;
    if (!DecodeFileUrlPath(style, rest, std::strlen(rest), &decoded)) return false;
    path->swap(decoded);
    return true;
  }
  bool drive = VX_isalpha(static_cast<unsigned char>(url[0])) && url[1] == ':' &&
               (url[2] == '\\' || url[2] == '/');
  if (drive || url[0] == '\\' || url[0] == '/' || url[0] == '.') {
    path->assign(url);
    return true;
  }
  return false;
}

}  // namespace vx::detail

using vx::detail::EscapeSet;

namespace {

std::size_t TextLength(const vxstring& s) {
  const void* nul = std::memchr(s.data(), '\0', s.size());
  return nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - s.data()) : s.size();
}

void EncodeWith(EscapeSet set, const vxstring& in, vxstring& out) {
  const std::size_t size = TextLength(in);
  vx::detail::WorkBuffer buffer(3 * size + 1);
  const std::size_t n = vx::detail::EscapeInto(set, in.data(), size, buffer.data());
  if (n > out.max_size()) throw std::length_error("string too long");
  out.assign(buffer.data(), static_cast<unsigned int>(n));
}

}  // namespace

int ParseURL(const char* url, DWORD& serviceType, char* server, char* object, unsigned short& port) {
  serviceType = kUrlServiceUnknown;
  if (url == nullptr || server == nullptr || object == nullptr) return 0;
  std::string canonical;
  if (!vx::platform::CanonicalizeUrl(url, &canonical)) return 0;
  vx::platform::UrlParts parts;
  if (!vx::platform::CrackUrl(canonical, vx::platform::UrlDecode::kKeepEscapes, &parts)) return 0;
  if (parts.host.size() >= kUrlPartBufferSize || parts.path.size() >= kUrlPartBufferSize) return 0;
  std::memcpy(server, parts.host.c_str(), parts.host.size() + 1);
  std::memcpy(object, parts.path.c_str(), parts.path.size() + 1);
  port = parts.port;
  using vx::platform::UrlScheme;
  switch (parts.scheme) {
    case UrlScheme::kFtp: serviceType = kUrlServiceFtp; break;
    case UrlScheme::kGopher: serviceType = kUrlServiceGopher; break;
    case UrlScheme::kHttp: serviceType = kUrlServiceHttp; break;
    case UrlScheme::kHttps: serviceType = kUrlServiceHttps; break;
    case UrlScheme::kFile: serviceType = kUrlServiceFile; break;
    case UrlScheme::kNews: serviceType = kUrlServiceNews; break;
    case UrlScheme::kMailto: serviceType = kUrlServiceMailto; break;
    case UrlScheme::kUnknown: serviceType = kUrlServiceUnknown; break;
  }
  return 1;
}

void EncodeURL(const vxstring& in, vxstring& out) { EncodeWith(EscapeSet::kUrl, in, out); }

void EncodeSearch(const vxstring& in, vxstring& out) { EncodeWith(EscapeSet::kSearch, in, out); }

bool DecodeUrlData(const char* in, vxstring& out) {
  const std::size_t size = in ? std::strlen(in) : 0;
  if (size > out.max_size()) throw std::length_error("string too long");
  std::string copy;
  if (size > 0 && std::less_equal<const char*>()(out.data(), in) &&
      std::less_equal<const char*>()(in, out.data() + out.size())) {
    // `in` lies inside `out`, which is about to be overwritten.
    copy.assign(in, size);
    in = copy.data();
  }
  // The decoded text is never longer than `in`.
  out.assign(static_cast<unsigned int>(size), '\0');
  out.resize(static_cast<unsigned int>(size ? vx::detail::UnescapeInto(in, size, &out[0]) : 0));
  return true;
}

vxstring CanonicalizeFileUrl(const vxstring& url) {
  std::string path;
  if (!vx::platform::FileUrlToPath(std::string(url.data(), url.size()), &path)) return url;
  return vxstring(path.data(), static_cast<unsigned int>(path.size()));
}

namespace {

bool IsSlash(char c) { return c == '/' || c == '\\'; }

// `path` read against the current folder (`cwd`) when it is relative; false
// when it is absolute already (or empty) and stays as it is.
bool MakeAbsolute(vx::platform::LocalPathStyle style, const char* path, const std::string& cwd,
                  std::string* absolute) {
  if (path[0] == '\0') return false;
  if (style == vx::platform::LocalPathStyle::kPosix) {
    if (path[0] == '/') return false;
    *absolute = cwd;
    if (absolute->empty() || absolute->back() != '/') *absolute += '/';
    *absolute += path;
    return true;
  }
  const bool drive = VX_isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':';
  if ((drive && IsSlash(path[2])) || (IsSlash(path[0]) && IsSlash(path[1]))) return false;  // "C:\x", "\\srv\x"
  const bool cwd_drive = cwd.size() >= 2 && VX_isalpha(static_cast<unsigned char>(cwd[0])) && cwd[1] == ':';
  if (IsSlash(path[0])) {
    // "\x": the root of the current drive.
    if (!cwd_drive) return false;
    *absolute = cwd.substr(0, 2) + path;
    return true;
  }
  if (drive) {
    // "D:x" is relative to that drive's own current folder, which only the
    // current drive's is known here.
    if (!cwd_drive || (cwd[0] | 0x20) != (path[0] | 0x20)) return false;
    path += 2;
  }
  *absolute = cwd;
  if (absolute->empty() || !IsSlash(absolute->back())) *absolute += '\\';
  *absolute += path;
  return true;
}

}  // namespace

void EncodeFileAsURL(const char* path, vxstring& url) {
  if (path == nullptr) path = "";
  // A URL names its file absolutely: a relative path written after
  // "file:///" would name another file, so it is read against the current
  // folder first.
  const vx::platform::LocalPathStyle style = vx::platform::LocalPathStyleOfPlatform();
  std::string cwd, absolute;
  if (path[0] != '\0' && vx::platform::CurrentFolder(&cwd) && MakeAbsolute(style, path, cwd, &absolute)) {
    path = absolute.c_str();
  }
  std::string out;
  vx::detail::EncodeFilePath(style, path, std::strlen(path), &out);
  if (out.size() > url.max_size()) throw std::length_error("string too long");
  url.assign(out.data(), static_cast<unsigned int>(out.size()));
}

bool DecodeURLAsFile(const char* url, vxstring& path) {
  if (url == nullptr) return false;
  std::string out;
  if (!vx::detail::DecodeFileUrl(vx::platform::LocalPathStyleOfPlatform(), url, &out)) return false;
  if (out.size() > path.max_size()) throw std::length_error("string too long");
  path.assign(out.data(), static_cast<unsigned int>(out.size()));
  return true;
}

void SplitUrl(const char* url, std::vector<vxstring> parts) {}
