// Small text helpers shared by the search-engine framework's sources.
#ifndef VXBASE_SEARCHENGINE_SE_TEXT_INTERNAL_H
#define VXBASE_SEARCHENGINE_SE_TEXT_INTERNAL_H

#include <cstddef>
#include <cstdint>

namespace vx::detail {

inline char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether two NUL-terminated texts are equal when ASCII letters are folded
// to one case. Null reads as "".
inline bool EqualsNoCase(const char* a, const char* b) {
  if (a == nullptr) a = "";
  if (b == nullptr) b = "";
  for (;; ++a, ++b) {
    if (AsciiLower(*a) != AsciiLower(*b)) return false;
    if (*a == '\0') return true;
  }
}

// Whether `text` begins with `prefix`, ASCII case folded.
inline bool StartsWithNoCase(const char* text, const char* prefix) {
  for (; *prefix != '\0'; ++text, ++prefix)
    if (*text == '\0' || AsciiLower(*text) != AsciiLower(*prefix)) return false;
  return true;
}

// The leading decimal number of `text` as the C library's atoi reads it
// (blanks skipped, an optional sign, digits up to the first other
// character), without its undefined overflow: the value saturates at the
// 64-bit range.
std::int64_t LeadingInteger64(const char* text);
// The same, saturated at the int range.
int LeadingInt(const char* text);

}  // namespace vx::detail

#endif
