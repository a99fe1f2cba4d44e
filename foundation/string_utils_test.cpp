/*
 * Checks the free string functions against the standard C library and against fixed tables of
 * cases. Each table test runs every case under SCOPED_TRACE, so a failure names its input. Several
 * cases use embedded NULs to show that processing stops there while the stored size is kept. The
 * strtoknoeat tests depend on its process-wide position, so each loop drains its text to the end
 * before the next case starts.
 */
#include "foundation/string_utils.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/text_conversion.h"

namespace {

// Reduces a comparison result to -1, 0 or 1, since only its sign is specified.
int Sign(int v) { return (v > 0) - (v < 0); }

// Turns vxstrings into std::string with their full size, so gtest can compare and print word
// lists.
std::vector<std::string> Plain(const std::vector<vxstring>& words) {
  std::vector<std::string> out;
  for (const auto& w : words) out.emplace_back(w.c_str(), w.size());
  return out;
}

TEST(StringClassTest, AsciiOnlyOverTheWholeDomain) {
  // The test binary never calls setlocale: the C library's classes are the
  // "C" locale's.
  for (int c = -256; c < 512; ++c) {
    SCOPED_TRACE(c);
    const bool ascii = c >= 0 && c <= 127;
    EXPECT_EQ(VX_isalpha(c) != 0, ascii && std::isalpha(c) != 0);
    EXPECT_EQ(VX_isalnum(c) != 0, ascii && std::isalnum(c) != 0);
    EXPECT_EQ(VX_isdigit(c) != 0, ascii && std::isdigit(c) != 0);
    EXPECT_EQ(VX_isprint(c) != 0, ascii && std::isprint(c) != 0);
    // The hyphen is the only character the library adds to the standard space class.
    EXPECT_EQ(VX_isspace(c), ascii && (std::isspace(c) != 0 || c == '-') ? 1 : 0);
  }
  EXPECT_EQ(VX_isspace('-'), 1);
  EXPECT_EQ(VX_isspace(0xA0), 0);
  EXPECT_EQ(VX_isalpha(200), 0);
  EXPECT_EQ(VX_isalpha(static_cast<char>(0xC4)), 0);  // sign-extended
}

TEST(StringCompareTest, ByteOrderUpToTheFirstNul) {
  // Size 4 with a NUL at index 2: comparison must see only "ab".
  const vxstring embedded("ab\0c", 4);
  EXPECT_EQ(StrCompare(embedded, "ab"), 0);
  EXPECT_EQ(StrCompare("ab", embedded), 0);
  EXPECT_EQ(StrCompare(embedded, vxstring("ab")), 0);
  EXPECT_LT(StrCompare(vxstring("B"), "a"), 0);
  EXPECT_GT(StrCompare("\xE4", vxstring("z")), 0);  // unsigned bytes
  EXPECT_GT(StrCompare(vxstring("a"), nullptr), 0);
  EXPECT_EQ(StrCompare(nullptr, vxstring()), 0);
}

TEST(StringCompareTest, NoCaseFoldsOnlyAsciiLettersToLowerCase) {
  const struct {
    const char* a;
    const char* b;
    int sign;
  } cases[] = {
      {"ABC", "abc", 0},   {"abc", "ABD", -1}, {"Abc", "ab", 1},
      {"_", "A", -1},      // '_' (0x5F) sorts before 'a', not after 'A'
      {"\xC4", "\xE4", -1},  // no folding beyond ASCII
      {"", "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " / " + c.b);
    EXPECT_EQ(Sign(StrCompareNoCase(vxstring(c.a), c.b)), c.sign);
    EXPECT_EQ(Sign(StrCompareNoCase(c.a, vxstring(c.b))), c.sign);
    EXPECT_EQ(Sign(StrCompareNoCase(vxstring(c.a), vxstring(c.b))), c.sign);
  }
}

TEST(StringCaseTest, FoldsInPlaceUpToTheFirstNul) {
  // The bytes after the NUL and the non-ASCII 0xC4 must come through both foldings unchanged.
  vxstring s("AbC\xC4z\0QrS", 9);
  StrToLower(s);
  EXPECT_EQ(s, vxstring("abc\xC4z\0QrS", 9));
  StrToUpper(s);
  EXPECT_EQ(s, vxstring("ABC\xC4Z\0QrS", 9));
}

TEST(StringTrimTest, RemovesSpacesAndHyphensFromBothEnds) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"- abc -", "abc"},
      {"--", ""},
      {"  -hello world- ", "hello world"},
      {"   ", ""},
      {"", ""},
      {"abc", "abc"},
      {"\t a-b \r\n", "a-b"},
      {"x", "x"},
      {std::string(" \0x", 3), ""},  // the first kept character is a NUL
      {std::string("x \0", 3), std::string("x \0", 3)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    vxstring s(c.in.data(), static_cast<unsigned>(c.in.size()));
    StrRemoveWhitespace(s);
    EXPECT_EQ(std::string(s.c_str(), s.size()), c.out);
  }
}

TEST(StringWordsTest, SplitsAtEveryCharacterButLettersDigitsAndQuotes) {
  const struct {
    const char* text;
    std::vector<std::string> words;
  } cases[] = {
      {"a,b;c", {"a", "b", "c"}},
      {"say \"hi\" now", {"say", "\"hi\"", "now"}},
      {"don't stop-me", {"don", "t", "stop", "me"}},
      {"", {}},
      {" ,;- ", {}},
      {"  lead and trail  ", {"lead", "and", "trail"}},
      {"caf\xC3\xA9 ok", {"caf", "ok"}},
      {"a1 2b", {"a1", "2b"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const vxstring text(c.text);
    // A stale entry shows the output is replaced, not appended to.
    std::vector<vxstring> words = {"stale"};
    StrBreakUpIntoWords(text, words);
    EXPECT_EQ(Plain(words), c.words);
    EXPECT_EQ(text, c.text);  // the caller's text keeps its separators
  }
  vxstring stops("ab\0cd", 5);
  std::vector<vxstring> words;
  StrBreakUpIntoWords(stops, words);
  EXPECT_EQ(Plain(words), std::vector<std::string>{"ab"});
  // The text may be one of the words it replaces.
  words = {"x y"};
  // words[0] is both input and output; the local collection in the function makes this work.
  StrBreakUpIntoWords(words[0], words);
  EXPECT_EQ(Plain(words), (std::vector<std::string>{"x", "y"}));
}

TEST(StringWordsTest, JoinsAVectorWithSingleSpaces) {
  vxstring out("stale");
  StrJoinFromWords(std::vector<vxstring>{"x", "y", "z"}, out);
  EXPECT_EQ(out, "x y z");
  StrJoinFromWords(std::vector<vxstring>{}, out);
  EXPECT_EQ(out, "");
  // An empty word still gets its separator, so the join starts with a space.
  StrJoinFromWords(std::vector<vxstring>{"", "a"}, out);
  EXPECT_EQ(out, " a");
  std::vector<vxstring> words = {"p", "q"};
  StrJoinFromWords(words, words[0]);  // the output may be one of the words
  EXPECT_EQ(words[0], "p q");
}

TEST(StringWordsTest, JoinsASetInOrderCutAt999) {
  EXPECT_EQ(StrJoinFromWords(std::set<vxstring>{"b", "a"}), "a b");
  std::set<vxstring> many;
  std::string full;
  // 300 five-character words with spaces make 1799 characters, well past the 999 cut.
  for (int i = 0; i < 300; ++i) {
    char word[8];
    std::snprintf(word, sizeof word, "w%04d", i);
    many.insert(word);
    full += (i ? " " : "") + std::string(word);
  }
  vxstring joined = StrJoinFromWords(many);
  EXPECT_EQ(std::string(joined.c_str(), joined.size()), full.substr(0, 999));
  // Exactly 999 is not cut; the empty join has no index 1.
  EXPECT_EQ(StrJoinFromWords(std::set<vxstring>{vxstring(999, 'a')}).size(), 999u);
  try {
    StrJoinFromWords(std::set<vxstring>{});
    ADD_FAILURE() << "no exception";
  } catch (const std::out_of_range& e) {
    // The exception text is checked as well as its type.
    EXPECT_STREQ(e.what(), "invalid string position");
  }
}

TEST(StrtoknoeatTest, KeepsEmptyFieldsAndMatchesTheWholeDelimiter) {
  const struct {
    const char* text;
    const char* delimiter;
    std::vector<std::string> fields;
  } cases[] = {
      {"a,,b", ",", {"a", "", "b"}},
      {"a,", ",", {"a", ""}},
      {",", ",", {"", ""}},
      {"", ",", {""}},
      {"abc", ",", {"abc"}},
      {"x, y,z", ", ", {"x", " y,z"}},
      // The rest of a multi-character delimiter begins the next field.
      {"xabyabz", "ab", {"x", "by", "bz"}},
      {"abc", "", {"abc"}},
      {"abc", nullptr, {"abc"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // strtoknoeat writes into its text, so each case gets a writable copy with its NUL.
    std::vector<char> buffer(c.text, c.text + std::strlen(c.text) + 1);
    std::vector<std::string> fields;
    for (char* f = strtoknoeat(buffer.data(), c.delimiter); f; f = strtoknoeat(nullptr, c.delimiter)) {
      fields.emplace_back(f);
      // Stops a runaway loop if the resume position were never cleared.
      ASSERT_LE(fields.size(), 10u);
    }
    EXPECT_EQ(fields, c.fields);
    EXPECT_EQ(strtoknoeat(nullptr, c.delimiter), nullptr);  // stays at the end
  }
}

TEST(StrtoknoeatTest, OnePositionForTheWholeProcess) {
  char first[] = "a;b";
  char second[] = "x;y";
  EXPECT_STREQ(strtoknoeat(first, ";"), "a");
  EXPECT_STREQ(strtoknoeat(second, ";"), "x");
  // Starting the second text dropped the first text's position, so its "b" is never returned.
  EXPECT_STREQ(strtoknoeat(nullptr, ";"), "y");  // the first text is abandoned
  EXPECT_EQ(strtoknoeat(nullptr, ";"), nullptr);
}

TEST(Bstr2StringTest, ConvertsToTheNarrowCodeSet) {
  EXPECT_EQ(BSTR2String(nullptr), "");
  unsigned short empty[] = {0};
  EXPECT_EQ(BSTR2String(empty), "");
  // Only the units before the first 0 are converted.
  unsigned short ascii[] = {'h', 'i', '!', 0, 'x', 0};
  EXPECT_EQ(BSTR2String(ascii), "hi!");
  // The multibyte expectations below hold only for a UTF-8 narrow code set.
  if (std::strcmp(vx::platform::NarrowCodeSet(), "UTF-8") != 0)
    GTEST_SKIP() << "narrow code set " << vx::platform::NarrowCodeSet();
  const struct {
    std::vector<unsigned short> wide;
    const char* narrow;
  } cases[] = {
      {{0xE9, 0x20AC}, "\xC3\xA9\xE2\x82\xAC"},
      {{0xD83D, 0xDE00}, "\xF0\x9F\x98\x80"},  // U+1F600, a surrogate pair
      {{'a', 0xD800, 'b'}, "a?b"},               // unpaired high surrogate
      {{'a', 0xDC00}, "a?"},                     // unpaired low surrogate
      {{0xD800}, "?"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.narrow);
    std::vector<unsigned short> wide = c.wide;
    wide.push_back(0);
    EXPECT_EQ(BSTR2String(wide.data()), c.narrow);
  }
  // Longer than the converter's working buffer.
  std::vector<unsigned short> euros(3000, 0x20AC);
  euros.push_back(0);
  vxstring narrow = BSTR2String(euros.data());
  ASSERT_EQ(narrow.size(), 9000u);
  EXPECT_EQ(narrow.substr(8997), "\xE2\x82\xAC");
}

}  // namespace
