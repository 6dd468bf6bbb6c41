// The one body rule table: each kind family as a matrix of values against
// kinds ('1' passes, '0' is refused with "validate"), then presence, null,
// the exact answers and the two shaping forms.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "http/field_rules.hpp"
#include "test_clock.hpp"
#include "text/time.hpp"

using namespace mirel;

namespace {

using K = FieldKind;

// "ok", or the refusal as "code" or "code: message", of one row over {"v": value}.
std::string outcome(FieldRule rule, const Json& value) {
  rule.name = "v";
  rule.required = true;
  const FieldRule rules[] = {rule};
  auto checked = check_fields(Json{{"v", value}}, rules);
  if (checked) return "ok";
  const ApiError& e = checked.error();
  return e.code() + (e.message().empty() ? "" : ": " + e.message());
}

struct Row {
  Json value;
  const char* verdicts;  // one character per rule of the matrix
};

void expect_matrix(const std::vector<FieldRule>& kinds, const std::vector<Row>& rows) {
  for (const Row& row : rows) {
    ASSERT_EQ(std::string(row.verdicts).size(), kinds.size()) << row.value.dump();
    for (std::size_t i = 0; i < kinds.size(); ++i) {
      const std::string expected = row.verdicts[i] == '1' ? "ok" : "validate";
      EXPECT_EQ(outcome(kinds[i], row.value), expected) << row.value.dump() << " under rule " << i;
    }
  }
}

TEST(FieldRules, Texts) {
  const std::vector<FieldRule> kinds = {
      {.kind = K::Text},         {.kind = K::Text, .max_chars = 6},
      {.kind = K::NonEmptyText}, {.kind = K::NonEmptyText, .max_chars = 6},
      {.kind = K::Phone},        {.kind = K::Uuid},
  };
  expect_matrix(kinds, {
                           {"", "110010"},
                           {"Nguyễn", "111100"},  // six characters, more bytes
                           {"Nguyễnn", "101000"},
                           {"0912345678", "101010"},
                           {"093-123-4567", "101000"},
                           {"01234567890123456789", "101010"},   // twenty digits
                           {"012345678901234567890", "101000"},  // a phone text past 20 characters
                           {"0B3C9A2E-1111-4222-8333-444455556666", "101001"},
                           {"0b3c9a2e11111-4222-8333-444455556666", "101000"},
                           {5, "000000"},
                       });
}

TEST(FieldRules, PhoneTexts) {
  const std::pair<const char*, bool> cases[] = {
      {"", true},
      {"0999999999", true},             // a mobile run
      {"0281234567", true},             // only digits
      {"+84 (28) 1234.567", true},      // digits and the allowed marks
      {"093-123-4567", false},          // dashes
      {"Số 0912345678", true},          // text before a mobile run
      {"0912345678a", false},           // a letter right after the run
      {"09123456789", true},            // a longer digit text is digits only
      {"０９１２３４５６７８", false},  // other digits
  };
  for (const auto& [text, valid] : cases) EXPECT_EQ(is_valid_phone_text(text), valid) << text;
}

TEST(FieldRules, Numbers) {
  static constexpr double kSigns[] = {0, 1, -1};
  const std::vector<FieldRule> kinds = {
      {.kind = K::Number},      {.kind = K::NonNegativeNumber},
      {.kind = K::WholeNumber}, {.kind = K::NumberOneOf, .allowed = kSigns},
      {.kind = K::JsonNumber},
  };
  expect_matrix(kinds,
                {
                    {12, "11101"},    {12.0, "11101"},   {"12", "11100"},  {" -1 ", "10110"},        {"0", "11110"},
                    {-1, "10111"},    {"-0.5", "10000"}, {3.5, "11001"},   {"3.0", "11100"},         {"12.5", "11000"},
                    {"1e3", "11100"}, {2, "11101"},      {"1,5", "00000"}, {"12abc", "00000"},       {"1x", "00000"},
                    {"", "00000"},    {"  ", "00000"},   {true, "00000"},  {Json::array(), "00000"},
                });
}

// Every number kind reads a finite number within kMaxAmount (1e15): the
// non-finite words read by parse_decimal_number and anything beyond the
// bound (texts that overflow to infinity too) are no reading at all.
TEST(FieldRules, NumbersAreFiniteAndWithinTheAmountBound) {
  const std::vector<FieldRule> kinds = {
      {.kind = K::Number}, {.kind = K::NonNegativeNumber}, {.kind = K::WholeNumber}, {.kind = K::JsonNumber}};
  expect_matrix(kinds, {
                           {"nan", "0000"},
                           {" NaN ", "0000"},
                           {"inf", "0000"},
                           {"-inf", "0000"},
                           {"Infinity", "0000"},
                           {"+INFINITY", "0000"},
                           {"1e400", "0000"},  // beyond the double range: an infinity
                           {1e15, "1111"},     // the bound itself
                           {-1e15, "1011"},
                           {"1e15", "1110"},
                           {" -1000000000000000 ", "1010"},
                           {1000000000000000.125, "0000"},  // just past it
                           {"1000000000000000.125", "0000"},
                           {1000000000000002, "0000"},
                           {"-1e16", "0000"},
                           {1e308, "0000"},
                           {"1e308", "0000"},
                           {18446744073709551615u, "0000"},
                           {999999999999999.9, "1101"},
                       });
  EXPECT_EQ(read_rule_number(Json(" 1e15 ")), 1e15);
  EXPECT_EQ(read_rule_number(Json("-0")), 0.0);
  EXPECT_EQ(read_rule_number(Json("Infinity")), std::nullopt);
}

// An integer JSON number that fits int64 (ids, not amounts: no amount
// bound), and objects with a bounded number of keys.
TEST(FieldRules, JsonIntegersAndBoundedObjects) {
  const std::vector<FieldRule> kinds = {{.kind = K::JsonInteger}, {.kind = K::Object, .max_count = 2}};
  expect_matrix(kinds, {
                           {0, "10"},
                           {-3, "10"},
                           {Json::parse("9223372036854775807"), "10"},
                           {Json::parse("-9223372036854775808"), "10"},
                           {Json::parse("9223372036854775808"), "00"},  // parsed unsigned, past int64
                           {Json::parse("1.0"), "00"},                  // a float, though whole
                           {"1", "00"},
                           {Json::object(), "01"},
                           {Json{{"a", 1}, {"b", 2}}, "01"},
                           {Json{{"a", 1}, {"b", 2}, {"c", 3}}, "00"},
                       });
}

// Choices of texts, bounded whole counts, page numbers (not bounded by the
// amount bound: a page past the end is an empty page; the loose kind takes
// pages below 1 too) and non-empty id lists.
TEST(FieldRules, ChoicesCountsPagesAndNonEmptyIdLists) {
  static constexpr std::string_view kOrders[] = {"ASC", "DESC"};
  const std::vector<FieldRule> kinds = {
      {.kind = K::TextOneOf, .allowed_texts = kOrders},
      {.kind = K::WholeCount, .max_count = 10000},
      {.kind = K::PageNumber},
      {.kind = K::NonEmptyUuidList, .max_count = 2},
      {.kind = K::AnyPageNumber},
  };
  const std::string id = "0b3c9a2e-1111-4222-8333-444455556666";
  expect_matrix(kinds, {
                           {"DESC", "10000"},
                           {"desc", "00000"},
                           {"0", "01001"},
                           {" 1 ", "01101"},
                           {10000, "01101"},
                           {"10001", "00101"},
                           {"2.5", "00101"},
                           {"0.5", "00001"},
                           {-1, "00001"},
                           {"1e300", "00101"},
                           {"1e400", "00000"},
                           {"nan", "00000"},
                           {Json::array(), "00000"},
                           {Json::array({id}), "00010"},
                           {Json::array({id, id, id}), "00000"},
                       });
}

TEST(FieldRules, FlagsAndTimes) {
  expect_matrix({{.kind = K::Bool}, {.kind = K::BoolLike}, {.kind = K::Time}}, {
                                                                                   {true, "110"},
                                                                                   {false, "110"},
                                                                                   {"true", "010"},
                                                                                   {"false", "010"},
                                                                                   {"True", "000"},
                                                                                   {"1", "000"},
                                                                                   {1, "001"},  // epoch milliseconds
                                                                                   {"2026-03-07", "001"},
                                                                                   {"soon", "000"},
                                                                               });
  // Ten minutes of slack; only the kind with the message says why.
  const std::int64_t now = 1'772'841'600'000;  // 2026-03-07T00:00:00Z
  set_test_clock(now);
  auto at = [](std::int64_t millis) { return Json(*format_time_millis(millis)); };
  const FieldRule quiet{.kind = K::NotFutureTime};
  const FieldRule said{.kind = K::NotFutureTimeWithMessage};
  const std::string message = "validate: Thời gian không được phép ở tương lai!";
  EXPECT_EQ(outcome(quiet, at(now - 86'400'000)), "ok");
  EXPECT_EQ(outcome(said, at(now + 5 * 60'000)), "ok");
  EXPECT_EQ(outcome(quiet, at(now + 5 * 60'000)), "ok");
  EXPECT_EQ(outcome(said, at(now + 10 * 60'000)), message);
  EXPECT_EQ(outcome(said, at(now + 11 * 60'000)), message);
  EXPECT_EQ(outcome(quiet, at(now + 10 * 60'000)), "validate");
  EXPECT_EQ(outcome(said, "no time"), "validate");
  EXPECT_EQ(outcome(quiet, "no time"), "validate");
  set_test_clock(std::nullopt);
}

TEST(FieldRules, ObjectsAndLists) {
  const std::vector<FieldRule> kinds = {
      {.kind = K::Object},
      {.kind = K::Address},
      {.kind = K::List},
      {.kind = K::TextList, .max_count = 2},
      {.kind = K::NonEmptyTextList, .max_chars = 20, .max_count = 2},
      {.kind = K::UuidList, .max_count = 1},
      {.kind = K::ObjectList},
      {.kind = K::ObjectOrNullList},
  };
  const std::string id = "0b3c9a2e-1111-4222-8333-444455556666";
  expect_matrix(kinds, {
                           {Json::object(), "11000000"},
                           {Json{{"ward", "x"}, {"twoLevelAddress", true}}, "11000000"},
                           {Json{{"ward", "x"}, {"street", "y"}}, "10000000"},
                           {Json::array(), "00111111"},
                           {Json::array({"a", "b"}), "00111000"},
                           {Json::array({"a", ""}), "00110000"},
                           {Json::array({"a", "b", "c"}), "00100000"},
                           {Json::array({"123456789012345678901"}), "00110000"},
                           {Json::array({id}), "00110100"},
                           {Json::array({id, id}), "00110000"},
                           {Json::array({1}), "00100000"},
                           {Json::array({Json::object()}), "00100011"},
                           {Json::array({Json::object(), nullptr}), "00100001"},
                           {"x", "00000000"},
                       });
}

TEST(FieldRules, PresenceNullAndFirstBrokenRow) {
  const FieldRule rules[] = {{"a", K::Text, true, true}, {"b", K::List, false, false}};
  auto fault = [&](const Json& body) -> std::string {
    auto broken = first_broken_rule(body, rules);
    if (!broken) return "none";
    const char* names[] = {"missing", "null", "kind", "future"};
    return std::string(broken->rule->name) + " " + names[static_cast<int>(broken->fault)];
  };
  EXPECT_EQ(fault(Json::object()), "a missing");
  EXPECT_EQ(fault(Json::array({1})), "a missing");  // no object: no key
  EXPECT_EQ(fault(Json{{"a", nullptr}}), "none");   // nullable
  EXPECT_EQ(fault(Json{{"a", "x"}, {"b", nullptr}}), "b null");
  EXPECT_EQ(fault(Json{{"a", 1}, {"b", nullptr}}), "a kind");
  EXPECT_EQ(fault(Json{{"a", "x"}, {"zzz", 1}}), "none");  // unnamed keys are not looked at
  EXPECT_EQ(outcome({.kind = K::Text}, nullptr), "validate");

  // Rows answer in table order: the future time first, so its message.
  set_test_clock(1'772'841'600'000);
  const FieldRule ordered[] = {{"t", K::NotFutureTimeWithMessage, true, false}, {"n", K::Number, true, false}};
  auto checked = check_fields(Json{{"t", "2099-01-01"}, {"n", "x"}}, ordered);
  set_test_clock(std::nullopt);
  ASSERT_FALSE(checked);
  EXPECT_EQ(checked.error().message(), "Thời gian không được phép ở tương lai!");
}

TEST(FieldRules, ShapingForms) {
  const FieldRule rules[] = {{"a", K::Number, true, false}, {"b", K::Text, false, false}};
  // Trimmed in place, in the body's own order.
  Json body = {{"x", 1}, {"b", "t"}, {"a", 2}};
  EXPECT_TRUE(trim_and_check_fields(body, rules));
  EXPECT_EQ(body.dump(), R"({"b":"t","a":2})");
  Json no_rules = {{"x", 1}};
  EXPECT_TRUE(trim_and_check_fields(no_rules, std::span<const FieldRule>{}));
  EXPECT_EQ(no_rules, Json::object());
  Json not_object = Json::array({1});
  EXPECT_FALSE(trim_and_check_fields(not_object, rules));
  EXPECT_EQ(not_object, Json::object());

  // Picked into a new object, in row order; the body is left as it was.
  const Json sent = {{"x", 1}, {"b", "t"}, {"a", 2}};
  auto picked = pick_checked_fields(sent, rules);
  ASSERT_TRUE(picked);
  EXPECT_EQ(picked->dump(), R"({"a":2,"b":"t"})");
  EXPECT_EQ(sent.size(), 3u);
  EXPECT_FALSE(pick_checked_fields(Json{{"b", "t"}}, rules));
  auto optional_only = pick_checked_fields(Json::array({1}), std::span<const FieldRule>(rules).subspan(1));
  ASSERT_TRUE(optional_only);
  EXPECT_EQ(*optional_only, Json::object());
}

}  // namespace
