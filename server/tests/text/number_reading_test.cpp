// Numbers typed by people read back: the strict decimal of import cells,
// grouped amounts, integer prefixes and the syntax checks, side by side on
// the same texts so that a rule drifting toward another shows.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "text/number_text.hpp"

using namespace mirel;

TEST(NumberReading, ThreeReadersOnTheSameTexts) {
  using D = std::optional<double>;
  using I = std::optional<std::int64_t>;
  const struct {
    const char* text;
    D finite;
    D grouped;
    I prefix;
  } cases[] = {
      {" 5 ", 5, 5, 5},
      {"1.500", 1.5, 1500, 1},
      {"1.234,5", std::nullopt, 1234.5, 1},
      {"1,234.5", std::nullopt, 1234.5, 1},
      {"12,5", std::nullopt, 12.5, 12},
      {"5e3", 5000, 53, 5},
      {".5", 0.5, 0.5, std::nullopt},
      {"-2.5", -2.5, -2.5, -2},
      {"+7", 7, 7, 7},
      {"inf", std::nullopt, std::nullopt, std::nullopt},
      {"1e400", std::nullopt, 1400, 1},  // letters dropped from an amount, not exponents
      {"5 đ", std::nullopt, 5, 5},
      {"", std::nullopt, std::nullopt, std::nullopt},
      {"99999999999999999999", 1e20, 1e20, std::nullopt},  // beyond the 64-bit range
  };
  for (const auto& c : cases) {
    EXPECT_EQ(read_finite_decimal_text(c.text), c.finite) << c.text;
    EXPECT_EQ(read_grouped_number_text(c.text), c.grouped) << c.text;
    EXPECT_EQ(read_integer_prefix(c.text), c.prefix) << c.text;
  }
}

TEST(NumberReading, SyntaxChecksAndExactIntegers) {
  for (const char* yes : {"5", "-5.25", "+0.0", "007"}) EXPECT_TRUE(is_plain_decimal_text(yes)) << yes;
  for (const char* no : {"", "5.", ".5", " 5", "5e3", "1,5", "-"}) EXPECT_FALSE(is_plain_decimal_text(no)) << no;
  EXPECT_TRUE(is_digits_text("0123"));
  for (const char* no : {"", "+1", "1.0", "1 "}) EXPECT_FALSE(is_digits_text(no)) << no;
  EXPECT_TRUE(is_exact_integer_value(9007199254740991.0));
  EXPECT_FALSE(is_exact_integer_value(9007199254740992.0));
  EXPECT_TRUE(is_exact_integer_value(-9007199254740991.0));
  EXPECT_FALSE(is_exact_integer_value(0.5));
  EXPECT_FALSE(is_exact_integer_value(std::numeric_limits<double>::quiet_NaN()));
  EXPECT_EQ(phone_digits_10_to_15("(+84) 912-345-678"), "84912345678");
  EXPECT_EQ(phone_digits_10_to_15("912345678"), "");
  EXPECT_EQ(phone_digits_10_to_15("1234567890123456"), "");
  EXPECT_EQ(phone_text_without_whitespace(" 0912 345\u00a0678\n"), "0912345678");
  EXPECT_EQ(phone_text_without_whitespace("...678 9"), "...678 9");  // masked: kept as stored
  using Phones = std::vector<std::string>;
  EXPECT_EQ(split_phone_digits_10_to_15("912345678"), Phones{"0912345678"});
  EXPECT_EQ(split_phone_digits_10_to_15("0912 345 678;\n(028) 3823-4567,12345"), (Phones{"0912345678", "02838234567"}));
  EXPECT_EQ(split_phone_digits_10_to_15("091234567"), Phones{});  // nine characters starting with 0: too short
}
