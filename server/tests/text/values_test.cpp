// Ids and loosely typed JSON values.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <regex>
#include <set>

#include "base/json.hpp"
#include "text/json_fields.hpp"
#include "text/values.hpp"

namespace {

using mirel::Json;

// Pins the exact results of small helpers that turn loose JSON values into numbers, text, truth
// values and page offsets, do decimal arithmetic on quantities, and make ids. Nearly all of it is
// table driven: a row holds the input and the expected result, and the loop prints the input when
// a row fails. The quantity tests compare JSON text produced through make_json_number, so a change
// to that function's output also shows up there. The tests share no state and can run in any
// order.
TEST(JsonValues, MakeJsonNumber) {
  struct Case {
    double input;
    const char* dump;  // the JSON text, which tells integers from floats
  };
  // Whole numbers strictly inside ±9e15 become JSON integers, so 150000.0 prints without a
  // fraction or exponent, while 9e15 itself stays a float. Negative zero loses its sign, and NaN
  // and infinity, which JSON cannot express, become null.
  const std::vector<Case> cases = {
      {3.0, "3"},
      {-2.0, "-2"},
      {-0.0, "0"},
      {2.5, "2.5"},
      {150000.0, "150000"},
      {9e15, "9e+15"},
      {-9e15, "-9e+15"},
      {8999999999999999.0, "8999999999999999"},
      {std::nan(""), "null"},
      {std::numeric_limits<double>::infinity(), "null"},
  };
  for (const auto& c : cases) EXPECT_EQ(mirel::make_json_number(c.input).dump(), c.dump) << c.input;
  // The type is checked on both sides of the limit, since other code may branch on integer or
  // float and not only on the printed text.
  EXPECT_TRUE(mirel::make_json_number(9e15).is_number_float());
  EXPECT_TRUE(mirel::make_json_number(8999999999999999.0).is_number_integer());
}

TEST(QuantityLeft, WorksOnTheQuantitiesOwnDecimals) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double had, taken;
    const char* left;  // the JSON text of the answer, every digit shown
  };
  // The expected answers are those of whole-number arithmetic in the finer operand's decimal unit:
  // 1234.5678 - 0.0001 is 12345678 - 1 = 12345677 units of 0.0001, hence 1234.5677. A result below
  // zero is kept, not clamped.
  const std::vector<Case> cases = {
      {0.3, 0.1, "0.2"},            // 0.19999999999999998 as doubles subtract
      {0.7, 0.3, "0.4"},            // 0.39999999999999997
      {1.1, 1, "0.1"},              // 0.10000000000000009
      {2.5, 0.7, "1.8"},
      {0.2, 0.2, "0"},
      {0.1, 0.3, "-0.2"},           // more taken than there was
      {5, 2, "3"},
      {0.0000003, 0.0000001, "2e-07"},
      {1234.5678, 0.0001, "1234.5677"},
      {123456789.123, 0.001, "123456789.122"},
      {0.1, 1e-20, "0.1"},          // 10^19 units of 1e-20: past exact counting, plain difference
      {1e15, 0.5, "999999999999999.5"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(mirel::make_json_number(mirel::quantity_left(c.had, c.taken)).dump(), c.left) << c.had << " - " << c.taken;
  }
  // The rest of a line taken in turn leaves nothing.
  EXPECT_EQ(mirel::quantity_left(mirel::quantity_left(0.3, 0.1), 0.2), 0.0);
  // Compared with zero exactly, without a tolerance. Plain doubles would leave about -5.55e-17
  // here, so a used-up line would not read as empty.
  EXPECT_EQ(mirel::quantity_left(mirel::quantity_left(0.7, 0.4), 0.3), 0.0);
  // NaN never equals itself, so EXPECT_EQ cannot be used; a NaN on either side has to reach the
  // result.
  EXPECT_TRUE(std::isnan(mirel::quantity_left(std::nan(""), 0.1)));
  EXPECT_TRUE(std::isnan(mirel::quantity_left(0.3, std::nan(""))));
  // Infinity has no decimal digits to count, so ordinary floating-point rules decide the result
  // and its sign.
  EXPECT_EQ(mirel::quantity_left(inf, 0.1), inf);
  EXPECT_EQ(mirel::quantity_left(0.3, inf), -inf);
}

TEST(QuantitySum, AddsAndMultipliesOnTheQuantitiesOwnDecimals) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double a, b;
    const char* sum;    // the JSON text of quantity_sum(a, b), every digit shown
    const char* times;  // and of quantity_times(a, b)
  };
  // A sum needs a unit common to both operands, but in a product the decimal places simply add up:
  // 9.7 x 0.1 is 97 x 1 at two places, 0.97. That is why 0.1 and 1e-20 are too far apart for an
  // exact sum, yet their product is just 1 x 1 at 21 places.
  const std::vector<Case> cases = {
      {0.1, 0.2, "0.3", "0.02"},                  // 0.30000000000000004, 0.020000000000000004
      {9.7, 0.1, "9.8", "0.97"},                  // 9.799999999999999
      {9.8, 0.2, "10", "1.96"},                   // 10.000000000000002
      {2.3, 0.3, "2.6", "0.69"},                  // 2.5999999999999996
      {0.1, 3, "3.1", "0.3"},                     // a unit of 3 base units: 0.30000000000000004
      {0.7, -0.3, "0.4", "-0.21"},                // a negative part is taken away
      {-0.1, 0.1, "0", "-0.01"},
      {5, 2, "7", "10"},
      {0.0000001, 0.0000002, "3e-07", "2e-14"},
      {1e15, 0.5, "1.0000000000000005e+15", "500000000000000"},
      {0.1, 1e-20, "0.1", "1e-21"},               // 10^19 units of 1e-20: past exact counting, plain sum
      {1234567.891, 9876.54321, "1244444.43421", "12193263121.14007"},  // over 2^53 units: plain product
  };
  for (const auto& c : cases) {
    EXPECT_EQ(mirel::make_json_number(mirel::quantity_sum(c.a, c.b)).dump(), c.sum) << c.a << " + " << c.b;
    // The sum must not depend on which operand has the finer decimals, so it is repeated with the
    // operands swapped.
    EXPECT_EQ(mirel::make_json_number(mirel::quantity_sum(c.b, c.a)).dump(), c.sum) << c.b << " + " << c.a;
    EXPECT_EQ(mirel::make_json_number(mirel::quantity_times(c.a, c.b)).dump(), c.times) << c.a << " x " << c.b;
  }
  // A stock that went out and came back in parts reads what it was.
  EXPECT_EQ(mirel::quantity_sum(mirel::quantity_sum(mirel::quantity_left(10, 0.3), 0.1), 0.2), 10.0);
  // Traced: 3 - 0.7 = 2.3, then 2.6, then 3. Plain doubles already go astray at the second step,
  // where 2.3 + 0.3 gives 2.5999999999999996.
  EXPECT_EQ(mirel::quantity_sum(mirel::quantity_sum(mirel::quantity_left(3, 0.7), 0.3), 0.4), 3.0);
  // Out and back twice: 1, 0.7, 1, 0.9, 1. Each result feeds the next call, so an error in one
  // step would carry through.
  EXPECT_EQ(mirel::quantity_sum(mirel::quantity_left(mirel::quantity_sum(mirel::quantity_left(1, 0.3), 0.3), 0.1), 0.1),
            1.0);
  EXPECT_TRUE(std::isnan(mirel::quantity_sum(std::nan(""), 0.1)));
  EXPECT_TRUE(std::isnan(mirel::quantity_times(0.1, std::nan(""))));
  EXPECT_EQ(mirel::quantity_sum(inf, 0.1), inf);
  EXPECT_EQ(mirel::quantity_times(-inf, 0.1), -inf);
}

TEST(JsonValues, ReadJsonF64AndTheDecimalReader) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    Json input;
    double expected;
  };
  // Text counts only if all of it is a number once outer blanks are dropped: "12abc" gives 0, not
  // 12. Out-of-range exponents go to infinity or 0, but a zero mantissa stays 0 whatever its
  // exponent. The largest unsigned 64-bit integer rounds to the nearest double, 2^64.
  const std::vector<Case> cases = {
      {" 12.5 ", 12.5}, {"abc", 0},      {true, 1},      {false, 0},        {Json::array({1}), 0},
      {nullptr, 0},     {"5.", 5},       {".5", 0.5},    {".", 0},          {"-", 0},
      {"1,000", 0},     {"0x10", 0},     {"12abc", 0},   {"", 0},           {"5e", 0},
      {"+3", 3},        {"-1.5E2", -150}, {"-inf", -inf}, {"Infinity", inf}, {"1e400", inf},
      {"-1e400", -inf}, {"1e-400", 0},   {"0.000e999", 0}, {42, 42},        {Json::parse("18446744073709551615"), 1.8446744073709552e19},
  };
  for (const auto& c : cases) EXPECT_EQ(mirel::read_json_f64(c.input), c.expected) << c.input.dump();
  // Kept out of the table because the loop compares with EXPECT_EQ, which NaN always fails.
  EXPECT_TRUE(std::isnan(mirel::read_json_f64("NaN")));
  // The reader itself takes the whole text: no white space, no locale.
  EXPECT_FALSE(mirel::parse_decimal_number(" 1").has_value());
  EXPECT_FALSE(mirel::parse_decimal_number("1 000").has_value());
  // A sign is accepted on both the mantissa and the exponent, but a second decimal point is not.
  EXPECT_TRUE(mirel::is_number_like("-0.25e+3"));
  EXPECT_FALSE(mirel::is_number_like("1.2.3"));
}

TEST(JsonValues, TruthAndText) {
  struct Truth {
    const Json* value;
    bool expected;
  };
  // Named variables, because the table below stores pointers to them and they must outlive the
  // loop.
  const Json zero = 0, zero_f = 0.0, neg_zero = -0.0, text_zero = "0", empty_text = "", empty_array = Json::array(),
             empty_object = Json::object(), null = nullptr, one_half = 0.5;
  // A null pointer means no value at all and a JSON null is a value, yet both are false. Text is
  // judged by being empty, not by its content, so "0" is true while the number 0 is false. Empty
  // arrays and objects are true.
  for (const auto& [value, expected] : std::vector<Truth>{{nullptr, false},
                                                          {&null, false},
                                                          {&zero, false},
                                                          {&zero_f, false},
                                                          {&neg_zero, false},
                                                          {&one_half, true},
                                                          {&text_zero, true},
                                                          {&empty_text, false},
                                                          {&empty_array, true},
                                                          {&empty_object, true}})
    EXPECT_EQ(mirel::is_json_truthy(value), expected) << (value ? value->dump() : "nothing");

  // The two readers part on booleans and arrays: scalar_text yields nothing for them, while
  // json_text_null_as_empty writes them out as JSON.
  struct Text {
    Json value;
    std::string as_text, or_empty;
  };
  for (const auto& c : std::vector<Text>{{true, "", "true"},
                                         {12, "12", "12"},
                                         {12.5, "12.5", "12.5"},
                                         {"abc", "abc", "abc"},
                                         {nullptr, "", ""},
                                         {Json::array({1, 2}), "", "[1,2]"}}) {
    EXPECT_EQ(mirel::scalar_text(&c.value).value_or(""), c.as_text) << c.value.dump();
    EXPECT_EQ(mirel::json_text_null_as_empty(c.value), c.or_empty) << c.value.dump();
  }
  EXPECT_EQ(mirel::scalar_text(nullptr).value_or(""), "");
}

TEST(PageOffsets, NeverOverflow) {
  constexpr std::int64_t max = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t min = std::numeric_limits<std::int64_t>::min();
  struct Case {
    std::int64_t page;
    std::int64_t by_index;
    std::int64_t by_number;
  };
  // With 20 rows a page, by_index is page * 20 and by_number is (page - 1) * 20; negative results
  // become 0 and overflow stops at max. At max / 20 + 1 only the first overflows, as the second
  // still multiplies max / 20. For min, even subtracting 1 would overflow.
  for (const Case& c : {Case{min, 0, 0}, Case{-1, 0, 0}, Case{0, 0, 0}, Case{1, 20, 0}, Case{2, 40, 20},
                        Case{max / 20, (max / 20) * 20, (max / 20 - 1) * 20}, Case{max / 20 + 1, max, (max / 20) * 20},
                        Case{max, max, max}}) {
    EXPECT_EQ(mirel::saturating_page_offset(c.page, 20), c.by_index) << c.page;
    EXPECT_EQ(mirel::saturating_page_number_offset(c.page, 20), c.by_number) << c.page;
  }
}

TEST(Ids, UuidShape) {
  // Lower-case hex only, with the version digit 4 opening the third group and a variant digit of
  // 8, 9, a or b opening the fourth.
  const std::regex shape("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    std::string id = mirel::generate_uuid();
    EXPECT_TRUE(std::regex_match(id, shape)) << id;
    // Moved only after the match and its failure message have used the id.
    seen.insert(std::move(id));
  }
  // A set drops duplicates, so a full count proves that no id came up twice.
  EXPECT_EQ(seen.size(), 200u);
}

}  // namespace
