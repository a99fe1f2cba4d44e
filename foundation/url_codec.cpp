// URL and file-URL codecs. The encoders are table-driven: each escape set is
// a table of 256 four-byte entries holding either the byte itself or its
// "%xx" form, with the entry's length in the fourth byte, so the inner loop
// copies four bytes and advances by one or three without a branch. The
// decoders copy the runs between '%' signs in bulk.
#include "foundation/url_codec.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "foundation/text_buff.h"
#include "foundation/url_codec_internal.h"
#include "platform/url.h"

namespace vx::detail {
namespace {

// The printable characters (0x20-0x7E) that each set escapes; control bytes,
// 0x7F and 0x80-0xFF are escaped by every set.
constexpr char kUrlEscapedPrintable[] = " \"#%<>_`{|}~";
constexpr char kSearchEscapedPrintable[] = " !\"#$%&'()*+,-./0<=>?_`{|}~";
constexpr char kFileEscapedPrintable[] = " `{|}~";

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
// signed here, as on the system's compiler, so bytes 0x80-0xFF count as
// below '@'. Only the low 8 bits of 16 * first + second matter.
unsigned HexValue(char c) {
  int v = static_cast<signed char>(c);
  if (v >= 'a' && v <= 'z') v -= 'a' - 'A';
  return static_cast<unsigned>(v > '@' ? v - 55 : v - '0');
}

}  // namespace

void Escape(EscapeSet set, const char* in, std::size_t size, std::string* out) {
  const auto& table = set == EscapeSet::kUrl ? kUrlTable : set == EscapeSet::kSearch ? kSearchTable : kFileTable;
  WorkBuffer buffer(3 * size + 1);
  std::size_t n = EscapeInto(table, in, size, buffer.data());
  out->assign(buffer.data(), n);
}

std::size_t UnescapeInto(const char* in, std::size_t size, char* out) {
  char* o = out;
  const char* end = in + size;
  while (in < end) {
    const char* pct = static_cast<const char*>(std::memchr(in, '%', static_cast<std::size_t>(end - in)));
    if (pct == nullptr) pct = end;
    std::memcpy(o, in, static_cast<std::size_t>(pct - in));
    o += pct - in;
    in = pct;
    if (in == end) break;
    if (end - in < 3) {
      // A '%' with fewer than two characters after it is an ordinary character.
      std::memcpy(o, in, static_cast<std::size_t>(end - in));
      o += end - in;
      break;
    }
    *o++ = static_cast<char>(static_cast<unsigned char>(HexValue(in[1]) * 16 + HexValue(in[2])));
    in += 3;
  }
  return static_cast<std::size_t>(o - out);
}

void DecodeFileUrlPath(const char* in, std::size_t size, std::string* out) {
  out->clear();
  out->reserve(size);
  for (std::size_t i = 0; i < size; ++i) {
    char c = in[i];
    if (c == '%' && size - i >= 3) {
      out->push_back(static_cast<char>(static_cast<unsigned char>(HexValue(in[i + 1]) * 16 + HexValue(in[i + 2]))));
      i += 2;
    } else if (c == '#') {
      break;
    } else {
      out->push_back(c == '/' ? '\\' : c == '|' ? ':' : c);
    }
  }
}

}  // namespace vx::detail

using vx::detail::EscapeSet;

namespace {

std::size_t TextLength(const vxstring& s) {
  const void* nul = std::memchr(s.data(), '\0', s.size());
  return nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - s.data()) : s.size();
}

void EncodeWith(EscapeSet set, const vxstring& in, vxstring& out) {
  std::string escaped;
  vx::detail::Escape(set, in.data(), TextLength(in), &escaped);
  out.assign(escaped.data(), static_cast<unsigned int>(escaped.size()));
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
  std::size_t size = in ? std::strlen(in) : 0;
  std::string decoded(size, '\0');
  decoded.resize(vx::detail::UnescapeInto(in, size, decoded.data()));
  out.assign(decoded.data(), static_cast<unsigned int>(decoded.size()));
  return true;
}

vxstring CanonicalizeFileUrl(const vxstring& url) {
  std::string path;
  if (!vx::platform::FileUrlToPath(std::string(url.data(), url.size()), &path)) return url;
  return vxstring(path.data(), static_cast<unsigned int>(path.size()));
}

void EncodeFileAsURL(const char* path, vxstring& url) {
  std::string escaped;
  vx::detail::Escape(EscapeSet::kFile, path ? path : "", path ? std::strlen(path) : 0, &escaped);
  // A '|' of the path is "%7c" by now, so the '|' written for ':' stays
  // unambiguous.
  for (char& c : escaped) {
    if (c == ':') c = '|';
    else if (c == '\\') c = '/';
  }
  escaped.insert(0, "file:///");
  url.assign(escaped.data(), static_cast<unsigned int>(escaped.size()));
}

bool DecodeURLAsFile(const char* url, vxstring& path) {
  if (url == nullptr) return false;
  if (strncasecmp(url, "file:///", 8) == 0) {
    std::string decoded;
    vx::detail::DecodeFileUrlPath(url + 8, std::strlen(url + 8), &decoded);
    path.assign(decoded.data(), static_cast<unsigned int>(decoded.size()));
    return true;
  }
  bool drive = VX_isalpha(static_cast<unsigned char>(url[0])) && url[1] == ':' &&
               (url[2] == '\\' || url[2] == '/');
  if (drive || url[0] == '\\' || url[0] == '/' || url[0] == '.') {
    path = url;
    return true;
  }
  return false;
}

void SplitUrl(const char* url, std::vector<vxstring> parts) {}
