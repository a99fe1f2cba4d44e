// Number texts of the settings file (see value_text_internal.h). The
// standard library's to_chars and from_chars are used because they ignore
// the process's locale, which printf and scanf do not.
#include "settings/value_text_internal.h"

#include <charconv>
#include <cmath>

namespace vx::detail {
namespace {
bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
}  // namespace

std::string FormatSettingDouble(double value) {
  if (std::isinf(value)) return value < 0 ? "-1.#INF00" : "1.#INF00";
  if (std::isnan(value)) return std::signbit(value) ? "-1.#QNAN0" : "1.#QNAN0";
  char buf[400];
  // A value that is a multiple of 1/128 has at most seven decimals, so its
  // seven-decimal text is exact; only such a value can be a tie at six.
  double scaled = std::ldexp(value, 7);
  if (scaled == std::trunc(scaled)) {
    auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 7);
    std::string s(buf, r.ptr);
    if (s.back() == '5') {
      s.pop_back();
      // Add one unit in the last place to the magnitude.
      std::size_t i = s.size();
      for (;;) {
        if (i == 0 || s[i - 1] == '-') {
          s.insert(i, 1, '1');
          break;
        }
        --i;
        if (s[i] == '.') continue;
        if (s[i] == '9') {
          s[i] = '0';
          continue;
        }
        ++s[i];
        break;
      }
      return s;
    }
  }
  auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 6);
  return std::string(buf, r.ptr);
}

bool ScanSettingInt(const char** p, std::int32_t* value) {
  const char* s = *p;
  while (IsSpace(*s)) ++s;
  bool negative = false;
  if (*s == '+' || *s == '-') negative = *s++ == '-';
  if (!IsDigit(*s)) return false;
  std::uint32_t v = 0;
  while (IsDigit(*s)) v = v * 10u + static_cast<std::uint32_t>(*s++ - '0');
  if (negative) v = 0u - v;
  *value = static_cast<std::int32_t>(v);
  *p = s;
  return true;
}

bool ScanSettingDouble(const char* text, double* value) {
  const char* s = text;
  while (IsSpace(*s)) ++s;
  if (*s == '+' && s[1] != '-') ++s;  // from_chars takes no plus sign
  const char* end = s;
  while (*end) ++end;
  double v = 0;
  auto r = std::from_chars(s, end, v, std::chars_format::general);
  if (r.ec == std::errc::invalid_argument) return false;
  if (r.ec == std::errc::result_out_of_range) {
    // Too small or too large for a double. Which one is not in the text's
    // exponent alone ("0.000...1" has none): it is the decimal exponent of
    // the first significant digit plus the written exponent.
    const bool negative = *s == '-';
    const char* p = s;
    if (*p == '+' || *p == '-') ++p;
    long long magnitude = 0;  // exponent of the first significant digit
    bool found = false, point = false;
    long long integer_digits = 0, zeros_after_point = 0;
    for (; p < r.ptr && *p != 'e' && *p != 'E'; ++p) {
      if (*p == '.') {
        point = true;
        continue;
      }
      if (!point) {
        if (found || *p != '0') {
          found = true;
          ++integer_digits;
        }
      } else if (!found) {
        if (*p != '0') {
          found = true;
          magnitude = -zeros_after_point - 1;
        } else {
          ++zeros_after_point;
        }
      }
    }
    if (integer_digits > 0) magnitude = integer_digits - 1;
    long long exponent = 0;
    if (p < r.ptr) {  // at 'e' or 'E'
      ++p;
      bool exp_negative = false;
      if (*p == '+' || *p == '-') exp_negative = *p++ == '-';
      for (; p < r.ptr && IsDigit(*p); ++p)
        if (exponent < 1000000000LL) exponent = exponent * 10 + (*p - '0');
      if (exp_negative) exponent = -exponent;
    }
    // Underflow reads as zero; overflow has no number to give and fails.
    if (magnitude + exponent >= 0) return false;
    v = negative ? -0.0 : 0.0;
  }  *value = v;
  return true;
}

}  // namespace vx::detail
