#include "settings/value_text_internal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vx::detail {
namespace {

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
  EXPECT_EQ(FormatSettingDouble(1e300).size(), 301u + 7u);
}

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
    EXPECT_EQ(p - c.text, c.consumed);
    if (c.ok) {
      EXPECT_EQ(v, c.value);
    }
  }
}

TEST(SettingValueTextTest, DoublesAreReadWhateverFollows) {
  struct {
    const char* text;
    bool ok;
    double value;
  } cases[] = {
      {"1.100000", true, 1.1}, {"  2.5e3x", true, 2500}, {"+1.5", true, 1.5},
      {"-.5", true, -0.5},     {"1.#INF00", true, 1.0},  {"7", true, 7},
      {"1e999", true, std::numeric_limits<double>::infinity()},
      {"1e-999", true, 0.0},   {"abc", false, 0},        {"", false, 0},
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
