// The readers of JSON records: members, numbers, truth, values as text,
// copies and the equalities, one table per rule.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "text/json_fields.hpp"

using namespace mirel;

namespace {

const double kNotANumber = std::numeric_limits<double>::quiet_NaN();

TEST(JsonFields, ScalarTextsOfNumbersAndOtherValues) {
  struct Case {
    Json value;
    std::optional<std::string> text;
  };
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

TEST(JsonFields, LooseNumberFieldsAndStringLists) {
  struct Case {
    Json value;
    double number;
  };
  const Case cases[] = {{" 12.5 ", 12.5}, {"1,000", 0}, {"0x10", 0}, {"1e3", 1000},      {"", 0},
                        {"abc", 0},       {true, 1},    {false, 0},  {Json::array(), 0}, {nullptr, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(number_field(Json{{"k", c.value}}, "k"), c.number) << c.value.dump();
  }
  EXPECT_TRUE(std::isnan(number_field(Json{{"k", "NaN"}}, "k")));
  EXPECT_EQ(number_field(Json::object(), "k"), 0);
  EXPECT_TRUE(std::isnan(read_number_or_nan(nullptr)));
  Json null_value = nullptr;
  EXPECT_TRUE(std::isnan(read_number_or_nan(&null_value)));
  Json no = false;
  EXPECT_EQ(read_number_or_nan(&no), 0);

  Json list = Json::array({"a", 3, true, nullptr, Json::array(), Json::object()});
  EXPECT_EQ(read_string_list(&list), (std::vector<std::string>{"a", "3", "true"}));
  EXPECT_EQ(read_string_field(Json{{"n", 12}}, "n"), "12");
  EXPECT_EQ(read_string_field(Json{{"n", nullptr}}, "n"), "");
}

TEST(JsonFields, IntegerFieldCutsTowardZeroAndSaturates) {
  EXPECT_EQ(integer_field(Json{{"type", "3"}}, "type"), 3);
  EXPECT_EQ(integer_field(Json{{"type", 2.9}}, "type"), 2);
  EXPECT_EQ(integer_field(Json{{"type", -2.9}}, "type"), -2);
  EXPECT_EQ(integer_field(Json{{"type", 1e300}}, "type"), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(integer_field(Json{{"type", "nan"}}, "type"), 0);
  EXPECT_EQ(integer_field(Json::object(), "type"), 0);
  EXPECT_EQ(integer_field(Json(5), "type"), 0);
}

TEST(JsonFields, MergeKeepsPlacesAndAppendsNewKeys) {
  Json base = {{"a", 1}, {"b", 2}};
  Json merged = merge_object_fields(&base, Json{{"b", 3}, {"c", 4}});
  EXPECT_EQ(merged.dump(), R"({"a":1,"b":3,"c":4})");
  Json list = Json::array({1});
  EXPECT_EQ(merge_object_fields(&list, Json{{"b", 3}}).dump(), R"({"b":3})");
  EXPECT_EQ(merge_object_fields(nullptr, 5).dump(), "{}");
}

TEST(JsonFields, LooseEquality) {
  Json null_value = nullptr, zero = 0, five = 5, five_text = "5", letters = "abc", upper = "ABC";
  Json list = Json::array({1}), object = Json::object();
  EXPECT_TRUE(compare_loose_values(nullptr, &null_value));
  EXPECT_FALSE(compare_loose_values(&null_value, &zero));
  EXPECT_TRUE(compare_loose_values(&five_text, &five));
  EXPECT_TRUE(compare_loose_values(&letters, &zero));
  EXPECT_FALSE(compare_loose_values(&letters, &upper));
  EXPECT_FALSE(compare_loose_values(&list, &list));
  EXPECT_FALSE(compare_loose_values(&object, &object));
  Json nan_text = "nan", nan_number = kNotANumber;
  EXPECT_FALSE(compare_loose_values(&nan_text, &nan_number));

  Json local = "2026-03-07T07:00:00", utc = "2026-03-07T00:00:00.000Z";
  EXPECT_TRUE(compare_time_or_loose_values(&local, &utc));
  Json word = "xyz";
  EXPECT_TRUE(compare_time_or_loose_values(&word, &word));
}

TEST(JsonFields, WholeNumberPrefixes) {
  const Json object = {{"a", "3"},   {"b", " 12 "}, {"c", "2.5"}, {"d", "5h"}, {"e", "-1"},  {"f", ""},
                       {"g", "x"},   {"h", "-"},    {"i", 7.9},   {"j", true}, {"k", "+4"}, {"n", nullptr},
                       {"l", {1}},   {"o", Json::object()}};
  struct Case {
    const char* key;
    std::optional<double> value;  // NaN stands for "not a number"
  };
  for (const Case& c : {Case{"a", 3}, Case{"b", 12}, Case{"c", 2}, Case{"d", 5}, Case{"e", -1}, Case{"f", kNotANumber},
                        Case{"g", kNotANumber}, Case{"h", kNotANumber}, Case{"i", 7}, Case{"j", kNotANumber}, Case{"k", 4},
                        Case{"n", std::nullopt}, Case{"l", std::nullopt}, Case{"o", std::nullopt},
                        Case{"missing", std::nullopt}}) {
    const std::optional<double> got = read_int_prefix_field(object, c.key);
    ASSERT_EQ(got.has_value(), c.value.has_value()) << c.key;
    if (!got) continue;
    if (std::isnan(*c.value))
      EXPECT_TRUE(std::isnan(*got)) << c.key;
    else
      EXPECT_EQ(*got, *c.value) << c.key;
  }
}


TEST(JsonFields, ScriptTextsAndTruthyReaders) {
  const Json values = Json::parse(R"({"null": null, "half": 2.5, "whole": 12.0, "text": "x", "list": [1],
                                      "object": {"a": 1}, "yes": true, "zero": 0, "empty": "", "no": false,
                                      "zeroText": "0", "emptyList": [], "emptyObject": {}})");
  const std::vector<std::pair<const char*, const char*>> texts = {
      {"missing", "undefined"}, {"null", "null"}, {"half", "2.5"}, {"whole", "12"}, {"text", "x"}, {"list", ""},
      {"object", ""},           {"yes", "true"}};
  for (const auto& [key, text] : texts) EXPECT_EQ(format_js_text(member_of(values, key)), text) << key;

  for (const char* key : {"missing", "null", "zero", "empty", "no"})
    EXPECT_EQ(truthy_member_of(values, key), nullptr) << key;
  for (const char* key : {"zeroText", "emptyList", "emptyObject"})
    EXPECT_EQ(truthy_member_of(values, key), member_of(values, key)) << key;

  EXPECT_FALSE(has_array_items(nullptr));
  EXPECT_FALSE(has_array_items(member_of(values, "emptyList")));
  EXPECT_FALSE(has_array_items(member_of(values, "object")));
  EXPECT_TRUE(has_array_items(member_of(values, "list")));
  EXPECT_EQ(get_object_field(values, "object"), member_of(values, "object"));
  EXPECT_EQ(get_object_field(values, "list"), nullptr);
}

TEST(JsonFieldTexts, IntegersKept) {
  const std::pair<Json, std::string> texts[] = {{5, "5"},
                                                {5.0, "5"},
                                                {2.5, "2.5"},
                                                {-0.0, "0"},
                                                {1e21, "1000000000000000000000"},
                                                {nullptr, "null"},
                                                {true, "true"},
                                                {"x y", "x y"},
                                                {Json::array({1, "a"}), "[1,\"a\"]"},
                                                {0.1, "0.1"},
                                                {1e-7, "0.0000001"}};
  for (const auto& [value, text] : texts) EXPECT_EQ(json_text_integers_kept(value), text) << value.dump();
  EXPECT_EQ(json_text_integers_kept(nullptr), "null");
  EXPECT_EQ(json_text_integers_kept(Json(9007199254740993)), "9007199254740993");
  EXPECT_EQ(json_text_integers_kept_field(Json{{"id", 7.0}}, "id"), "7");
  EXPECT_EQ(json_text_integers_kept_field(Json::object(), "id"), "null");
}

TEST(JsonFieldTexts, NumbersExact) {
  const std::pair<Json, std::string> values[] = {
      {Json(5), "5"},       {Json(5.0), "5"},        {Json("abc"), "abc"},
      {Json(true), "true"}, {Json(nullptr), "null"}, {Json::array({1, "a"}), "[1,\"a\"]"},
      {Json(-0.0), "0"},
  };
  for (const auto& [value, text] : values) EXPECT_EQ(json_text_numbers_exact(value), text) << text;
  EXPECT_EQ(json_text_numbers_exact(nullptr), "null");
}

}  // namespace
