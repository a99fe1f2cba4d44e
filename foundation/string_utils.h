// Free string functions: comparisons, ASCII case folding and character
// classes, trimming, splitting into words and joining them, a splitter that
// keeps empty fields, and wide-to-narrow conversion. Character classes and
// case folding are those of the "C" locale: ASCII only, every byte from 0x80
// to 0xFF (sign-extended from a char or not) is in no class and keeps its
// case.
#ifndef VXBASE_FOUNDATION_STRING_UTILS_H
#define VXBASE_FOUNDATION_STRING_UTILS_H

#include <set>
#include <vector>

#include "foundation/vxstring.h"
#include "platform/export.h"

// Byte order of the two texts up to their first NUL, signed as strcmp. A
// null text compares as "".
VX_EXPORT int StrCompare(const vxstring& a, const char* b);
VX_EXPORT int StrCompare(const char* a, const vxstring& b);
VX_EXPORT int StrCompare(const vxstring& a, const vxstring& b);

// As StrCompare, with 'A' to 'Z' folded to lower case first.
VX_EXPORT int StrCompareNoCase(const vxstring& a, const char* b);
VX_EXPORT int StrCompareNoCase(const char* a, const vxstring& b);
VX_EXPORT int StrCompareNoCase(const vxstring& a, const vxstring& b);

// Fold 'A' to 'Z' (or 'a' to 'z') in place up to the first NUL; the size
// does not change.
VX_EXPORT void StrToLower(vxstring& text);
VX_EXPORT void StrToUpper(vxstring& text);

// Nonzero when `c` is in 0..127 and in the class; 0 for anything else.
VX_EXPORT int VX_isalpha(int c);
VX_EXPORT int VX_isalnum(int c);
VX_EXPORT int VX_isdigit(int c);
VX_EXPORT int VX_isprint(int c);
// 1 for ' ', '\t', '\n', '\v', '\f', '\r' and '-' (the hyphen counts as a
// space for trimming and splitting); 0 otherwise.
VX_EXPORT int VX_isspace(int c);

// Trims VX_isspace characters (hyphens included) from both ends: "- abc -"
// becomes "abc", "--" becomes "". A text whose first character after the
// leading spaces is a NUL becomes "".
VX_EXPORT void StrRemoveWhitespace(vxstring& text);

// Replaces `words` with the words of `text` (up to its first NUL): the
// maximal runs of ASCII letters, digits and '"'; every other character
// separates. `text` itself is not changed.
VX_EXPORT void StrBreakUpIntoWords(const vxstring& text, std::vector<vxstring>& words);

// Joins the words with single spaces into `out` (empty for no words).
VX_EXPORT void StrJoinFromWords(const std::vector<vxstring>& words, vxstring& out);
// Joins the words with single spaces in set order, cut to its first 999
// characters. Throws std::out_of_range for an empty set.
VX_EXPORT vxstring StrJoinFromWords(const std::set<vxstring>& words);

// Splits `text` in place at each occurrence of the whole `delimiter` string
// (not a set of characters, unlike strtok), keeping empty fields. A call
// with `text` starts a new text; calls with null continue where the previous
// call stopped. Each call writes a NUL over the first character of the
// delimiter it found and returns the field before it; the field after the
// last delimiter comes once, then null. An empty or null delimiter is never
// found. The position is kept once for the whole process: not for
// interleaved texts or concurrent use.
VX_EXPORT char* strtoknoeat(char* text, const char* delimiter);

// Converts UTF-16 text (up to its NUL) to the narrow code set of the
// process (UTF-8 unless the user's locale names another). Characters the
// code set lacks, and unpaired surrogates, become '?'. A null text, or a
// system that cannot convert at all, gives "".
VX_EXPORT vxstring BSTR2String(unsigned short* text);

#endif
