// The number-to-text rules: one table per rule, with the values where the
// rules part (whole values beyond the 64-bit range, -0, NaN, carries).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "text/number_text.hpp"

using namespace mirel;

namespace {

// NaN never equals itself, so the tables compare the text written for it, never the number.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Three rules part on whole values past the 64-bit range. The first column stops 1e19 and 1e20 at
// 9223372036854775807 yet writes all the digits of 1e21. The second writes every digit of all
// three, and the third stops all three at the bound. The third also parts from the others on small
// and non-finite values: 1e-7 becomes 1e-07, and NaN and both infinities become null.
TEST(NumberText, PlainNumbers) {
  struct Case {
    double value;
    const char* saturating;
    const char* exact;
    const char* whole_as_integer;
  };
  const Case cases[] = {
      {2.0, "2", "2", "2"},
      {-3, "-3", "-3", "-3"},
      {2.5, "2.5", "2.5", "2.5"},
      {-0.0, "0", "0", "0"},
      {1e19, "9223372036854775807", "10000000000000000000", "9223372036854775807"},
      {1e20, "9223372036854775807", "100000000000000000000", "9223372036854775807"},
      {1e21, "1000000000000000000000", "1000000000000000000000", "9223372036854775807"},
      {1152921504606846976.0, "1152921504606846976", "1152921504606846976", "1152921504606846976"},  // 2^60
      {0.1 + 0.2, "0.30000000000000004", "0.30000000000000004", "0.30000000000000004"},
      {1e-7, "0.0000001", "0.0000001", "1e-07"},
      {kNaN, "NaN", "NaN", "null"},
      {kInf, "inf", "inf", "null"},
      {-kInf, "-inf", "-inf", "null"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(number_text_saturating(c.value), c.saturating) << c.saturating;
    EXPECT_EQ(number_text_exact(c.value), c.exact) << c.exact;
    EXPECT_EQ(number_text_whole_as_integer(c.value), c.whole_as_integer) << c.whole_as_integer;
  }
}

// The number type held by the Json value matters here. 9007199254740993 is stored as an integer,
// and a pass through double would turn it into 9007199254740992. The greatest unsigned value does
// read as the double 2^64, hence the ending 616 where the integer itself ends in 615. A float with
// no fraction, such as 5.0, is written like the integer 5.
TEST(NumberText, JsonNumbersWhereIntegersAndFloatsPart) {
  struct Case {
    Json number;
    const char* integers_kept;
    const char* for_display;
  };
  const Case cases[] = {
      {5, "5", "5"},
      {5.0, "5", "5"},
      {-0.0, "0", "0"},
      {2.5, "2.5", "2.5"},
      {1e-7, "0.0000001", "0.0000001"},
      {1e21, "1000000000000000000000", "1000000000000000000000"},
      {1e19, "10000000000000000000", "9223372036854775807"},
      {9007199254740993, "9007199254740993", "9007199254740993"},  // 2^53 + 1 keeps its last digit
      {std::numeric_limits<std::uint64_t>::max(), "18446744073709551616", "9223372036854775807"},
      {kInf, "inf", "Infinity"},
      {-kInf, "-inf", "-Infinity"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(json_number_text_integers_kept(c.number), c.integers_kept) << c.integers_kept;
    EXPECT_EQ(json_number_text_for_display(c.number), c.for_display) << c.for_display;
  }
}

// Points group the thousands and a comma starts the fraction. Grouping begins at four whole
// digits, so 100 stays bare, and an infinity gets neither mark.
TEST(NumberText, MoneyTexts) {
  EXPECT_EQ(money_text(100), "100");
  EXPECT_EQ(money_text(1000), "1.000");
  EXPECT_EQ(money_text(1234567.5), "1.234.567,5");
  EXPECT_EQ(money_text(-1234.25), "-1.234,25");
  EXPECT_EQ(money_text(-0.5), "-0,5");
  EXPECT_EQ(money_text(kInf), "inf");
}

TEST(NumberText, MoneyTextsAtThreePlaces) {
  const std::pair<double, std::string> amounts[] = {
      {1500000, "1.500.000"}, {1234.5, "1.234,5"}, {0.05, "0,05"}, {999.9996, "1.000"},
      {-0.25, "-0,25"},       {-0.0004, "0"},      {123, "123"},   {-1234567.891, "-1.234.567,891"},
      {kNaN, "NaN"},
  };
  for (const auto& [value, text] : amounts) EXPECT_EQ(money_text_three_places(value), text) << text;
}

// 12.0004 survives the rounding to six places but shows as 12.000 at three, so the fraction
// vanishes whole. 1e30 stops at the greatest signed 64-bit integer instead of showing its own
// digits.
TEST(NumberText, MoneyTextsRoundedToSixThenShownAtThree) {
  const std::vector<std::pair<double, std::string>> cases = {
      {1234567.5, "1.234.567,5"},
      {1234567, "1.234.567"},
      {0.25, "0,25"},
      {12.0004, "12"},
      {7.1234, "7,123"},
      {100000, "100.000"},
      {0, "0"},
      {-2000, "-2.000"},
      {1e30, "9.223.372.036.854.775.807"},
  };
  for (const auto& [x, text] : cases) EXPECT_EQ(money_text_six_then_three(x), text) << x;
}

// Zeros at the head of a fraction must stay: 0.05 is 0,05, and losing that zero would make it ten
// times as large.
TEST(NumberText, BalanceTexts) {
  const std::vector<std::pair<double, std::string>> cases = {
      {1234567.5, "1.234.567,5"}, {1500, "1.500"},  {-2000, "-2.000"}, {0.25, "0,25"},
      {0.05, "0,05"},             {0.125, "0,125"}, {0, "0"},          {999, "999"},
  };
  for (const auto& [v, text] : cases) EXPECT_EQ(money_text_balance(v), text) << v;
}

// Amounts here swap the marks of the money texts: a comma groups and a point starts the fraction,
// so 1,000 means one thousand. Quantities are not grouped at all and are rounded to three places,
// 1.23456 giving 1.235.
TEST(NumberText, GroupedAmountsAndQuantities) {
  const std::vector<std::pair<double, std::string>> amounts = {
      {0, "0"}, {999, "999"}, {1000, "1,000"}, {-1234.5, "-1,234.5"}, {1234567, "1,234,567"}, {0.1, "0.1"}};
  for (const auto& [v, text] : amounts) EXPECT_EQ(grouped_amount_text(v), text) << v;
  const std::vector<std::pair<double, std::string>> quantities = {
      {7, "7"}, {2.5, "2.5"}, {1.23456, "1.235"}, {0, "0"}, {-1.5, "-1.5"}};
  for (const auto& [v, text] : quantities) EXPECT_EQ(quantity_text_three_places(v), text) << v;
}

// One value goes through all six writers, so a change to one rule shows beside its neighbours.
// 1234.5678 keeps its four places in the money and grouped columns and is rounded to 568 in the
// other four.
TEST(NumberText, HeaderTableAmounts) {
  struct Case {
    double value;
    const char* money, *three_places, *six_then_three, *balance, *grouped, *quantity;
  };
  const Case cases[] = {
      {1234567.5, "1.234.567,5", "1.234.567,5", "1.234.567,5", "1.234.567,5", "1,234,567.5", "1234567.5"},
      {1234.5678, "1.234,5678", "1.234,568", "1.234,568", "1.234,568", "1,234.5678", "1234.568"},
      {1.9996, "1,9996", "2", "2", "1,1", "1.9996", "2"},
      {-0.0004, "-0,0004", "0", "-0", "-0", "-0.0004", "-0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(money_text(c.value), c.money) << c.value;
    EXPECT_EQ(money_text_three_places(c.value), c.three_places) << c.value;
    EXPECT_EQ(money_text_six_then_three(c.value), c.six_then_three) << c.value;
    EXPECT_EQ(money_text_balance(c.value), c.balance) << c.value;
    EXPECT_EQ(grouped_amount_text(c.value), c.grouped) << c.value;
    EXPECT_EQ(quantity_text_three_places(c.value), c.quantity) << c.value;
  }
}

}  // namespace
