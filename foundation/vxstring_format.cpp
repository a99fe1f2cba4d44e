// The formatting engine of vxstring::Format: one walk over the format that
// translates the library's size prefixes for this platform's C library and
// estimates the formatted length from the arguments. The walk consumes the
// arguments only while it knows exactly what each conversion takes; past the
// first conversion it cannot account for, it stops estimating (and stops
// checking for arguments inside the string) and the caller formats, measures
// and grows instead.
#include "foundation/vxstring_format_internal.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <type_traits>

namespace vx::detail {

namespace {

enum class Size { kNone, kHH, kH, kL, kLL, kBigL, kI64, kI32, kI, kWide64 };

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Conversion letters after which 'F' and 'N' are size prefixes (far and near
// pointers, which mean nothing here) rather than the letter 'F'.
bool IsLetterAfterFarNear(char c) { return c != '\0' && std::strchr("cCdiouxXeEfgGnpsS", c) != nullptr; }

}  // namespace

PreparedFormat PrepareFormat(const char* fmt, va_list args, const char* lo, const char* hi) {
  PreparedFormat r;
  va_list ap;
  va_copy(ap, args);
  const char* copied = fmt;  // the part of fmt not yet copied to `translated`
  auto rewrite = [&](const char* from, const char* to, const char* text) {
    const std::size_t n = std::strlen(text);
    if (static_cast<std::size_t>(to - from) == n && std::memcmp(from, text, n) == 0) return;
    r.translated.append(copied, static_cast<std::size_t>(from - copied));
    r.translated += text;
    copied = to;
    r.changed = true;
  };
  auto stop = [&] { r.complete = false; };
  auto note = [&](const void* ptr) {
    const char* c = static_cast<const char*>(ptr);
    if (c != nullptr && lo <= c && c < hi) r.aliases = true;
  };
  std::uint64_t& total = r.estimate;
  // Conversions that name their argument ("%2$s") and conversions that take
  // the next one: the C library reads a format that mixes both from the
  // wrong places.
  bool positional = false, sequential = false;

  const char* p = fmt;
  while (*p != '\0') {
    if (*p != '%') {
      ++total;
      ++p;
      continue;
    }
    if (p[1] == '%') {
      ++total;
      p += 2;
      continue;
    }
    if (p[1] == '\0') {
      // The C library rejects a format that ends in a lone '%'; it is
      // dropped, as the Windows runtime prints it.
      rewrite(p, p + 1, "");
      ++p;
      break;
    }
    const char* percent = p;
    ++p;
    // A positional argument ("%2$s"): the walk cannot follow the order.
    {
      const char* q = p;
      while (IsDigit(*q)) ++q;
      if (q != p && *q == '$') {
        stop();
        positional = true;
        p = q + 1;
      } else {
        sequential = true;
      }
    }
    std::int64_t width = 0;
    std::int64_t precision = 0;
    // A '*' that names its argument ("*3$") is positional too.
    auto star = [&](std::int64_t& value) {
      const char* q = p + 1;
      while (IsDigit(*q)) ++q;
      if (q != p + 1 && *q == '$') {
        stop();
        positional = true;
        p = q;
      } else {
        sequential = true;
        if (r.complete) value = va_arg(ap, int);
      }
    };
    for (;; ++p) {
      if (*p == '#') {
        total += 2;  // room for "0x"
      } else if (*p == '*') {
        star(width);
      } else if (*p == '\'') {
        stop();  // digit grouping: this C library's flag, of unknown length
      } else if (*p != '-' && *p != '+' && *p != '0' && *p != ' ') {
        break;
      }
    }
    if (width == 0) {
      for (; IsDigit(*p); ++p) width = std::min<std::int64_t>(width * 10 + (*p - '0'), INT32_MAX);
    }
    if (*p == '.') {
      ++p;
      if (*p == '*') {
        star(precision);
        ++p;
      } else {
        for (; IsDigit(*p); ++p) precision = std::min<std::int64_t>(precision * 10 + (*p - '0'), INT32_MAX);
      }
    }
    // Negative values from '*' mean left justification or no precision.
    if (width < 0) width = -width;
    if (precision < 0) precision = 0;

    if ((*p == 'F' || *p == 'N') && IsLetterAfterFarNear(p[1])) {
      rewrite(p, p + 1, "");
      ++p;
    }
    const char* prefix = p;
    Size size = Size::kNone;
    if (p[0] == 'I' && p[1] == '6' && p[2] == '4') {
      size = Size::kI64;
      p += 3;
    } else if (p[0] == 'I' && p[1] == '3' && p[2] == '2') {
      size = Size::kI32;
      p += 3;
    } else if (*p == 'I') {
      size = Size::kI;
      ++p;
    } else if (*p == 'h') {
      size = Size::kH;
      if (*++p == 'h') {
        size = Size::kHH;
        ++p;
      }
    } else if (*p == 'l') {
      size = Size::kL;
      if (*++p == 'l') {
        size = Size::kLL;
        ++p;
      }
    } else if (*p == 'L') {
      size = Size::kBigL;
      ++p;
    } else if (*p == 'j' || *p == 'z' || *p == 'Z' || *p == 't' || *p == 'q') {
      size = Size::kWide64;
      ++p;
    }
    const char letter = *p;
    if (letter == '\0') {
      // The format ends inside a conversion: it is dropped, as a lone '%'.
      rewrite(percent, p, "");
      break;
    }
    const char* end = p + 1;
    const std::uint64_t wp = static_cast<std::uint64_t>(width + precision);
    auto text_allowance = [&](std::uint64_t n) {
      if (precision != 0 && n > static_cast<std::uint64_t>(precision)) n = static_cast<std::uint64_t>(precision);
      return std::max<std::uint64_t>(n, static_cast<std::uint64_t>(width));
    };
    std::uint64_t item = 0;
    switch (letter) {
      case 'c':
      case 'C': {
        if (size == Size::kI64 || size == Size::kI32 || size == Size::kI) size = Size::kNone;
        const bool wide = size == Size::kL || (letter == 'C' && size == Size::kNone);
        if (size != Size::kNone && size != Size::kH && size != Size::kL) {
          stop();
          break;
        }
        rewrite(prefix, end, wide ? "lc" : "c");
        if (r.complete) {
          // A wint_t narrower than int (Windows: 16 bits) arrives promoted
          // to int; reading it as wint_t would be undefined (GCC traps).
          using PromotedWint = std::conditional_t<(sizeof(wint_t) < sizeof(int)), int, wint_t>;
          if (wide) {
            const wint_t w = static_cast<wint_t>(va_arg(ap, PromotedWint));
            char bytes[MB_LEN_MAX];
            std::mbstate_t state{};
            if (!kCLibraryChecksWideText &&
                std::wcrtomb(bytes, static_cast<wchar_t>(w), &state) == static_cast<std::size_t>(-1)) {
              r.unconvertible = true;
            }
          } else
            (void)va_arg(ap, int);
          item = text_allowance(wide ? MB_LEN_MAX : 2);
        }
        break;
      }
      case 's':
      case 'S': {
        if (size == Size::kI64 || size == Size::kI32 || size == Size::kI) size = Size::kNone;
        const bool wide = size == Size::kL || (letter == 'S' && size == Size::kNone);
        if (size != Size::kNone && size != Size::kH && size != Size::kL) {
          stop();
          break;
        }
        rewrite(prefix, end, wide ? "ls" : "s");
        if (r.complete) {
          if (wide) {
            const wchar_t* w = va_arg(ap, const wchar_t*);
            note(w);
            if (!kCLibraryChecksWideText && w != nullptr && precision == 0) {
              const wchar_t* from = w;
              std::mbstate_t state{};
              if (std::wcsrtombs(nullptr, &from, 0, &state) == static_cast<std::size_t>(-1)) r.unconvertible = true;
            }
            // A wide character may take several narrow bytes.
            item = text_allowance(w ? std::max<std::uint64_t>(1, std::wcslen(w) * MB_LEN_MAX) : 6);
          } else {
            const char* s = va_arg(ap, const char*);
            note(s);
            item = text_allowance(s ? std::max<std::uint64_t>(1, std::strlen(s)) : 6);
          }
        }
        break;
      }
      case 'd':
      case 'i':
      case 'o':
      case 'u':
      case 'x':
      case 'X': {
        bool eight = false;
        switch (size) {
          case Size::kI64:
            rewrite(prefix, end - 1, "ll");
            eight = true;
            break;
          case Size::kI32:
            rewrite(prefix, end - 1, "");
            break;
          case Size::kI:
            rewrite(prefix, end - 1, "z");
            eight = sizeof(std::size_t) == 8;
            break;
          case Size::kL:
            eight = sizeof(long) == 8;
            break;
          case Size::kLL:
          case Size::kWide64:
            eight = true;
            break;
          case Size::kBigL:
            stop();
            break;
          default:
            rewrite(prefix, end - 1, size == Size::kH ? "h" : size == Size::kHH ? "hh" : "");
            break;
        }
        if (r.complete) {
          if (eight)
            (void)va_arg(ap, long long);
          else
            (void)va_arg(ap, int);
          item = std::max<std::uint64_t>(32, wp);
        }
        break;
      }
      case 'e':
      case 'E':
      case 'g':
      case 'G':
      case 'a':
      case 'A':
      case 'f':
      case 'F': {
        if (size != Size::kNone && size != Size::kL && size != Size::kBigL) {
          stop();
          break;
        }
        if (!r.complete) break;
        const bool long_double = size == Size::kBigL;
        if (letter == 'f' || letter == 'F') {
          // The exact length of the value printed with six more digits of
          // precision; measured without a scratch buffer.
          int w = static_cast<int>(std::min<std::int64_t>(width, INT32_MAX));
          int pr = static_cast<int>(std::min<std::int64_t>(precision + 6, INT32_MAX));
          int n = long_double ? std::snprintf(nullptr, 0, "%*.*Lf", w, pr, va_arg(ap, long double))
                              : std::snprintf(nullptr, 0, "%*.*f", w, pr, va_arg(ap, double));
          item = n > 0 ? static_cast<std::uint64_t>(n) : 0;
        } else {
          if (long_double)
            (void)va_arg(ap, long double);
          else
            (void)va_arg(ap, double);
          item = std::max<std::uint64_t>(128, wp);
        }
        break;
      }
      case 'p':
        if (size == Size::kI64 || size == Size::kI32 || size == Size::kI) {
          rewrite(prefix, end - 1, "");
          size = Size::kNone;
        }
        if (size != Size::kNone) {
          stop();
        } else if (r.complete) {
          (void)va_arg(ap, void*);
          item = std::max<std::uint64_t>(32, wp);
        }
        break;
      case 'n':
        // The count is stored in the width the prefix names.
        if (size == Size::kI64)
          rewrite(prefix, end - 1, "ll");
        else if (size == Size::kI32)
          rewrite(prefix, end - 1, "");
        else if (size == Size::kI)
          rewrite(prefix, end - 1, "z");
        if (r.complete) note(va_arg(ap, void*));
        break;
      default:
        stop();  // a letter of this C library alone, or none at all
        break;
    }
    total += item;
    p = end;
  }
  va_end(ap);
  r.mixed = positional && (sequential || !kCLibraryHasPositionalArguments);
  if (r.changed) r.translated.append(copied);
  return r;
}

}  // namespace vx::detail
