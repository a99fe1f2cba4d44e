/*
 * Checks ProfileText against the shared table of read cases, then checks the whole-section read
 * and the edits. Each edit must change only its own line and report whether the text changed. The
 * file also covers the name and value validators, both directions of the structure form, and
 * random non-text input, which must parse and keep its bytes as a prefix through a Set and a
 * DeleteSection.
 */
#include "platform/profile_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "platform/profile_read_cases_test.h"

namespace vx::platform {
namespace {

TEST(ProfileTextTest, ReadsValuesAsTheWindowsFunctionsDo) {
  for (const ProfileReadCase& c : kProfileReadCases) {
    SCOPED_TRACE(testing::Message() << "text: " << c.text << " [" << c.section << "] " << c.key);
    ProfileText doc(c.text);
    std::string_view v;
    bool found = doc.Find(c.section, c.key, &v);
    ASSERT_EQ(found, c.expected != nullptr);
    if (found) {
      EXPECT_EQ(v, c.expected);
    }
  }
}

TEST(ProfileTextTest, SectionLinesKeepQuotesAndKeylessLinesButNotComments) {
  // Section a occurs twice, the second time spelt A; its lines come from both occurrences in file
  // order. The comment and the blank line are dropped, " k = v " becomes "k=v", and the quotes of
  // q stay.
  ProfileText doc("[a]\r\n k = v \r\n;c\r\n\r\nno equals\r\nq=\"x\"\r\n[b]\r\ny=1\r\n[A]\r\nz=2\r\n");
  std::vector<std::string> lines;
  ASSERT_TRUE(doc.SectionLines("a", &lines));
  EXPECT_EQ(lines, (std::vector<std::string>{"k=v", "no equals", "q=\"x\"", "z=2"}));
  // A failed call leaves `lines` empty even though it held four entries before.
  EXPECT_FALSE(doc.SectionLines("missing", &lines));
  EXPECT_TRUE(lines.empty());
  // A section holding only a comment exists, so the call succeeds with no lines.
  ProfileText empty("[e]\r\n;only a comment\r\n");
  EXPECT_TRUE(empty.SectionLines("e", &lines));
  EXPECT_TRUE(lines.empty());
}

TEST(ProfileTextTest, EditsChangeOnlyTheirLine) {
  enum Op { kSet, kDeleteKey, kDeleteSection };
  struct Case {
    const char* before;
    Op op;
    const char* section;
    const char* key;
    const char* value;
    const char* after;  // null: unchanged, the edit reports no change
  } cases[] = {
      {"", kSet, "a", "k", "v", "[a]\r\nk=v\r\n"},
      {"; head\n[A]\nKey = 1\n;c\n", kSet, "a", "key", "2", "; head\n[A]\nKey=2\n;c\n"},
      {"[a]\r\nx=1\r\n\r\n[b]\r\n", kSet, "a", "y", "2", "[a]\r\nx=1\r\ny=2\r\n\r\n[b]\r\n"},
      {"[a]\r\nx=1\r\n;c\r\n", kSet, "a", "y", "2", "[a]\r\nx=1\r\n;c\r\ny=2\r\n"},
      {"[a]\nx=1", kSet, "a", "y", "2", "[a]\nx=1\r\ny=2\r\n"},
      {"[a]", kSet, "a", "y", "2", "[a]\r\ny=2\r\n"},
      {"[a]\nx=1", kSet, "a", "x", "3", "[a]\nx=3"},
      {"; c", kSet, "b", "k", "v", "; c\r\n[b]\r\nk=v\r\n"},
      {"; c\r", kSet, "b", "k", "v", "; c\r[b]\r\nk=v\r\n"},
      {"\xEF\xBB\xBF", kSet, "b", "k", "v", "\xEF\xBB\xBF[b]\r\nk=v\r\n"},
      {"[]\r\n", kSet, "", "k", "v", "[]\r\nk=v\r\n"},
      {"[a]\nk = v \n", kSet, "a", "k", "v", nullptr},
      {"[a]\nk=1\n[b]\n[a]\nk=2\n", kSet, "a", "k", "3", "[a]\nk=3\n[b]\n[a]\nk=2\n"},
      {"[a]\nk=1\nx=2\nK=3\n", kDeleteKey, "A", "k", nullptr, "[a]\nx=2\n"},
      {"[a]\nx=2\n", kDeleteKey, "a", "k", nullptr, nullptr},
      {"[a]\nk=1\n;c\n[b]\nx=1\n[A]\ny=2", kDeleteSection, "a", nullptr, nullptr, "[b]\nx=1\n"},
      {"[b]\nx=1\n", kDeleteSection, "a", nullptr, nullptr, nullptr},
  };
  // Cases worth tracing: with no final break, a new key first ends the last line with CR LF, while
  // replacing x keeps the missing break. A text ending in a lone CR needs no added break.
  // Rewriting " v " as v is no change. Of two occurrences of [a], only the first k=1 is rewritten.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "before: " << c.before);
    ProfileText doc(c.before);
    bool changed = false;
    switch (c.op) {
      case kSet: changed = doc.Set(c.section, c.key, c.value); break;
      case kDeleteKey: changed = doc.DeleteKey(c.section, c.key); break;
      case kDeleteSection: changed = doc.DeleteSection(c.section); break;
    }
    // A null `after` requires both: no change is reported and the text is byte for byte the same.
    EXPECT_EQ(changed, c.after != nullptr);
    EXPECT_EQ(doc.text(), c.after ? c.after : c.before);
  }
}

TEST(ProfileTextTest, NameAndValueRules) {
  EXPECT_TRUE(IsValidSectionName(""));
  EXPECT_TRUE(IsValidSectionName("SearchEngineCatalogDef My Documents"));
  for (const char* bad : {"a]", "[a", "a\rb", "a\nb"}) EXPECT_FALSE(IsValidSectionName(bad)) << bad;
  EXPECT_TRUE(IsValidKeyName("ws_sort_column"));
  // Keys are taken trimmed: "  " becomes empty, and " ;k" starts with ';'.
  for (const char* bad : {"", "  ", ";k", " ;k", "a=b", "[k", "k]", "a\rb", "a\nb"})
    EXPECT_FALSE(IsValidKeyName(bad)) << bad;
  // Cutting at the first CR keeps "[evil]" from becoming a section of its own.
  EXPECT_EQ(ProfileValueLine("a\r\n[evil]\r\nx=1"), "a");
  EXPECT_EQ(ProfileValueLine("a\nb"), "a");
  EXPECT_EQ(ProfileValueLine("\rb"), "");
  EXPECT_EQ(ProfileValueLine("plain"), "plain");
}

TEST(ProfileTextTest, StructureForm) {
  const unsigned char bytes[] = {0x00, 0x01, 0xAB, 0xFF};
  // The checksum is the 8-bit sum of the bytes. 00+01+AB+FF = 1AB gives AB, and "hello" sums to
  // 0x214, giving 14.
  EXPECT_EQ(EncodeProfileStruct(bytes, 4), "0001ABFFAB");
  EXPECT_EQ(EncodeProfileStruct("hello", 5), "68656C6C6F14");
  EXPECT_EQ(EncodeProfileStruct(nullptr, 0), "00");

  unsigned char out[4] = {9, 9, 9, 9};
  // Blanks around the text and lower-case digits are accepted.
  EXPECT_TRUE(DecodeProfileStruct(" 0001abFFab\t", out, 4));
  EXPECT_EQ(std::memcmp(out, bytes, 4), 0);
  EXPECT_TRUE(DecodeProfileStruct("00", nullptr, 0));

  struct Bad {
    const char* text;
    std::size_t size;
  } bad[] = {
      {"0001ABFFAB", 3}, {"0001ABFFAB", 5}, {"0001ABFFA", 4}, {"0001ABFGAB", 4},
      {"0001ABFFAC", 4}, {"", 0},           {"0001AB FFAB", 4}, {"\"0001ABFFAB\"", 4},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.text);
    unsigned char buf[8] = {7, 7, 7, 7, 7, 7, 7, 7};
    EXPECT_FALSE(DecodeProfileStruct(b.text, buf, b.size));
    // A failed decode must leave every byte of the buffer as it was.
    for (unsigned char c : buf) EXPECT_EQ(c, 7);
  }
}

// Files that are not text parse, and an edit of them keeps every byte it does
// not own and reads back.
TEST(ProfileTextTest, GarbageParsesAndEditsKeepIt) {
  // The fixed seed makes the random texts the same on every run.
  std::mt19937 rng(12345);
  // Cases: one 1 MiB line, an embedded NUL, and a cut-off byte-order mark.
  std::vector<std::string> texts = {std::string(1 << 20, 'x'), std::string("[a]\nk=v\0w\n", 11),
                                    "[[[]]]==\r\r\n\n;;", "\xEF\xBB"};
  const char alphabet[] = "[]=;\r\n \t\"'ab\0\xff";
  for (int i = 0; i < 200; ++i) {
    std::string t;
    std::size_t n = rng() % 200;
    // sizeof - 1 drops the literal's terminating NUL; the explicit \0 stays in the alphabet.
    for (std::size_t j = 0; j < n; ++j) t.push_back(alphabet[rng() % (sizeof alphabet - 1)]);
    texts.push_back(t);
  }
  for (const std::string& t : texts) {
    ProfileText doc(t);
    ASSERT_TRUE(doc.Set("new section", "key", "value"));
    std::string_view v;
    ASSERT_TRUE(doc.Find("new section", "key", &v));
    EXPECT_EQ(v, "value");
    EXPECT_EQ(doc.text().compare(0, t.size(), t), 0);
    ASSERT_TRUE(doc.DeleteSection("new section"));
    // Only the line break added before the new section may remain.
    EXPECT_EQ(doc.text().compare(0, t.size(), t), 0);
    // At most a CR LF added to end an unterminated last line may remain.
    EXPECT_LE(doc.text().size(), t.size() + 2);
  }
}

}  // namespace
}  // namespace vx::platform
