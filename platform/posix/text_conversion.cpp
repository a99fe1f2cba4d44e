// POSIX text conversion with iconv(3). The narrow code set is the character
// set of the environment's LC_CTYPE locale (nl_langinfo_l(CODESET)); the
// plain "C" locale reports ASCII, which would turn every non-ASCII character
// into '?', so it is taken as UTF-8, as on the rest of a modern Linux
// system. A converter is opened for each call because an iconv descriptor
// must not be shared between threads. iconv stops at an unconvertible
// character; the loop below writes '?' for it and goes on, as
// WideCharToMultiByte does with its default character.
#include "platform/text_conversion.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <cerrno>
#include <cstring>
#include <new>

namespace vx::platform {
namespace {

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
constexpr char kWideCodeSet[] = "UTF-16BE";
#else
constexpr char kWideCodeSet[] = "UTF-16LE";
#endif

bool IsHighSurrogate(unsigned unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(unsigned unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

unsigned short UnitAt(const char* p) {
  unsigned short unit;
  std::memcpy(&unit, p, sizeof unit);
  return unit;
}

class Converter {
 public:
  Converter() : m_cd(iconv_open(NarrowCodeSet(), kWideCodeSet)) {}
  ~Converter() {
    if (ok()) iconv_close(m_cd);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  bool ok() const { return m_cd != reinterpret_cast<iconv_t>(-1); }
  iconv_t get() const { return m_cd; }

 private:
  iconv_t m_cd;
};

}  // namespace

const char* NarrowCodeSet() {
  // Never destroyed: conversions may run from static destructors.
  static const std::string* const code_set = [] {
    std::string name;
    locale_t locale = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
    if (locale != static_cast<locale_t>(0)) {
      const char* set = nl_langinfo_l(CODESET, locale);
      if (set != nullptr) name = set;
      freelocale(locale);
    }
    if (name.empty() || name == "ANSI_X3.4-1968") name = "UTF-8";
    return new std::string(name);
  }();
  return code_set->c_str();
}

Status WideToNarrow(const unsigned short* text, std::size_t length, std::string* out) {
  out->clear();
  if (length == 0) return Status::Ok();
  Converter converter;
  if (!converter.ok()) return Status::FromErrno("iconv_open");
  try {
    char* in = const_cast<char*>(reinterpret_cast<const char*>(text));
    std::size_t in_left = length * sizeof(unsigned short);
    char buffer[1024];
    while (in_left > 0) {
      char* produced = buffer;
      std::size_t room = sizeof buffer;
      std::size_t rc = iconv(converter.get(), &in, &in_left, &produced, &room);
      int error = errno;
      out->append(buffer, static_cast<std::size_t>(produced - buffer));
      if (rc != static_cast<std::size_t>(-1) || error == E2BIG) continue;
      if (error == EILSEQ || error == EINVAL) {
        // Not representable, or not valid UTF-16: one '?' per character,
        // a surrogate pair being one character.
        std::size_t skip = 2;
        if (in_left >= 4 && IsHighSurrogate(UnitAt(in)) && IsLowSurrogate(UnitAt(in + 2))) skip = 4;
        out->push_back('?');
        in += skip;
        in_left -= skip;
        continue;
      }
      out->clear();
      return Status::Error("iconv", error);
    }
    // The closing shift sequence of a stateful code set, if any.
    char* produced = buffer;
    std::size_t room = sizeof buffer;
    if (iconv(converter.get(), nullptr, nullptr, &produced, &room) != static_cast<std::size_t>(-1))
      out->append(buffer, static_cast<std::size_t>(produced - buffer));
  } catch (const std::bad_alloc&) {
    out->clear();
    return Status::Error("iconv", ENOMEM);
  }
  return Status::Ok();
}

}  // namespace vx::platform
