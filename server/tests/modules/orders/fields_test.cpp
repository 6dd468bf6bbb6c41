// The request field rules of the order routes.
#include <gtest/gtest.h>

#include <array>

#include "modules/orders/fields.hpp"
#include "text/time.hpp"

using namespace mirel;

namespace {

using K = OrderFieldKind;

// Checks a single value under a single rule, for a field that is required, and gives "ok" or the
// error's code with its message, if it has one.
std::string outcome(const Json& value, K kind, bool nullable = false) {
  // The two flags of a rule are required, then nullable, in that order; both are plain bools, so
  // swapping them would still compile.
  std::array<OrderFieldRule, 1> rules = {{{"v", kind, true, nullable}}};
  auto checked = validate_body_fields(Json{{"v", value}}, rules);
  if (checked) return "ok";
  return checked.error().code() + (checked.error().message().empty() ? "" : ": " + checked.error().message());
}

// Sanitizing only removes keys. Those left keep the order of the request, b before a, although the
// rules name a first, and no value is checked or converted.
TEST(OrderFieldRules, SanitizeDropsUnnamedKeysAndKeepsOrder) {
  std::array<OrderFieldRule, 2> rules = {{{"a", K::Number, true, false}, {"b", K::Text, false, false}}};
  Json body = {{"x", 1}, {"b", "t"}, {"a", 2}};
  EXPECT_TRUE(sanitize_body_fields(body, rules));
  EXPECT_EQ(body.dump(), R"({"b":"t","a":2})");

  // With no rules nothing is named, so the body ends up empty, and that still counts as success.
  Json empty_rules_body = {{"x", 1}};
  EXPECT_TRUE(sanitize_body_fields(empty_rules_body, std::span<const OrderFieldRule>{}));
  EXPECT_EQ(empty_rules_body, Json::object());

  // A body that is no object is refused and also replaced by an empty object, so nothing of the
  // input remains in it.
  Json not_object = Json::array({1});
  EXPECT_FALSE(sanitize_body_fields(not_object, rules));
  EXPECT_EQ(not_object, Json::object());
}

// Optional and nullable are separate: b may be missing, but once it is sent as null it is refused.
TEST(OrderFieldRules, PresenceAndNull) {
  std::array<OrderFieldRule, 2> rules = {{{"a", K::Text, true, true}, {"b", K::List, false, false}}};
  EXPECT_FALSE(validate_body_fields(Json::object(), rules));                    // a required
  EXPECT_TRUE(validate_body_fields(Json{{"a", nullptr}}, rules));               // nullable
  EXPECT_FALSE(validate_body_fields(Json{{"a", "x"}, {"b", nullptr}}, rules));  // b not nullable
  EXPECT_EQ(outcome(nullptr, K::Text), "validate");
}

// Text is accepted for numbers if all of it, apart from blanks around it, is a number: "1e3"
// passes, "12abc" and "1,5" do not. Whole looks at the value and not at the spelling, so "3.0"
// passes. Infinity is not negative and passes NonNegative, but it is not Whole. Boolean takes the
// exact text "true", neither "True" nor 1.
TEST(OrderFieldRules, Kinds) {
  struct Case {
    Json value;
    K kind;
    bool passes;
  };
  const Case cases[] = {
      {"12", K::Number, true},
      {" 12 ", K::Number, true},
      {"1e3", K::Number, true},
      {"1,5", K::Number, false},
      {"12abc", K::Number, false},
      {true, K::Number, false},
      {-1, K::NonNegative, false},
      {0, K::NonNegative, true},
      {"-0.5", K::NonNegative, false},
      {"0", K::NonNegative, true},
      {"nan", K::NonNegative, false},
      {"inf", K::NonNegative, true},
      {3, K::Whole, true},
      {"3.0", K::Whole, true},
      {3.5, K::Whole, false},
      {"3.5", K::Whole, false},
      {"inf", K::Whole, false},
      {"true", K::Boolean, true},
      {"True", K::Boolean, false},
      {"1", K::Boolean, false},
      {1, K::Boolean, false},
      {"", K::Text, true},
      {5, K::Text, false},
      {Json::array(), K::List, true},
      {Json::object(), K::List, false},
      {Json::object(), K::Object, true},
      {Json::array(), K::Object, false},
      {"2026-03-07", K::Time, true},
      {"soon", K::Time, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(outcome(c.value, c.kind) == "ok", c.passes) << c.value.dump() << " kind " << int(c.kind);
  }
}

// The limit itself is already refused: 5 minutes ahead passes, exactly 10 minutes does not.
TEST(OrderFieldRules, NotFutureTimeAllowsTenMinutesOfSlack) {
  const std::int64_t now = 1'772'841'600'000;  // 2026-03-07T00:00:00Z
  // The clock is fixed so that the boundary can be hit to the millisecond; with a running clock
  // the case of exactly 10 minutes could go either way.
  set_test_clock(now);
  auto at = [](std::int64_t millis) { return Json(*format_time_millis(millis)); };
  EXPECT_EQ(outcome(at(now + 5 * 60'000), K::NotFutureTime), "ok");
  EXPECT_EQ(outcome(at(now + 10 * 60'000), K::NotFutureTime), "validate: Thời gian không được phép ở tương lai!");
  EXPECT_EQ(outcome(at(now + 11 * 60'000), K::NotFutureTime), "validate: Thời gian không được phép ở tương lai!");
  // Text that is no time fails without the message about the future, so the two refusals can be
  // told apart.
  EXPECT_EQ(outcome("no time", K::NotFutureTime), "validate");
  // The test clock outlives a single test and has to be cleared, or later tests would run at this
  // fixed time.
  set_test_clock(std::nullopt);
}

TEST(OrderFieldRules, FirstBrokenRuleAnswers) {
  // Both fields break their rule. The message checked at the end is the one for future times,
  // which shows that t, named first, gave the answer.
  std::array<OrderFieldRule, 2> rules = {{{"t", K::NotFutureTime, true, false}, {"n", K::Number, true, false}}};
  set_test_clock(1'772'841'600'000);
  auto checked = validate_body_fields(Json{{"t", "2099-01-01"}, {"n", "x"}}, rules);
  // Cleared before the ASSERT below, which leaves the test at once on failure and would otherwise
  // keep the clock fixed for the tests after it.
  set_test_clock(std::nullopt);
  ASSERT_FALSE(checked);
  EXPECT_EQ(checked.error().message(), "Thời gian không được phép ở tương lai!");
}

}  // namespace
