/*
 * Checks CvxTextBuff against its header's promises: a null text reads as "" everywhere, copies and
 * moves are deep, containers join with single spaces, resize gives empty room of the requested
 * size, and ordering by collation stays consistent while compare() goes by bytes. Each test builds
 * small texts and reads them back through the Text helper.
 */
#include "foundation/text_buff.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <type_traits>

namespace {

// Reads through operator const char*, so a null buffer yields "" instead of failing to build the
// std::string.
std::string Text(const CvxTextBuff& b) { return static_cast<const char*>(b); }

TEST(CvxTextBuffTest, NullReadsAsEmpty) {
  CvxTextBuff none;
  EXPECT_EQ(Text(none), "");
  EXPECT_EQ(none.size(), 0u);
  CvxTextBuff from_null(static_cast<const char*>(nullptr));
  EXPECT_EQ(Text(from_null), "");
  EXPECT_TRUE(none == from_null);
  EXPECT_EQ(none.compare(from_null), 0);
  EXPECT_TRUE(none < CvxTextBuff("a"));
}

TEST(CvxTextBuffTest, CopiesAreDeep) {
  char source[] = "abc";
  CvxTextBuff a(source);
  source[0] = 'x';
  EXPECT_EQ(Text(a), "abc");
  CvxTextBuff b(a);
  a.resize(5);
  EXPECT_EQ(Text(b), "abc");
  a = b;
  b.clear();
  EXPECT_EQ(Text(a), "abc");
  a = a;  // self-assignment keeps the text
  EXPECT_EQ(Text(a), "abc");
  CvxTextBuff null_copy(b);
  a = null_copy;
  EXPECT_EQ(a.size(), 0u);
  // The assignment stores "m" in b first, then the move leaves b null, which reads as "".
  CvxTextBuff moved(std::move(b = "m"));
  EXPECT_EQ(Text(moved), "m");
  EXPECT_EQ(Text(b), "");
}

TEST(CvxTextBuffTest, JoinsContainersWithSingleSpaces) {
  CvxTextBuff from_vector(std::vector<CvxTextBuff>{"ab", "c"});
  EXPECT_EQ(Text(from_vector), "ab c");
  EXPECT_EQ(from_vector.size(), 4u);
  // Null and "" elements still take their separator: "" + ' ' + "x" + ' ' + "" gives " x ".
  EXPECT_EQ(Text(CvxTextBuff(std::vector<CvxTextBuff>{CvxTextBuff(), "x", ""})), " x ");
  EXPECT_EQ(Text(CvxTextBuff(std::set<CvxTextBuff>{"b", "a"})), "a b");
  // An empty container gives the empty text.
  EXPECT_EQ(Text(CvxTextBuff(std::vector<CvxTextBuff>{})), "");
  CvxTextBuff assigned("old");
  assigned = std::set<CvxTextBuff>{};
  EXPECT_EQ(assigned.size(), 0u);
  assigned = std::vector<CvxTextBuff>{"one", "two"};
  EXPECT_EQ(Text(assigned), "one two");
}

TEST(CvxTextBuffTest, ResizeGivesEmptyRoomToFillIn) {
  CvxTextBuff b("previous");
  b.resize(10);
  EXPECT_EQ(b.size(), 0u);
  char* room = const_cast<char*>(static_cast<const char*>(b));
  // Filling all ten bytes keeps the expectation below only if the NUL that resize placed after
  // them is still in place.
  std::memset(room, 'x', 10);  // n characters fit before the final NUL
  EXPECT_EQ(Text(b), std::string(10, 'x'));
  b.resize(0);
  EXPECT_EQ(b.size(), 0u);
  // n + 1 does not fit in 32 bits: refused, the text kept.
  b = "kept";
  EXPECT_THROW(b.resize(0xFFFFFFFFu), std::length_error);
  EXPECT_EQ(Text(b), "kept");
}

TEST(CvxTextBuffTest, OrdersByCollationAndComparesByBytes) {
  // In bytes 'B' (0x42) precedes 'a' (0x61), whatever the collation says.
  EXPECT_LT(CvxTextBuff("B").compare("a"), 0);
  // strcmp compares as unsigned char, so 0xE4 sorts above 'z' (0x7A).
  EXPECT_GT(CvxTextBuff("\xE4").compare("z"), 0);
  const char* texts[] = {"", "a", "B", "b", "co-op", "coop", "cop", "\xC3\xA9"};
  for (const char* x : texts) {
    for (const char* y : texts) {
      SCOPED_TRACE(std::string(x) + " / " + y);
      CvxTextBuff a(x), b(y);
      // Exactly one of <, ==, > holds, and they mirror each other.
      EXPECT_EQ(int{a < b} + int{a == b} + int{a > b}, 1);
      EXPECT_EQ(a < b, b > a);
      EXPECT_EQ(a == b, b == a);
    }
  }
  // The set is ordered by operator<, so its neighbours must be strictly increasing.
  std::set<CvxTextBuff> sorted(std::begin(texts), std::end(texts));
  for (auto it = sorted.begin(); std::next(it) != sorted.end(); ++it) EXPECT_TRUE(*it < *std::next(it));
}

}  // namespace
