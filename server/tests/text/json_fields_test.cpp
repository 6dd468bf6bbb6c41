// The readers of JSON records: members, numbers, truth, values as text,
// copies and the equalities, one table per rule.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "text/json_fields.hpp"

using namespace mirel;

namespace {

// Stands in the tables for a result that is not a number. NaN compares unequal even to itself, so
// EXPECT_EQ can never confirm it; a loop that meets this value has to ask std::isnan instead.
const double kNotANumber = std::numeric_limits<double>::quiet_NaN();

// A scalar becomes plain text without an exponent, and a float with a whole value loses its ".0".
// Null, lists and objects have no scalar text and give nullopt, which callers can tell apart from
// an empty string.
TEST(JsonFields, ScalarTextsOfNumbersAndOtherValues) {
  struct Case {
    Json value;
    std::optional<std::string> text;
  };
  // Negative zero drops its sign. The two large floats take different ways: 1e21 is written out
  // digit by digit, while the smaller 1e19 already exceeds 2^63 - 1 and comes back as that limit.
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
  // A bare nullptr selects the pointer form and means an absent value, where the nullptr in the
  // table above became a JSON null. Both have no text.
  EXPECT_EQ(format_json_scalar(nullptr), std::nullopt);
}

// A loose number field never reports a failure: what it cannot read becomes 0, so a caller cannot
// tell "abc" from a real zero by the result.
TEST(JsonFields, LooseNumberFieldsAndStringLists) {
  struct Case {
    Json value;
    double number;
  };
  // The text must be a number as a whole, apart from white space around it: "1,000" gives 0 and
  // not 1. An exponent is accepted, so "1e3" is 1000, but a hexadecimal prefix is not.
  const Case cases[] = {{" 12.5 ", 12.5}, {"1,000", 0}, {"0x10", 0}, {"1e3", 1000},      {"", 0},
                        {"abc", 0},       {true, 1},    {false, 0},  {Json::array(), 0}, {nullptr, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(number_field(Json{{"k", c.value}}, "k"), c.number) << c.value.dump();
  }
  // The text "NaN" does parse, as the floating-point NaN, so this reader can return NaN although
  // other unreadable texts give 0. Arithmetic on the result has to allow for that.
  EXPECT_TRUE(std::isnan(number_field(Json{{"k", "NaN"}}, "k")));
  EXPECT_EQ(number_field(Json::object(), "k"), 0);
  // For this reader an absent value and a JSON null are both NaN, while false is a value and reads
  // 0.
  EXPECT_TRUE(std::isnan(read_number_or_nan(nullptr)));
  Json null_value = nullptr;
  EXPECT_TRUE(std::isnan(read_number_or_nan(&null_value)));
  Json no = false;
  EXPECT_EQ(read_number_or_nan(&no), 0);

  // Scalars are turned into text, and null, lists and objects are dropped instead of leaving an
  // empty place. Six items give three texts here, so positions in the result do not match
  // positions in the input.
  Json list = Json::array({"a", 3, true, nullptr, Json::array(), Json::object()});
  EXPECT_EQ(read_string_list(&list), (std::vector<std::string>{"a", "3", "true"}));
  EXPECT_EQ(read_string_field(Json{{"n", 12}}, "n"), "12");
  EXPECT_EQ(read_string_field(Json{{"n", nullptr}}, "n"), "");
}

// The value is read as a double first and then brought into the 64-bit range. In C++ the cast of a
// NaN or of a double outside that range is undefined, so 1e300 has to be capped at the maximum and
// "nan" turned into 0 before any cast. A record that is not an object reads like one without the
// key.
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
  // The key "b" exists already, so it takes the value 3 where it stands, and the new key "c" goes
  // to the end. Comparing the dumped text checks the order of the members as well as their values.
  Json merged = merge_object_fields(&base, Json{{"b", 3}, {"c", 4}});
  EXPECT_EQ(merged.dump(), R"({"a":1,"b":3,"c":4})");
  // A base that is no object adds nothing to the result, and neither does an overlay that is no
  // object; the result is an object in both cases.
  Json list = Json::array({1});
  EXPECT_EQ(merge_object_fields(&list, Json{{"b", 3}}).dump(), R"({"b":3})");
  EXPECT_EQ(merge_object_fields(nullptr, 5).dump(), "{}");
}

TEST(JsonFields, AppendedMembersKeepTheOthersInPlace) {
  // Members past the storage's capacity: the object grows many times.
  Json row = {{"a", Json::array({1, 2})}, {"b", {{"c", "d"}}}};
  // Remembers where the list's items are stored. Moving a vector hands over its storage, so this
  // address survives each growth of the object; a copy would have to allocate other storage while
  // the old one still exists.
  const auto* list_items = row["a"].get_ref<const Json::array_t&>().data();
  for (int i = 0; i < 40; ++i) append_json_member(row, "k" + std::to_string(i), i);
  // An existing key is replaced in its place, so the size is the 2 first members plus 40 new ones,
  // 42, and the last member is still "k39" with the value 39.
  append_json_member(row, "b", "replaced");
  EXPECT_EQ(row.size(), 42u);
  EXPECT_EQ(row.begin().key(), "a");
  EXPECT_EQ(std::next(row.begin()).value(), "replaced");
  EXPECT_EQ(row.back(), 39);
  // The list was moved with its member, not copied.
  EXPECT_EQ(row["a"].get_ref<const Json::array_t&>().data(), list_items);
  // A default-constructed Json is null, and the first append turns it into an object.
  Json none;
  append_json_member(none, "x", 1);
  EXPECT_EQ(none.dump(), R"({"x":1})");
}

// Both sides are passed as pointers, where nullptr means an absent value. Absent equals JSON null,
// but null does not equal 0.
TEST(JsonFields, LooseEquality) {
  Json null_value = nullptr, zero = 0, five = 5, five_text = "5", letters = "abc", upper = "ABC";
  Json list = Json::array({1}), object = Json::object();
  EXPECT_TRUE(compare_loose_values(nullptr, &null_value));
  EXPECT_FALSE(compare_loose_values(&null_value, &zero));
  // A text against a number is compared as numbers, with an unreadable text counting as 0: "5"
  // equals 5, and "abc" equals 0. Two texts are compared as they stand, so case matters.
  EXPECT_TRUE(compare_loose_values(&five_text, &five));
  EXPECT_TRUE(compare_loose_values(&letters, &zero));
  EXPECT_FALSE(compare_loose_values(&letters, &upper));
  // A list or an object is unequal even to itself, so this comparison cannot tell that such a
  // member is unchanged.
  EXPECT_FALSE(compare_loose_values(&list, &list));
  EXPECT_FALSE(compare_loose_values(&object, &object));
  // The text reads as NaN, and NaN equals nothing, so two values that look alike still differ.
  Json nan_text = "nan", nan_number = kNotANumber;
  EXPECT_FALSE(compare_loose_values(&nan_text, &nan_number));

  // A time without an offset is read at +07:00, so 07:00 local and 00:00 UTC are the same instant
  // although their texts differ.
  Json local = "2026-03-07T07:00:00", utc = "2026-03-07T00:00:00.000Z";
  EXPECT_TRUE(compare_time_or_loose_values(&local, &utc));
  // Text that is no time still equals itself, so an unchanged word does not show up as a change.
  Json word = "xyz";
  EXPECT_TRUE(compare_time_or_loose_values(&word, &word));
}

// The reader takes the leading integer of a text and ignores what follows. Its result has three
// outcomes: a number, NaN for a value without leading digits, and nullopt where there is no scalar
// to read.
TEST(JsonFields, WholeNumberPrefixes) {
  const Json object = {{"a", "3"},   {"b", " 12 "}, {"c", "2.5"}, {"d", "5h"}, {"e", "-1"},  {"f", ""},
                       {"g", "x"},   {"h", "-"},    {"i", 7.9},   {"j", true}, {"k", "+4"}, {"n", nullptr},
                       {"l", {1}},   {"o", Json::object()}};
  struct Case {
    const char* key;
    std::optional<double> value;  // NaN stands for "not a number"
  };
  // "5h" gives 5 and "2.5" gives 2, since reading stops at the first character that is no digit. A
  // lone "-" has no digits and is NaN. True is NaN as well, not 1 as in the loose number readers,
  // while null, a list, an object and a missing key give nullopt.
  for (const Case& c : {Case{"a", 3}, Case{"b", 12}, Case{"c", 2}, Case{"d", 5}, Case{"e", -1}, Case{"f", kNotANumber},
                        Case{"g", kNotANumber}, Case{"h", kNotANumber}, Case{"i", 7}, Case{"j", kNotANumber}, Case{"k", 4},
                        Case{"n", std::nullopt}, Case{"l", std::nullopt}, Case{"o", std::nullopt},
                        Case{"missing", std::nullopt}}) {
    const std::optional<double> got = read_int_prefix_field(object, c.key);
    // ASSERT ends the test on a mismatch, so past this line both optionals are set or both are
    // empty. The check after it skips the empty ones, and the dereferences below then have a
    // value.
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
  // An absent member and a null one stay distinct, as "undefined" and "null". Lists and objects
  // give an empty text here, not their JSON.
  const std::vector<std::pair<const char*, const char*>> texts = {
      {"missing", "undefined"}, {"null", "null"}, {"half", "2.5"}, {"whole", "12"}, {"text", "x"}, {"list", ""},
      {"object", ""},           {"yes", "true"}};
  for (const auto& [key, text] : texts) EXPECT_EQ(format_js_text(member_of(values, key)), text) << key;

  // Falsy members look just like missing ones to the caller, so one null check covers absent,
  // null, 0, "" and false.
  for (const char* key : {"missing", "null", "zero", "empty", "no"})
    EXPECT_EQ(truthy_member_of(values, key), nullptr) << key;
  // The text "0" and empty containers are truthy. Comparing pointers also shows that the reader
  // returns the member inside the record and no copy, so the pointer is valid only as long as the
  // record is.
  for (const char* key : {"zeroText", "emptyList", "emptyObject"})
    EXPECT_EQ(truthy_member_of(values, key), member_of(values, key)) << key;

  // Only an array with at least one item passes; an object with members does not count, nor does
  // an absent value.
  EXPECT_FALSE(has_array_items(nullptr));
  EXPECT_FALSE(has_array_items(member_of(values, "emptyList")));
  EXPECT_FALSE(has_array_items(member_of(values, "object")));
  EXPECT_TRUE(has_array_items(member_of(values, "list")));
  EXPECT_EQ(get_object_field(values, "object"), member_of(values, "object"));
  // A member of another type is treated as absent, so a caller that gets a pointer can rely on an
  // object.
  EXPECT_EQ(get_object_field(values, "list"), nullptr);
}

TEST(JsonFieldTexts, IntegersKept) {
  // Whole floats lose their ".0" and no exponent appears. A string is written bare at the top
  // level but keeps its JSON quotes inside an array, because a container is dumped as JSON.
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
  // This is 2^53 + 1, which no double can hold. The exact digits show that a JSON integer is
  // written without passing through a double, which matters for long identifiers.
  EXPECT_EQ(json_text_integers_kept(Json(9007199254740993)), "9007199254740993");
  EXPECT_EQ(json_text_integers_kept_field(Json{{"id", 7.0}}, "id"), "7");
  // A missing key gives the same text as a null member, so the two cannot be told apart
  // afterwards.
  EXPECT_EQ(json_text_integers_kept_field(Json::object(), "id"), "null");
}

TEST(JsonFieldTexts, NumbersExact) {
  // For these values the result is that of json_text_integers_kept; the two readers part at
  // integers beyond 2^53.
  const std::pair<Json, std::string> values[] = {
      {Json(5), "5"},       {Json(5.0), "5"},        {Json("abc"), "abc"},
      {Json(true), "true"}, {Json(nullptr), "null"}, {Json::array({1, "a"}), "[1,\"a\"]"},
      {Json(-0.0), "0"},
  };
  for (const auto& [value, text] : values) EXPECT_EQ(json_text_numbers_exact(value), text) << text;
  EXPECT_EQ(json_text_numbers_exact(nullptr), "null");
}

// The text table of json_fields.hpp, row by row; "-" stands for none.
TEST(JsonFieldTexts, EveryReaderOnTheColumnsOfTheTable) {
  // The order of the columns is null, missing, 2.0, 1e20, true and a list, and the texts in each
  // row below must follow it. The nullopt column leaves the key out altogether, so readers of a
  // pointer get nullptr there.
  const std::optional<Json> columns[] = {Json(nullptr), std::nullopt, Json(2.0), Json(1e20), Json(true),
                                         Json::array({1, 2})};
  // The largest 64-bit signed integer, which is what 1e20 becomes in the readers that turn whole
  // values into such an integer.
  const char* kSat = "9223372036854775807";
  // All digits of 1e20, expected from the readers that do not go through a 64-bit integer.
  const char* kExact = "100000000000000000000";
  using Reader = std::function<std::string(const Json& object, const Json* value)>;
  // Writes "no text" as "-", so that a row can tell it from an empty text.
  auto opt = [](std::optional<std::string> text) { return text.value_or("-"); };
  struct Row {
    const char* name;
    Reader read;
    std::vector<std::string> texts;
  };
  // Each reader gets both the record and the member's pointer and uses the one its signature
  // needs. The rows differ mostly in three choices: what null and a missing key become, whether
  // 2.0 keeps its ".0", and whether 1e20 is capped, written in full or left as "1e+20".
  const std::vector<Row> rows = {
      {"text_member", [](const Json& o, const Json*) { return text_member(o, "k"); }, {"", "", "", "", "", ""}},
      {"text_member_or", [](const Json& o, const Json*) { return text_member_or(o, "k", "f"); },
       {"f", "f", "f", "f", "f", "f"}},
      {"scalar_text", [&](const Json&, const Json* v) { return opt(scalar_text(v)); },
       {"-", "-", "2.0", "1e+20", "-", "-"}},
      {"format_json_scalar", [&](const Json&, const Json* v) { return opt(format_json_scalar(v)); },
       {"-", "-", "2", kSat, "true", "-"}},
      {"read_string_field", [](const Json& o, const Json*) { return read_string_field(o, "k"); },
       {"", "", "2", kSat, "true", ""}},
      {"format_js_text", [](const Json&, const Json* v) { return format_js_text(v); },
       {"null", "undefined", "2", kSat, "true", ""}},
      {"json_text_null_as_empty", [](const Json&, const Json* v) { return json_text_null_as_empty(v); },
       {"", "", "2.0", "1e+20", "true", "[1,2]"}},
      {"json_text_field", [](const Json& o, const Json*) { return json_text_field(o, "k"); },
       {"null", "", "2.0", "1e+20", "true", "[1,2]"}},
      {"json_text_whole_as_integer", [](const Json&, const Json* v) { return json_text_whole_as_integer(v); },
       {"null", "null", "2", kSat, "true", "[1,2]"}},
      {"json_text_whole_as_integer_or_undefined",
       [](const Json&, const Json* v) { return json_text_whole_as_integer_or_undefined(v); },
       {"null", "undefined", "2", kSat, "true", "[1,2]"}},
      {"json_text_numbers_exact", [](const Json&, const Json* v) { return json_text_numbers_exact(v); },
       {"null", "null", "2", kExact, "true", "[1,2]"}},
      {"json_text_integers_kept", [](const Json&, const Json* v) { return json_text_integers_kept(v); },
       {"null", "null", "2", kExact, "true", "[1,2]"}},
  };
  for (const Row& row : rows) {
    for (std::size_t i = 0; i < std::size(columns); ++i) {
      // The key is set only for a column that has a value; storing a null for the missing column
      // would make it the same as the null column.
      const Json object = columns[i] ? Json{{"k", *columns[i]}} : Json::object();
      EXPECT_EQ(row.read(object, member_of(object, "k")), row.texts[i]) << row.name << " column " << i;
    }
  }
  // Where the integer rules part: a JSON integer beyond 2^53.
  EXPECT_EQ(json_text_numbers_exact(Json(9007199254740993)), "9007199254740992");
  // Only whole values take the integer form, so a fraction keeps its digits and is not cut to 2.
  EXPECT_EQ(json_text_whole_as_integer(Json(2.5)), "2.5");
}

// The number table of json_fields.hpp; NaN is written as the text "NaN".
TEST(JsonFields, NumberReadersOnTheColumnsOfTheTable) {
  // Here the missing column comes first and null second, the other way round than in the table of
  // texts.
  const std::optional<Json> columns[] = {std::nullopt, Json(nullptr), Json(" 5 "), Json("abc"), Json(true),
                                         Json::array({1})};
  // Brings every result to one text form: "none" for no value, "NaN", or the whole number. NaN has
  // to be sorted out before the cast, which is undefined for it.
  auto text = [](std::optional<double> number) {
    if (!number) return std::string("none");
    return std::isnan(*number) ? std::string("NaN") : std::to_string(static_cast<std::int64_t>(*number));
  };
  using Reader = std::function<std::string(const Json& object, const Json* value)>;
  struct Row {
    const char* name;
    Reader read;
    std::vector<std::string> texts;
  };
  // The readers part on two questions: what an absent or null member gives, and what an unreadable
  // text gives. number_field_or_nan answers NaN and 0, while number_field_unreadable_nan answers 0
  // and NaN, so swapping them turns missing data into bad data. number_if_readable takes a
  // reference, so the lambda itself writes "-" for the missing column.
  const std::vector<Row> rows = {
      {"number_field", [&](const Json& o, const Json*) { return text(number_field(o, "k")); },
       {"0", "0", "5", "0", "1", "0"}},
      {"read_number_or_zero", [&](const Json&, const Json* v) { return text(read_number_or_zero(v)); },
       {"0", "0", "5", "0", "1", "0"}},
      {"read_integer_or_zero", [&](const Json&, const Json* v) { return text(double(read_integer_or_zero(v))); },
       {"0", "0", "5", "0", "1", "0"}},
      {"number_field_or_nan", [&](const Json& o, const Json*) { return text(number_field_or_nan(o, "k")); },
       {"NaN", "NaN", "5", "0", "1", "0"}},
      {"read_number_or_nan", [&](const Json&, const Json* v) { return text(read_number_or_nan(v)); },
       {"NaN", "NaN", "5", "0", "1", "0"}},
      {"number_field_unreadable_nan",
       [&](const Json& o, const Json*) { return text(number_field_unreadable_nan(o, "k")); },
       {"0", "0", "5", "NaN", "1", "0"}},
      {"number_if_readable",
       [&](const Json&, const Json* v) { return v ? text(number_if_readable(*v)) : std::string("-"); },
       {"-", "none", "5", "none", "1", "none"}},
      {"present_number_field", [&](const Json& o, const Json*) { return text(present_number_field(o, "k")); },
       {"none", "none", "5", "none", "none", "none"}},
      {"number_field_numbers_only",
       [&](const Json& o, const Json*) { return text(number_field_numbers_only(o, "k")); },
       {"0", "0", "0", "0", "0", "0"}},
      {"read_int_prefix_field", [&](const Json& o, const Json*) { return text(read_int_prefix_field(o, "k")); },
       {"none", "none", "5", "NaN", "NaN", "none"}},
  };
  for (const Row& row : rows) {
    for (std::size_t i = 0; i < std::size(columns); ++i) {
      const Json object = columns[i] ? Json{{"k", *columns[i]}} : Json::object();
      EXPECT_EQ(row.read(object, member_of(object, "k")), row.texts[i]) << row.name << " column " << i;
    }
  }
  // A real number passes through, while the text " 5 " in the table gave 0.
  EXPECT_EQ(number_field_numbers_only(Json{{"k", 12}}, "k"), 12);
  // The text is read as a number and then cut toward zero, so -2.5 gives -2 and not -3.
  EXPECT_EQ(read_integer_or_zero(Json("-2.5")), -2);
  EXPECT_EQ(read_integer_or_zero(Json("nan")), 0);
  // The fallback gives way to a string of the member's own.
  EXPECT_EQ(text_member_or(Json{{"k", "own"}}, "k", "f"), "own");
}

// Instants: the same instant in two forms, and two values that are no time.
TEST(JsonFields, SameInstantAndInstantField) {
  const Json local = "2026-03-07T07:00:00", utc = "2026-03-07T00:00:00.000Z", word = "xyz", other = "abc";
  // The local time is read at +07:00, and 07:00 there is 00:00 UTC.
  EXPECT_TRUE(same_instant(local, utc));
  // Neither text yields an instant, and two values without one count as the same, even though the
  // words differ. A caller that needs a real time has to check for it separately.
  EXPECT_TRUE(same_instant(word, other));
  EXPECT_FALSE(same_instant(local, word));
  // An absent value has no instant either, so it matches a word but not a time.
  EXPECT_TRUE(same_instant(nullptr, &word));
  EXPECT_FALSE(same_instant(&local, nullptr));
  EXPECT_EQ(instant_field(Json{{"time", utc}}, "time"), instant_field(Json{{"time", local}}, "time"));
  // Null and a missing key give no instant, not the epoch.
  EXPECT_EQ(instant_field(Json{{"time", nullptr}}, "time"), std::nullopt);
  EXPECT_EQ(instant_field(Json::object(), "time"), std::nullopt);
}

// Lists under a key: none, one item, several.
TEST(JsonFields, ListMembers) {
  // Inside a Json initializer, braces around plain numbers make an array, so "one" holds [1] and
  // "two" holds [1,2].
  const Json o = {{"none", Json::array()}, {"one", {1}}, {"two", {1, 2}}, {"text", "ab"}};
  // An empty list is reported like a missing one, so a caller that gets a pointer can take the
  // first item without checking the size.
  EXPECT_EQ(nonempty_array_member(o, "none"), nullptr);
  EXPECT_EQ(nonempty_array_member(o, "one"), member_of(o, "one"));
  EXPECT_EQ(nonempty_array_member(o, "text"), nullptr);
  EXPECT_FALSE(has_several_items(o, "one"));
  EXPECT_TRUE(has_several_items(o, "two"));
  // The text has two characters but is no list, so its length does not count.
  EXPECT_FALSE(has_several_items(o, "text"));
  // The items come back as a vector of their own, and anything that is no array, or absent, gives
  // an empty one, so a loop over the result needs no check first.
  EXPECT_EQ(read_array_items(member_of(o, "two")), (std::vector<Json>{1, 2}));
  EXPECT_TRUE(read_array_items(member_of(o, "text")).empty());
  EXPECT_TRUE(read_array_items(nullptr).empty());
  // The inner braces hold a pair that starts with a string, which makes "m" an object and not an
  // array.
  const Json holder = {{"m", {{"a", 1}}}};
  // The result is a reference to the member itself, as the equal addresses show. Where there is no
  // object, it refers to a null value instead, so callers test is_null() and not a pointer.
  EXPECT_EQ(&object_field_or_null(holder, "m"), member_of(holder, "m"));
  EXPECT_TRUE(object_field_or_null(o, "one").is_null());
}

}  // namespace

TEST(JsonFieldTexts, NumbersExactOrUndefinedAsAScriptWould) {
  const Json list = Json::parse(R"([1,"a",{"k":2.5}])");
  const Json values[] = {nullptr, true, 2.0, 0.1, "chữ", list};
  const std::string texts[] = {"null", "true", "2", "0.1", "chữ", R"([1,"a",{"k":2.5}])"};
  // The bare nullptr is an absent value and gives "undefined"; the first entry of the array is a
  // JSON null, passed by its address, and gives "null".
  EXPECT_EQ(json_text_numbers_exact_or_undefined(nullptr), "undefined");
  for (std::size_t i = 0; i < std::size(values); ++i) EXPECT_EQ(json_text_numbers_exact_or_undefined(&values[i]), texts[i]);
  { const Json big(1e20); EXPECT_EQ(json_text_numbers_exact_or_undefined(&big), "100000000000000000000"); }
  const Json row{{"skuCode", 12}};
  EXPECT_EQ(json_text_numbers_exact_or_undefined_field(row, "skuCode"), "12");
  EXPECT_EQ(json_text_numbers_exact_or_undefined_field(row, "groupId"), "undefined");
}

// Integers an importer wrote itself; anything else, numeric texts and
// floats included, reads 0.
TEST(JsonFieldNumbers, IntegerFieldIntegersOnly) {
  // The member "f" is 2^64 - 1, which the parser keeps as an unsigned integer. It does not fit a
  // signed 64-bit result and reads 0, where integer_field caps a value that is too large.
  const Json row = Json::parse(R"({"a":12,"b":-3,"c":12.5,"d":"12","e":null,"f":18446744073709551615,"g":true})");
  const struct {
    const char* key;
    std::int64_t value;
  } cases[] = {{"a", 12}, {"b", -3}, {"c", 0}, {"d", 0}, {"e", 0}, {"f", 0}, {"g", 0}, {"missing", 0}};
  for (const auto& c : cases) EXPECT_EQ(integer_field_integers_only(row, c.key), c.value) << c.key;
}

// Strings only, the empty one kept; and times only when truthy, so an unset
// limit written as 0 is no epoch.
TEST(JsonFieldReaders, TextOrNoneAndTruthyInstant) {
  const Json row = Json::parse(R"({"s":"a","e":"","n":5,"z":0,"t":"2025-01-01T00:00:00.000Z","f":false,"x":"soon"})");
  EXPECT_EQ(text_member_or_none(row, "s"), std::optional<std::string>("a"));
  EXPECT_EQ(text_member_or_none(row, "e"), std::optional<std::string>(""));
  // The number is not turned into text, so a result always means that the record held a string.
  EXPECT_EQ(text_member_or_none(row, "n"), std::nullopt);
  EXPECT_EQ(text_member_or_none(row, "missing"), std::nullopt);
  const Json nulls{{"d", nullptr}};
  EXPECT_EQ(clone_field_or(nulls, "d", "x"), Json(nullptr));  // null is present
  // The fallback is used only when the key is missing, not when its value is null.
  EXPECT_EQ(clone_field_or(nulls, "missing", "x"), Json("x"));
  // Instants are milliseconds since 1970 in UTC, so the start of 2025 is 1,735,689,600 seconds
  // times 1000. A plain number is taken as such a count already, which makes 5 five milliseconds
  // after the epoch.
  EXPECT_EQ(truthy_instant_field(row, "t"), std::optional<std::int64_t>(1'735'689'600'000));
  EXPECT_EQ(truthy_instant_field(row, "n"), std::optional<std::int64_t>(5));
  // The plain reader accepts 0 as the epoch itself; the truthy one below gives nothing for the
  // same member.
  EXPECT_EQ(instant_field(row, "z"), std::optional<std::int64_t>(0));
  // Three of these are falsy and one is missing, while "x" is truthy but holds no time, so it
  // fails in the second step.
  for (const char* key : {"z", "e", "f", "x", "missing"}) EXPECT_EQ(truthy_instant_field(row, key), std::nullopt) << key;
}

// This stands between member_of and truthy_member_of: it leaves out null but keeps 0 and the empty
// string, for fields where those are real settings.
TEST(JsonFieldReaders, NonNullMemberOf) {
  const Json row = Json::parse(R"({"n":null,"z":0,"e":""})");
  EXPECT_EQ(non_null_member_of(row, "n"), nullptr);
  EXPECT_EQ(non_null_member_of(row, "missing"), nullptr);
  // Asking an array for a key gives nullptr, so the caller need not check the record's type first.
  EXPECT_EQ(non_null_member_of(Json::array(), "z"), nullptr);
  ASSERT_NE(non_null_member_of(row, "z"), nullptr);  // falsy but set
  EXPECT_EQ(*non_null_member_of(row, "e"), Json(""));
}

TEST(JsonFieldReaders, TextMemberLongerThanCountsCodePoints) {
  // The limit itself is still allowed: four code points are not longer than 4 but are longer than
  // 3. Counting bytes would give 6 and reject the first case, since the accented letter takes
  // three bytes in UTF-8.
  const Json row{{"v", "Việt"}, {"n", 12345}};
  EXPECT_FALSE(text_member_longer_than(row, "v", 4));  // four code points, six bytes
  EXPECT_TRUE(text_member_longer_than(row, "v", 3));
  EXPECT_FALSE(text_member_longer_than(row, "n", 0));  // only strings
  EXPECT_FALSE(text_member_longer_than(row, "missing", 0));
}
