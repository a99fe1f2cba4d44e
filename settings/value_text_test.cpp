/*
 * Drives the three number-text functions through tables of inputs and expected results, one loop
 * per table: doubles formatted as Windows "%f" texts, ints scanned along with the count of
 * characters read, and doubles scanned from texts that include ones outside a double's range.
 * SCOPED_TRACE or the streamed value names the failing row.
 */
#include "settings/value_text_internal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace vx::detail {
namespace {

// 1/128 and 127/128 end in a 5 at the seventh decimal, so they take the tie path and round away
// from zero; 0.0000004 is below half a unit and prints as zeros.
TEST(SettingValueTextTest, DoublesAreWrittenAsWindowsPrintsThem) {
  const double inf = std::numeric_limits<double>::infinity();
  struct {
    double value;
    const char* text;
  } cases[] = {
      {1.1, "1.100000"},          {7.419, "7.419000"},       {0.0, "0.000000"},
      {-0.0, "-0.000000"},        {1.0 / 128, "0.007813"},   {-1.0 / 128, "-0.007813"},
      {127.0 / 128, "0.992188"},  {0.5, "0.500000"},         {0.0000004, "0.000000"},
      {1e15, "1000000000000000.000000"},
      {inf, "1.#INF00"},          {-inf, "-1.#INF00"},
      {std::numeric_limits<double>::quiet_NaN(), "1.#QNAN0"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatSettingDouble(c.value), c.text) << c.value;
  // 1e300 in fixed form has 301 integer digits, plus the point and six decimals: 308 characters,
  // within the formatter's 400-byte buffer.
  EXPECT_EQ(FormatSettingDouble(1e300).size(), 301u + 7u);
}

// 4294967297 is 2^32 + 1 and wraps to 1; 2147483648 wraps to the lowest int; "- 1" fails because
// the digit must follow the sign directly.
TEST(SettingValueTextTest, IntsAreReadAsScanfReadsThem) {
  struct {
    const char* text;
    bool ok;
    int value;
    int consumed;
  } cases[] = {
      {"42", true, 42, 2},          {"  42 word", true, 42, 4},   {"\n\t-7x", true, -7, 4},
      {"+5", true, 5, 2},           {"12abc", true, 12, 2},       {"4294967297", true, 1, 10},
      {"2147483648", true, -2147483647 - 1, 10},                  {"abc", false, 0, 0},
      {"", false, 0, 0},            {"-", false, 0, 0},           {"- 1", false, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const char* p = c.text;
    std::int32_t v = 0;
    ASSERT_EQ(ScanSettingInt(&p, &v), c.ok);
    // Checked on failure too, when the pointer must not have moved.
    EXPECT_EQ(p - c.text, c.consumed);
    if (c.ok) {
      EXPECT_EQ(v, c.value);
    }
  }
}

TEST(SettingValueTextTest, DoublesAreReadWhateverFollows) {
  const std::string tiny = "0." + std::string(400, '0') + "1";
  const std::string tiny_negative = "-" + tiny + "e2";
  // 401 integer digits put the first significant digit at 10^400, so the read overflows and fails;
  // tiny's first digit is at 10^-401 and tiny_negative's at 10^-399, and both underflow to zero.
  const std::string huge = "1" + std::string(400, '0') + ".5";
  const std::string tiny_scaled_up = "0." + std::string(400, '0') + "1e500";  // 1e99
  const std::string huge_scaled_down = "1" + std::string(400, '0') + "e-500";  // 1e-100
  struct {
    const char* text;
    bool ok;
    double value;
  } cases[] = {
      {"1.100000", true, 1.1}, {"  2.5e3x", true, 2500}, {"+1.5", true, 1.5},
      {"-.5", true, -0.5},     {"1.#INF00", true, 1.0},  {"7", true, 7},
      // Underflow reads as zero, overflow fails (the read's -1.0).
      {"1e999", false, 0},     {"-1e999", false, 0},     {huge.c_str(), false, 0},
      {"1e-999", true, 0.0},   {tiny.c_str(), true, 0.0}, {tiny_negative.c_str(), true, -0.0},
      {"0.0000e99999", true, 0.0}, {"4.9e-324", true, 4.9e-324},
      {tiny_scaled_up.c_str(), true, 1e99}, {huge_scaled_down.c_str(), true, 1e-100},
      {"abc", false, 0},       {"", false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    double v = -99;
    ASSERT_EQ(ScanSettingDouble(c.text, &v), c.ok);
    if (c.ok) {
      EXPECT_EQ(v, c.value);
    }
  }
}

}  // namespace
}  // namespace vx::detail
