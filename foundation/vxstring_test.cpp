/*
 * Checks vxstring against std::string as a reference and against fixed expectations. Differential
 * applies the same random operation to both strings and, after each step, compares their content,
 * their answers and the kind of exception thrown. The tests that follow pin down the capacity
 * growth rule, the error messages, comparisons that involve NULs and high bytes, and Format's
 * sizing, dialect, %n counts, refusals and use of its own text. Expectations that depend on the
 * platform's C library come from CFormat, and those about positional arguments follow kPositional.
 */
#include "foundation/vxstring.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cwchar>
#include <random>
#include <stdexcept>
#include <string>

#include "foundation/string_resources_internal.h"
#include "platform/module.h"

namespace {

typedef vxstring::size_type size_type;

// Copies by data() and size(), so embedded NULs survive the conversion; a conversion through
// c_str() would stop at the first NUL.
std::string Std(const vxstring& s) { return std::string(s.data(), s.size()); }

// Positions of vxstring are 32-bit; npos maps to std::string::npos.
std::size_t StdPos(size_type pos) { return pos == vxstring::npos ? std::string::npos : pos; }

// Runs after every differential step: capacity never drops below the 15-character inline minimum
// or below size, and the text stays NUL-terminated at size(). An ASSERT here leaves only this
// helper, so callers check HasFatalFailure.
void ExpectInvariants(const vxstring& s) {
  ASSERT_GE(s.capacity(), 15u);
  ASSERT_GE(s.capacity(), s.size());
  ASSERT_EQ(s.c_str()[s.size()], '\0');
}

// Applies the same random operation to a vxstring and a std::string and
// checks that both end with the same content, return the same answers and
// throw the same kind of exception.
class Differential {
 public:
  // A fixed seed replays the same sequence of operations, so a failing run can be repeated
  // exactly.
  explicit Differential(unsigned seed) : m_rng(seed) {}

  // Every parameter is drawn before either side runs, so both strings get identical values.
  // Position() and Text() read m_ref's size, which equals m_vx's because the previous step
  // compared them.
  void Step() {
    const int op = Pick(0, 27);
    const size_type pos = Position();
    const size_type n = Count();
    const std::string text = Text();
    const char c = static_cast<char>('a' + Pick(0, 3));
    // Records the reference content before the operation, so a failure report shows the input that
    // produced it.
    SCOPED_TRACE("op " + std::to_string(op) + " on \"" + m_ref + "\" pos " + std::to_string(pos) + " n " +
                 std::to_string(n) + " text \"" + text + "\"");
    // Query operations return their result. Mutating ones fall through to a hash of the whole
    // string, so the content is compared as an answer as well.
    Apply([&](vxstring& v) -> long long {
            switch (op) {
              case 0: v.append(text.c_str()); break;
              case 1: v.append(text.c_str(), static_cast<size_type>(text.size())); break;
              case 2: v.append(n % 40, c); break;
              case 3: v.push_back(c); break;
              case 4: v.assign(text.c_str()); break;
              // Both sides take the substring of text at pos; a pos past text's end must throw
              // out_of_range on both.
              case 5: v.assign(vxstring(text.c_str()), pos, n); break;
              case 6: v.insert(pos, text.c_str()); break;
              case 7: v.insert(pos, n % 40, c); break;
              case 8: v.erase(pos, n); break;
              case 9: v.replace(pos, n, text.c_str()); break;
              case 10: v.replace(pos, n, n % 7, c); break;
              case 11: v.resize(n % 70, c); break;
              case 12: return Hash(v.substr(pos, n));
              case 13: return Npos(v.find(text.c_str(), pos));
              case 14: return Npos(v.rfind(text.c_str(), pos));
              case 15: return Npos(v.find_first_of(text.c_str(), pos));
              case 16: return Npos(v.find_last_of(text.c_str(), pos));
              case 17: return Npos(v.find_first_not_of(text.c_str(), pos));
              case 18: return Npos(v.find_last_not_of(text.c_str(), pos));
              case 19: return Sign(v.compare(pos, n, text.c_str()));
              // Cases 20 to 23 take their source from the string itself. The reference side copies
              // first (std::string(r), substr), so vxstring must give the result of a source that
              // does not overlap the destination.
              case 20: v.append(v, pos, n); break;            // source inside the string
              case 21: v.insert(pos, v.c_str(), v.size()); break;
              // Replaces with the second half of the string: for size 5 the source starts at
              // offset 2 and is 3 characters long.
              case 22: v.replace(pos, n, v.c_str() + (v.size() / 2), v.size() - v.size() / 2); break;
              case 23: v.assign(v.c_str() + v.size() / 3, v.size() / 3); break;
              // Returned as unsigned char, so a byte 0xE9 gives the same answer whether char is
              // signed or not.
              case 24: return static_cast<unsigned char>(v.at(pos));
              case 25: {
                char buf[80];
                // copy throws out_of_range when pos is past the end; otherwise it copies min(n %
                // 80, size - pos) bytes.
                size_type k = v.copy(buf, n % 80, pos);
                return Hash(vxstring(buf, k));
              }
              case 26: v = vxstring(v); break;
              case 27: { vxstring other(text.c_str()); v.swap(other); break; }
            }
            return Hash(v);
          },
          [&](std::string& r) -> long long {
            // Maps vxstring's 32-bit npos onto std::string::npos, so "to the end" means the same
            // on both sides; other values are widened unchanged.
            std::size_t p = StdPos(pos), k = StdPos(n);
            switch (op) {
              case 0: r.append(text); break;
              case 1: r.append(text); break;
              case 2: r.append(n % 40, c); break;
              case 3: r.push_back(c); break;
              case 4: r.assign(text); break;
              case 5: r.assign(text, p, k); break;
              case 6: r.insert(p, text); break;
              case 7: r.insert(p, n % 40, c); break;
              case 8: r.erase(p, k); break;
              case 9: r.replace(p, k, text); break;
              case 10: r.replace(p, k, n % 7, c); break;
              case 11: r.resize(n % 70, c); break;
              case 12: return Hash(r.substr(p, k));
              case 13: return NposStd(r.find(text, p));
              case 14: return NposStd(r.rfind(text, p));
              case 15: return NposStd(r.find_first_of(text, p));
              case 16: return NposStd(r.find_last_of(text, p));
              case 17: return NposStd(r.find_first_not_of(text, p));
              case 18: return NposStd(r.find_last_not_of(text, p));
              case 19: return Sign(r.compare(p, k, text));
              case 20: r.append(std::string(r), p, k); break;
              case 21: r.insert(p, std::string(r)); break;
              case 22: r.replace(p, k, r.substr(r.size() / 2)); break;
              case 23: r.assign(r.substr(r.size() / 3, r.size() / 3)); break;
              case 24: return static_cast<unsigned char>(r.at(p));
              case 25: {
                char buf[80];
                std::size_t got = r.copy(buf, n % 80, p);
                return Hash(std::string(buf, got));
              }
              case 26: r = std::string(r); break;
              case 27: r = text; break;
            }
            return Hash(r);
          });
    // Both strings lose the same 300 bytes, so they stay equal while their length stays bounded.
    if (m_ref.size() > 600) {  // keep the strings short enough to stay fast
      m_vx.erase(0, 300);
      m_ref.erase(0, 300);
    }
  }

 private:
  // vxstring runs first, then the reference. Only out_of_range and length_error are caught; any
  // other exception escapes and fails the test. Answers are compared only when neither side threw,
  // but content is always compared, so a throwing operation must leave vxstring as std::string is
  // left.
  template <class V, class R>
  void Apply(V on_vx, R on_ref) {
    std::string vx_error, ref_error;
    long long vx_answer = 0, ref_answer = 0;
    try {
      vx_answer = on_vx(m_vx);
    } catch (const std::out_of_range&) {
      vx_error = "out_of_range";
    } catch (const std::length_error&) {
      vx_error = "length_error";
    }
    try {
      ref_answer = on_ref(m_ref);
    } catch (const std::out_of_range&) {
      ref_error = "out_of_range";
    } catch (const std::length_error&) {
      ref_error = "length_error";
    }
    ASSERT_EQ(vx_error, ref_error);
    if (vx_error.empty()) {
      ASSERT_EQ(vx_answer, ref_answer);
    }
    ASSERT_EQ(Std(m_vx), m_ref);
    ExpectInvariants(m_vx);
  }

  // Both bounds are inclusive.
  int Pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(m_rng); }
  // One draw in ten gives npos and one gives 1 to 3 past the end, which provokes out_of_range.
  // Otherwise the position is uniform over 0..size, with size itself valid for insert but not for
  // at.
  size_type Position() {
    int k = Pick(0, 9);
    if (k == 0) return vxstring::npos;
    if (k == 1) return static_cast<size_type>(m_ref.size() + Pick(1, 3));  // past the end
    return static_cast<size_type>(Pick(0, static_cast<int>(m_ref.size())));
  }
  // One draw in six gives npos, otherwise 0 to 30.
  size_type Count() { return Pick(0, 5) == 0 ? vxstring::npos : static_cast<size_type>(Pick(0, 30)); }
  // Up to 20 letters from 'a' to 'e'. One text in nine ends with byte 0xE9, so bytes above 0x7F
  // are covered.
  std::string Text() {
    std::string t(static_cast<std::size_t>(Pick(0, 20)), ' ');
    for (char& ch : t) ch = static_cast<char>('a' + Pick(0, 4));
    if (Pick(0, 8) == 0) t += std::string(1, '\xE9');
    return t;
  }
  // Shifting right by 2 keeps a 64-bit hash within long long range, so the conversion cannot
  // overflow.
  static long long Hash(const vxstring& s) { return static_cast<long long>(std::hash<std::string>()(Std(s)) >> 2); }
  static long long Hash(const std::string& s) { return static_cast<long long>(std::hash<std::string>()(s) >> 2); }
  // Not found becomes -1 on both sides, since vxstring's npos (0xFFFFFFFF) and std::string's
  // differ in width.
  static long long Npos(size_type p) { return p == vxstring::npos ? -1LL : static_cast<long long>(p); }
  static long long NposStd(std::size_t p) { return p == std::string::npos ? -1 : static_cast<long long>(p); }
  static int Sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

  std::mt19937 m_rng;
  vxstring m_vx;
  std::string m_ref;
};

// 8 seeds of 4000 steps each. The test stops at the first fatal failure, because later steps would
// start from strings that already differ.
TEST(VxStringTest, BehavesAsStdStringOverRandomOperations) {
  for (unsigned seed = 1; seed <= 8; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    Differential d(seed);
    for (int i = 0; i < 4000; ++i) {
      d.Step();
      if (testing::Test::HasFatalFailure()) return;
    }
  }
}

// Reported capacity equals size | 15, with 15 held inline: 16 characters give 31 and 32 give 47.
TEST(VxStringTest, GrowthRule) {
  vxstring s;
  EXPECT_EQ(s.capacity(), 15u);
  s.assign(15, 'x');
  EXPECT_EQ(s.capacity(), 15u);  // 15 characters fit inline
  s.push_back('y');
  EXPECT_EQ(s.capacity(), 31u);
  for (int i = 0; i < 15; ++i) s.push_back('z');
  EXPECT_EQ(s.capacity(), 31u);
  s.push_back('!');  // the 32nd character takes the next 16-step block
  EXPECT_EQ(s.capacity(), 47u);

  vxstring r;
  // 100 | 15 = 111.
  r.reserve(100);
  EXPECT_EQ(r.capacity(), 111u);
  r.reserve(20);  // reserve never shrinks
  EXPECT_EQ(r.capacity(), 111u);
  r.assign("abc");  // fits the capacity: the heap block is kept
  EXPECT_EQ(r.capacity(), 15u) << "an assignment of 15 characters or fewer returns to the inline array";

  // 40 | 15 = 47.
  vxstring h(40, 'q');
  EXPECT_EQ(h.capacity(), 47u);
  h.assign(20, 'w');  // fits: storage reused
  EXPECT_EQ(h.capacity(), 47u);
  h.append(3, 'e');  // an append never trims
  EXPECT_EQ(h.capacity(), 47u);
  const char range[] = "abc";
  h.assign(range, range + 3);  // a short range assignment trims as well
  EXPECT_EQ(h.capacity(), 15u);
  EXPECT_EQ(h, "abc");
  // The source is part of the string's own heap block while the string moves back to the inline
  // array.
  vxstring self(40, 'q');
  self.assign(self, 30, 5);
  EXPECT_EQ(self.capacity(), 15u);
  EXPECT_EQ(self, "qqqqq");
}

// The reported capacity follows the growth rule at every step, while the
// block behind it grows geometrically: a string built one character at a time
// moves to a new block a logarithmic number of times, not once every 16
// characters.
TEST(VxStringTest, AppendsMoveTheTextALogarithmicNumberOfTimes) {
  vxstring s;
  const char* block = s.data();
  int moves = 0;
  // 2^18 single-character appends, with the rule checked at each one; for example size 100 gives
  // 111.
  for (size_type i = 1; i <= (1u << 18); ++i) {
    s.push_back(static_cast<char>('a' + i % 26));
    if (s.data() != block) {
      ++moves;
      block = s.data();
    }
    ASSERT_EQ(s.capacity(), s.size() | 15u) << "at size " << s.size();
  }
  // Fewer than 48 block changes over 262144 appends, where one change every 16 characters would
  // give about 16000.
  EXPECT_LT(moves, 48);
  // i starts at 1, so index 12345 holds the character pushed when i was 12346.
  EXPECT_EQ(s[12345], static_cast<char>('a' + 12346 % 26));
  s.assign("short");  // the trim to the inline buffer still holds
  EXPECT_EQ(s.capacity(), 15u);
  vxstring r;
  r.reserve(100);
  // The size becomes 200, and 200 | 15 = 207.
  r.append(200, 'x');  // a fresh reservation grows as the rule says
  EXPECT_EQ(r.capacity(), 207u);
}

// Each failing call must throw the stated type and message and leave "abc" untouched.
TEST(VxStringTest, ErrorsCarryTheirMessagesAndKeepTheContent) {
  vxstring s("abc");
  try {
    s.at(3);
    FAIL() << "at(size) did not throw";
  } catch (const std::out_of_range& e) {
    EXPECT_STREQ(e.what(), "invalid string position");
  }
  try {
    s.insert(4, "x");
    FAIL() << "insert past the end did not throw";
  } catch (const std::out_of_range& e) {
    EXPECT_STREQ(e.what(), "invalid string position");
  }
  try {
    // 0xFFFFFFFF is one above max_size (0xFFFFFFFE).
    s.reserve(0xFFFFFFFFu);
    FAIL() << "reserve past max_size did not throw";
  } catch (const std::length_error& e) {
    EXPECT_STREQ(e.what(), "string too long");
  }
  EXPECT_THROW(s.append(0xFFFFFFFEu, 'x'), std::length_error);  // 3 + max_size
  EXPECT_THROW(s.resize(0xFFFFFFFFu), std::length_error);
  // Position 4 lies past size 3, so the copy constructor throws out_of_range.
  EXPECT_THROW(vxstring(s, 4), std::out_of_range);
  EXPECT_EQ(s, "abc");
  EXPECT_EQ(s.max_size(), 0xFFFFFFFEu);
  EXPECT_EQ(vxstring::npos, 0xFFFFFFFFu);
}

// Equality covers the whole size: "a\0b" of size 3 differs from "a", although its c_str() reads as
// "a".
TEST(VxStringTest, EqualityWithCText) {
  struct Case {
    vxstring s;
    const char* text;
    bool equal;
  } cases[] = {
      {vxstring("abc"), "abc", true},  {vxstring("ab"), "abc", false},
      {vxstring("abc"), "ab", false},  {vxstring(""), "", true},
      {vxstring(""), "a", false},      {vxstring("a\0b", 3), "a", false},
      {vxstring("a\0", 2), "a", false}, {vxstring("\xE9"), "\xE9", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.s == c.text, c.equal);
    EXPECT_EQ(c.text == c.s, c.equal);
    EXPECT_EQ(c.s != c.text, !c.equal);
    EXPECT_EQ(c.s.compare(c.text) == 0, c.equal);
  }
}

TEST(VxStringTest, EmbeddedNulsAndByteOrder) {
  vxstring a("ab\0cd", 5);
  EXPECT_EQ(a.size(), 5u);
  EXPECT_EQ(a.find('c'), 3u);
  // a and b first differ at index 4, after the NUL, so comparison must continue past embedded
  // NULs.
  vxstring b("ab\0ce", 5);
  EXPECT_LT(a, b);
  EXPECT_LT(vxstring("a"), vxstring("\xE9"));  // unsigned bytes: 0xE9 sorts after 'a'
  EXPECT_LT(vxstring("ab"), vxstring("abc"));
  vxstringset set{"b", "a", "ab"};
  EXPECT_EQ(*set.begin(), "a");
}

TEST(VxStringTest, FormatSizesItsStorageFromTheEstimate) {
  vxstring s;
  s.Format("%d-%s", 7, "ab");
  EXPECT_EQ(s, "7-ab");
  EXPECT_EQ(s.size(), 4u);
  // Capacities here imply a reservation of the estimate plus 32, rounded by the growth rule: 67 |
  // 15 = 79.
  EXPECT_EQ(s.capacity(), 79u);  // estimate 32 + 1 + 2, reserve 67

  vxstring nulltext;
  nulltext.Format("%s", static_cast<const char*>(nullptr));  // counts 6 in the estimate
  // 38 | 15 = 47.
  EXPECT_EQ(nulltext.capacity(), 47u);                         // reserve 6 + 32 = 38
}

// Formats with vxstring::Format.
template <class... Args>
std::string VxFormat(const char* fmt, Args... args) {
  vxstring s;
  s.Format(fmt, args...);
  return Std(s);
}

// What this platform's C library prints, for formats it accepts.
template <class... Args>
std::string CFormat(const char* fmt, Args... args) {
  // The first call only measures. The second writes into the string's own storage, where the
  // terminating NUL fits at out[size()].
  std::string out(static_cast<std::size_t>(std::snprintf(nullptr, 0, fmt, args...)), '\0');
  std::snprintf(&out[0], out.size() + 1, fmt, args...);
  return out;
}

#ifdef _WIN32
// Matches kCLibraryHasPositionalArguments; where it is false, a format that names an argument
// gives "".
constexpr bool kPositional = false;
#else
constexpr bool kPositional = true;
#endif

// All formatting happens while the array is built, and the loop only compares. Cases whose exact
// output belongs to the C library (%.300e, the grouping flag) expect CFormat's result.
TEST(VxStringTest, FormatCases) {
  // 5000 bytes checks that a text longer than the estimate's minimum still comes out whole.
  const std::string long_text(5000, 'x');
  const struct Case {
    const char* name;
    std::string got;
    std::string expected;
  } cases[] = {
      {"percent", VxFormat("%%"), "%"},
      {"fixed", VxFormat("%5.2f", 3.14159), " 3.14"},
      {"lone percent", VxFormat("abc%"), "abc"},
      {"lone percent after a conversion", VxFormat("%d%%%", 5), "5%"},
      {"int precision above 32 with sign", VxFormat("%+.40d", -5), "-" + std::string(39, '0') + "5"},
      {"negative %.300e", VxFormat("%.300e", -1.5), CFormat("%.300e", -1.5)},
      {"huge width from *", VxFormat("%*d", 100000, 1), std::string(99999, ' ') + "1"},
      {"negative width from * left-justifies", VxFormat("[%*d]", -5, 42), "[42   ]"},
      {"wide f", VxFormat("%400.300f", -1.0), CFormat("%400.300f", -1.0)},
      {"64-bit of this platform", VxFormat("%lld", -1234567890123LL), "-1234567890123"},
      {"characters", VxFormat("%c%c", 'o', 'k'), "ok"},
      {"text longer than the estimate's minimum", VxFormat("%s|%s", long_text.c_str(), "y"), long_text + "|y"},
      // The Windows size prefixes print the value passed.
      {"I64", VxFormat("%I64d", 1LL << 40), "1099511627776"},
      {"I64 unsigned hex", VxFormat("%I64x|%I64u", 0xFEDCBA9876543210ULL, 18446744073709551615ULL),
       "fedcba9876543210|18446744073709551615"},
      {"I32 then a text", VxFormat("%I32d %s", 7, "abc"), "7 abc"},
      {"I (pointer-sized) then a text", VxFormat("%Iu %s", static_cast<std::size_t>(5), "abc"), "5 abc"},
      {"I on a large size", VxFormat("%Ix", static_cast<std::size_t>(1) << 40), "10000000000"},
      {"narrow text with h on S", VxFormat("%hS|%-4hS|", "abc", "d"), "abc|d   |"},
      {"narrow character with h on C", VxFormat("%hC%hc", 'o', 'k'), "ok"},
      {"wide text and character", VxFormat("%S|%ls|%C", L"wide", L"er", static_cast<wint_t>(L'!')), "wide|er|!"},
      {"far and near prefixes", VxFormat("%Fs%Nd", "x", 3), "x3"},
      // Flags and forms the estimate does not follow: the result is still
      // complete and the arguments after them are read in step.
      {"grouping flag then a text", VxFormat("%'d %s", 1234567, "abc"), CFormat("%'d %s", 1234567, "abc")},
      // Positional arguments as the C library has them; the Windows one has
      // none, and a format that names an argument gives "" there.
      {"positional", VxFormat("%2$s-%1$d-%2$s", 5, "ab"), kPositional ? "ab-5-ab" : ""},
      {"positional width", VxFormat("[%2$*1$d]", 6, 42), kPositional ? "[    42]" : ""},
      // Windows integer sizes on texts, characters and pointers mean nothing;
      // on %n they give the width of the count (below).
      {"I64 on texts and characters", VxFormat("%I64s|%I32c|%IS|%s", "x", 'y', L"z", "b"), "x|y|z|b"},
      {"I on a pointer", VxFormat("%Ip|%s", static_cast<void*>(nullptr), "b"), CFormat("%p|%s", nullptr, "b")},
      // A format cut off inside a conversion keeps what came before it.
      {"ends after a prefix", VxFormat("abc%I64"), "abc"},
      {"ends after a width", VxFormat("%d|%5", 1), "1|"},
      {"ends after a precision and l", VxFormat("x%.3l"), "x"},
      // Mixing positional and sequential conversions makes the C library
      // read arguments from the wrong places: refused.
      {"positional mixed with sequential", VxFormat("%1$s %s", "a", "b"), ""},
      {"positional mixed with a sequential width", VxFormat("%1$*d", 5, 1), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.got, c.expected);
  }
}

TEST(VxStringTest, FormatStoresCountsInTheirWidth) {
  long long wide_count = -1;
  int count = -1;
  std::size_t size_count = ~std::size_t{0};
  vxstring s;
  s.Format("abcd%I64n|%I32n|%In", &wide_count, &count, &size_count);
  EXPECT_EQ(s, "abcd||");
  EXPECT_EQ(wide_count, 4);
  EXPECT_EQ(count, 5);
  EXPECT_EQ(size_count, 6u);
}

// A format that the C library rejects gives an empty string, also when the
// storage is larger than an int can count.
TEST(VxStringTest, FormatRejectedByTheCLibraryGivesEmpty) {
  vxstring s("keep");
  // 0x80000000 exceeds INT_MAX, which the room passed to the C library must not. The conversion
  // below fails either in the C library or in the walk (kCLibraryChecksWideText), and either way
  // "keep" is replaced by "".
  s.reserve(0x80000000u);
  s.Format("%s%S", "x", L"\u4e2d");  // no narrow form in this locale
  EXPECT_EQ(s, "");
}

// Arguments and even the format point into the string being overwritten, and the result must equal
// what separate copies would give. c_str() + 90 of 100 characters leaves 10 'k's.
TEST(VxStringTest, FormatMayUseItsOwnText) {
  vxstring s("abc");
  s.Format("%s-%s-%s", s.c_str(), s.c_str(), s.c_str());
  EXPECT_EQ(s, "abc-abc-abc");
  vxstring big(100, 'k');
  big.Format("<%s>", big.c_str() + 90);
  EXPECT_EQ(big, "<kkkkkkkkkk>");
  vxstring fmtself("%d!");
  fmtself.Format(fmtself.c_str(), 5);
  EXPECT_EQ(fmtself, "5!");
  // Positional and wide arguments are covered too; the result outgrows the
  // block that the arguments live in.
  vxstring pos(100, 'p');
  // 300 characters outgrow the capacity of 111, so new storage is taken while the arguments still
  // point into the old block.
  pos.Format("%1$s%1$s%1$s", pos.c_str());
  EXPECT_EQ(Std(pos), kPositional ? std::string(300, 'p') : "");
  vxstring wide(100, 'w');
  wide.Format("%hS%hS%hS", wide.c_str(), wide.c_str(), wide.c_str());
  EXPECT_EQ(Std(wide), std::string(300, 'w'));
  vxstring grouped(100, 'g');
  // The grouping flag stops the estimate's walk, so possible aliasing must be assumed rather than
  // detected.
  grouped.Format("%'d%s%s%s", 1, grouped.c_str(), grouped.c_str(), grouped.c_str());
  EXPECT_EQ(Std(grouped), "1" + std::string(300, 'g'));
}

TEST(VxStringTest, LoadStringA) {
  HINSTANCE self = vx::platform::SelfModule();
  vxstring s;
  EXPECT_TRUE(s.LoadStringA(vx::detail::kIdsLibraryName, self));
  EXPECT_EQ(s, "VXBase");

  vxstring longer;
  ASSERT_TRUE(longer.LoadStringA(vx::detail::kIdsLibraryDescription, self));
  // More than 255 characters means the first read cannot hold the whole resource.
  EXPECT_GT(longer.size(), 255u) << "the resource must be long enough to need the second attempt";
  EXPECT_EQ(longer.compare(0, 6, "VXBase"), 0);
  EXPECT_EQ(longer.back(), '.');
  EXPECT_EQ(longer.size(), std::strlen(longer.c_str()));

  // A failed load empties the string and returns false, as does a null module.
  vxstring missing("keep");
  EXPECT_FALSE(missing.LoadStringA(9999, self));
  EXPECT_EQ(missing, "");
  EXPECT_FALSE(missing.LoadStringA(vx::detail::kIdsLibraryName, nullptr));

  vxstring formatted("unchanged");
  formatted.Format(vx::detail::kIdsVersionFormat, self, "VXBase", 7u, 419u, 7u);
  EXPECT_EQ(formatted, "VXBase version 7.419.7");
  // An unknown format id leaves the string unchanged, unlike LoadStringA, which empties it.
  formatted.Format(9999u, self, 1);
  EXPECT_EQ(formatted, "VXBase version 7.419.7");
}

TEST(VxStringTest, ReplaceAndRemove) {
  vxstring s("banana");
  EXPECT_EQ(s.Replace('a', 'b'), 3);
  EXPECT_EQ(s, "bbnbnb");

  vxstring nul("aa\0aa", 5);
  // Only the two bytes before the NUL are counted and changed.
  EXPECT_EQ(nul.Replace('a', 'x'), 2);  // stops at the first NUL
  EXPECT_EQ(nul, vxstring("xx\0aa", 5));

  vxstring r("banana");
  EXPECT_EQ(r.Remove('a'), 3);
  EXPECT_EQ(r, "bnn");
  EXPECT_EQ(r.size(), 3u);
  vxstring rn("a\0a\0", 4);
  EXPECT_EQ(rn.Remove('a'), 2);  // over the whole size, NULs included
  EXPECT_EQ(rn, vxstring("\0\0", 2));
}

TEST(VxStringTest, IteratorsAndPositionLiteralsDoNotClash) {
  // A literal 0 must select the position overloads, not the iterator ones: ">hello", then
  // "<hello", then erase(0) removes everything from position 0.
  vxstring s("hello");
  s.insert(0, 1, '>');
  s.replace(0, 1, "<");
  s.erase(0);
  EXPECT_EQ(s, "");
  s = "abc";
  // "abc" becomes "aXbc", then erasing the last character gives "aXb".
  s.insert(s.begin() + 1, 'X');
  s.erase(s.end() - 1);
  EXPECT_EQ(s, "aXb");
  EXPECT_EQ(Std(vxstring(std::string(s.rbegin(), s.rend()).c_str())), "bXa");
  vxstring t(s.begin(), s.end());
  EXPECT_EQ(t, s);
}

}  // namespace
