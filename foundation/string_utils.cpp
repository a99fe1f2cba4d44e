/*
 * Implements the declared string functions with hand-written ASCII classes and folding, so no
 * result depends on the locale or on whether char is signed. Comparisons, case folding and word
 * splitting stop at the first NUL even when the vxstring's size is larger. The splitting and
 * vector joining build into a local container and swap it in at the end, so input and output may
 * be the same object. strtoknoeat keeps one atomic resume pointer for the whole process, and only
 * BSTR2String calls into the platform converter.
 */
#include "foundation/string_utils.h"

#include <atomic>
#include <cstring>
#include <string>

#include "platform/text_conversion.h"

namespace {

// Maps null to an empty literal, so the comparisons may dereference both sides.
const char* Text(const char* text) { return text ? text : ""; }

int FoldLower(unsigned char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; }

// Compares as unsigned bytes, so 0xE4 sorts above 'z'. It returns at the first differing folded
// byte or at the end of `a`; if `b` ends first, its NUL gives a nonzero difference: "Abc" against
// "ab" stops at 'c' minus 0, a positive result.
int CompareNoCase(const char* a, const char* b) {
  const auto* p = reinterpret_cast<const unsigned char*>(Text(a));
  const auto* q = reinterpret_cast<const unsigned char*>(Text(b));
  for (;; ++p, ++q) {
    int d = FoldLower(*p) - FoldLower(*q);
    if (d != 0 || *p == '\0') return d;
  }
}

bool IsAscii(int c) { return c >= 0 && c <= 127; }
// The double quote belongs to words, so a quoted term keeps its quotes.
bool IsWordCharacter(char c) { return VX_isalnum(c) || c == '"'; }

// The resume position of strtoknoeat, shared by the whole process.
std::atomic<char*> g_resume{nullptr};

}  // namespace

int StrCompare(const vxstring& a, const char* b) { return std::strcmp(a.c_str(), Text(b)); }
int StrCompare(const char* a, const vxstring& b) { return std::strcmp(Text(a), b.c_str()); }
int StrCompare(const vxstring& a, const vxstring& b) { return std::strcmp(a.c_str(), b.c_str()); }

int StrCompareNoCase(const vxstring& a, const char* b) { return CompareNoCase(a.c_str(), b); }
int StrCompareNoCase(const char* a, const vxstring& b) { return CompareNoCase(a, b.c_str()); }
int StrCompareNoCase(const vxstring& a, const vxstring& b) {
  return CompareNoCase(a.c_str(), b.c_str());
}

void StrToLower(vxstring& text) {
  for (unsigned int i = 0; i < text.size() && text[i] != '\0'; ++i)
    if (text[i] >= 'A' && text[i] <= 'Z') text[i] = static_cast<char>(text[i] - 'A' + 'a');
}

void StrToUpper(vxstring& text) {
  for (unsigned int i = 0; i < text.size() && text[i] != '\0'; ++i)
    if (text[i] >= 'a' && text[i] <= 'z') text[i] = static_cast<char>(text[i] - 'a' + 'A');
}

int VX_isdigit(int c) { return c >= '0' && c <= '9'; }
int VX_isalpha(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
int VX_isalnum(int c) { return VX_isalpha(c) || VX_isdigit(c); }
int VX_isprint(int c) { return c >= 0x20 && c <= 0x7E; }
int VX_isspace(int c) {
  // The range '\t' to '\r' is codes 9 to 13.
  return IsAscii(c) && (c == ' ' || (c >= '\t' && c <= '\r') || c == '-') ? 1 : 0;
}

void StrRemoveWhitespace(vxstring& text) {
  if (text.empty()) return;
  unsigned int first = 0;
  while (first < text.size() && VX_isspace(text[first])) ++first;
  if (first == text.size() || text[first] == '\0') {
    text.clear();
    return;
  }
  // The backward scan never passes `first`, which is known not to be a space, and the tail is
  // erased before the head so both indices stay valid: "- abc -" gives first 2 and last 4, then "-
  // abc", then "abc".
  unsigned int last = text.size() - 1;
  while (last > first && VX_isspace(text[last])) --last;
  text.erase(last + 1);
  text.erase(0, first);
}

void StrBreakUpIntoWords(const vxstring& text, std::vector<vxstring>& words) {
  // Collected apart, so that `text` may be an element of `words`.
  std::vector<vxstring> found;
  const char* p = text.c_str();
  while (*p != '\0') {
    while (*p != '\0' && !IsWordCharacter(*p)) ++p;
    const char* start = p;
    while (IsWordCharacter(*p)) ++p;
    if (p != start) found.emplace_back(start, static_cast<unsigned int>(p - start));
  }
  words.swap(found);
}

void StrJoinFromWords(const std::vector<vxstring>& words, vxstring& out) {
  vxstring joined;  // `out` may be one of the words
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i != 0) joined += ' ';
    joined += words[i];
  }
  out.swap(joined);
}

vxstring StrJoinFromWords(const std::set<vxstring>& words) {
  constexpr unsigned int kMaxLength = 999;
  vxstring joined;
  for (const vxstring& word : words) {
    if (joined.size() > kMaxLength) break;  // the rest would be cut anyway
    joined += ' ';
    joined += word;
  }
  // Index 1 drops the space added before the first word; an empty set leaves `joined` empty, so
  // index 1 is past its end and substr throws.
  return joined.substr(1, kMaxLength);
}

char* strtoknoeat(char* text, const char* delimiter) {
  char* start = text ? text : g_resume.load();
  if (start == nullptr) return nullptr;
  char* match = delimiter != nullptr && *delimiter != '\0' ? std::strstr(start, delimiter) : nullptr;
  if (match != nullptr) *match = '\0';
  // Resuming one past the written NUL means a delimiter "ab" leaves its "b" at the head of the
  // next field; with no match the position is cleared, so the next call returns null.
  g_resume.store(match ? match + 1 : nullptr);
  return start;
}

vxstring BSTR2String(unsigned short* text) {
  if (text == nullptr) return vxstring();
  std::size_t length = 0;
  while (text[length] != 0) ++length;
  std::string narrow;
  if (!vx::platform::WideToNarrow(text, length, &narrow)) return vxstring();
  return vxstring(narrow.data(), static_cast<unsigned int>(narrow.size()));
}
