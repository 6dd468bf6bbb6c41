// The loose readers, writers and comparers of order values.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "modules/orders/query_json.hpp"
#include "modules/orders/values.hpp"

using namespace mirel;

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

TEST(OrderValues, ScalarTextsOfNumbersAndOtherValues) {
  // An empty text means that the value has no scalar form, as with null, arrays and objects.
  struct Case {
    Json value;
    std::optional<std::string> text;
  };
  // Whole floats lose their fraction part and negative zero its sign, so 5 and 5.0 give the same
  // text. The tiny 1e-7 is written out in full, without an exponent.
  const Case cases[] = {
      {5, "5"},
      {5.0, "5"},
      {-0.0, "0"},
      {2.5, "2.5"},
      {1e21, "1000000000000000000000"},
      {1e-7, "0.0000001"},
      {1e19, "9223372036854775807"},  // whole values beyond the 64-bit range saturate
      {true, "true"},
      {"x", "x"},
      {nullptr, std::nullopt},
      {Json::array({1}), std::nullopt},
      {Json::object(), std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(format_json_scalar(c.value), c.text) << c.value.dump();
  EXPECT_EQ(format_json_scalar(nullptr), std::nullopt);
}

TEST(OrderValues, LooseNumberFieldsAndStringLists) {
  struct Case {
    Json value;
    double number;
  };
  // Spaces around a number are ignored, but the rest must be a number as a whole: "1,000" gives 0
  // and not 1. An exponent is accepted, a hexadecimal form is not.
  const Case cases[] = {{" 12.5 ", 12.5}, {"1,000", 0}, {"0x10", 0}, {"1e3", 1000},      {"", 0},
                        {"abc", 0},       {true, 1},    {false, 0},  {Json::array(), 0}, {nullptr, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(read_f64_field(Json{{"k", c.value}}, "k"), c.number) << c.value.dump();
  }
  // The text "NaN" is itself read as a number, so this reader can return NaN even though other
  // unreadable texts give 0.
  EXPECT_TRUE(std::isnan(read_f64_field(Json{{"k", "NaN"}}, "k")));
  EXPECT_EQ(read_f64_field(Json::object(), "k"), 0);
  // Here a missing value and a JSON null both give NaN, where read_f64_field gives 0 for them.
  // Swapping the two readers would change how absent amounts add up.
  EXPECT_TRUE(std::isnan(read_number_or_nan(nullptr)));
  Json null_value = nullptr;
  EXPECT_TRUE(std::isnan(read_number_or_nan(&null_value)));
  Json no = false;
  EXPECT_EQ(read_number_or_nan(&no), 0);

  Json list = Json::array({"a", 3, true, nullptr, Json::array(), Json::object()});
  // Scalars are turned into text; null, arrays and objects are left out, so the result can be
  // shorter than the list and positions do not match.
  EXPECT_EQ(read_string_list(&list), (std::vector<std::string>{"a", "3", "true"}));
  EXPECT_EQ(read_string_field(Json{{"n", 12}}, "n"), "12");
  EXPECT_EQ(read_string_field(Json{{"n", nullptr}}, "n"), "");
}

TEST(OrderValues, MergeKeepsPlacesAndAppendsNewKeys) {
  Json base = {{"a", 1}, {"b", 2}};
  Json merged = merge_object_fields(&base, Json{{"b", 3}, {"c", 4}});
  // The dumped text shows the order: b gets its new value in its old place and c goes to the end.
  EXPECT_EQ(merged.dump(), R"({"a":1,"b":3,"c":4})");
  Json list = Json::array({1});
  // A base that is not an object counts as empty, and the list's own content is dropped. With no
  // base and fields that are not an object either, the result is still an object.
  EXPECT_EQ(merge_object_fields(&list, Json{{"b", 3}}).dump(), R"({"b":3})");
  EXPECT_EQ(merge_object_fields(nullptr, 5).dump(), "{}");
}

TEST(OrderValues, LooseEquality) {
  Json null_value = nullptr, zero = 0, five = 5, five_text = "5", letters = "abc", upper = "ABC";
  Json list = Json::array({1}), object = Json::object();
  // A missing value and a JSON null are equal, but null does not equal 0 on the next line.
  EXPECT_TRUE(compare_loose_values(nullptr, &null_value));
  EXPECT_FALSE(compare_loose_values(&null_value, &zero));
  EXPECT_TRUE(compare_loose_values(&five_text, &five));
  // Against a number, a text is read as a number, and "abc" reads as 0. Two texts are compared as
  // texts instead; otherwise "abc" and "ABC" would both be 0 and equal.
  EXPECT_TRUE(compare_loose_values(&letters, &zero));
  EXPECT_FALSE(compare_loose_values(&letters, &upper));
  // An array or object does not even equal itself, so a caller that looks for changes will see one
  // whenever such a value is present.
  EXPECT_FALSE(compare_loose_values(&list, &list));
  EXPECT_FALSE(compare_loose_values(&object, &object));
  Json nan_text = "nan", nan_number = kNaN;
  EXPECT_FALSE(compare_loose_values(&nan_text, &nan_number));

  Json local = "2026-03-07T07:00:00", utc = "2026-03-07T00:00:00.000Z";
  // A time without a zone is taken as seven hours ahead of UTC, so 07:00 local is 00:00 UTC. Texts
  // that are not times fall back to the loose comparison.
  EXPECT_TRUE(compare_time_or_loose_values(&local, &utc));
  Json word = "xyz";
  EXPECT_TRUE(compare_time_or_loose_values(&word, &word));
}

TEST(OrderValues, QueryTextsAndWholeNumberPrefixes) {
  QueryParams query;
  query.first = {{"page", "2"}, {"text", "áo"}};
  // Query values stay text: the page is "2", not the number 2, and it is up to the field readers
  // to convert it.
  EXPECT_EQ(convert_query_to_json(query), (Json{{"page", "2"}, {"text", "áo"}}));

  const Json object = {{"a", "3"},   {"b", " 12 "}, {"c", "2.5"}, {"d", "5h"}, {"e", "-1"},  {"f", ""},
                       {"g", "x"},   {"h", "-"},    {"i", 7.9},   {"j", true}, {"k", "+4"}, {"n", nullptr},
                       {"l", {1}},   {"o", Json::object()}};
  // No value at all, which covers missing, null, arrays and objects, is kept apart from a value
  // that does not start with a number, which is NaN.
  struct Case {
    const char* key;
    std::optional<double> value;  // NaN stands for "not a number"
  };
  // Reading stops at the first character that does not fit, so "2.5" gives 2 and "5h" gives 5. The
  // number 7.9 is cut to 7. A lone sign is not a number, and true is NaN here although
  // read_f64_field reads it as 1.
  for (const Case& c : {Case{"a", 3}, Case{"b", 12}, Case{"c", 2}, Case{"d", 5}, Case{"e", -1}, Case{"f", kNaN},
                        Case{"g", kNaN}, Case{"h", kNaN}, Case{"i", 7}, Case{"j", kNaN}, Case{"k", 4},
                        Case{"n", std::nullopt}, Case{"l", std::nullopt}, Case{"o", std::nullopt},
                        Case{"missing", std::nullopt}}) {
    const std::optional<double> got = read_int_prefix_field(object, c.key);
    ASSERT_EQ(got.has_value(), c.value.has_value()) << c.key;
    if (!got) continue;
    // NaN is not equal to itself, so EXPECT_EQ would fail even when the reader is right.
    if (std::isnan(*c.value))
      EXPECT_TRUE(std::isnan(*got)) << c.key;
    else
      EXPECT_EQ(*got, *c.value) << c.key;
  }
}

}  // namespace
