// Taking an order's lines out of its body and checking each against the
// sale or return line rules.
#include <gtest/gtest.h>

#include <string>

#include "modules/sell_order/line_rules.hpp"

using namespace mirel;

namespace {

// "ok" or the error text of taking the lines.
std::string take(Json body, std::span<const FieldRule> rules, std::size_t min_count) {
  // The body comes by value because taking the lines strips SellLines from it; the const cases of
  // the tables below stay whole.
  auto lines = take_and_validate_sell_lines(body, rules, min_count);
  return lines ? "ok" : lines.error().text();
}

// Going through a vector keeps the value a list for n = 0 too, so lines_of(0, sale) sends [] and
// tests the count rather than a missing key.
Json lines_of(std::size_t n, const Json& line) { return Json{{"SellLines", Json(std::vector<Json>(n, line))}}; }

TEST(LineRules, CountsKindsAndNulls) {
  const Json sale = {{"productId", "p"}, {"price", 10}, {"quantity", 1}};
  auto with = [&](const char* key, const Json& value) {
    // Starts from a copy of the valid sale line and sets one key, so a refusal can come from that
    // key alone.
    Json line = sale;
    line[key] = value;
    return Json{{"SellLines", Json::array({line})}};
  };
  struct Case {
    const char* what;
    Json body;
    std::string expected;
  } cases[] = {
      {"no SellLines", Json::object(), "validate"},
      {"SellLines not a list", Json{{"SellLines", Json::object()}}, "validate"},
      {"empty list for a sale", lines_of(0, sale), "validate"},
      {"100 lines", lines_of(100, sale), "ok"},
      {"101 lines", lines_of(101, sale), "validate"},
      {"a line that is no object", Json{{"SellLines", Json::array({sale, 5})}}, "validate"},
      {"negative price", with("price", -1), "validate"},
      {"null price", with("price", nullptr), "validate"},
      {"null promotionValue", with("promotionValue", nullptr), "ok"},
      {"promotionValue no number", with("promotionValue", "abc"), "validate"},
      {"numeric text quantity", with("quantity", " 2.5 "), "ok"},
      {"metaInfo list", with("metaInfo", Json::array()), "validate"},
  };
  // With a minimum of 1 the bounds are met from both sides: 0 lines fail and 1 passes, 100 pass
  // and 101 fail.
  for (const Case& c : cases) EXPECT_EQ(take(c.body, kSellLineRules, 1), c.expected) << c.what;
}

TEST(LineRules, ReturnLinesMayBeNoneButNeedTheirAmounts) {
  EXPECT_EQ(take(lines_of(0, Json::object()), kReturnLineRules, 0), "ok");
  const Json line = {{"productId", "p"}, {"productAmount", -5}, {"priceReal", 5}, {"quantity", 1}};
  EXPECT_EQ(take(Json{{"SellLines", Json::array({line})}}, kReturnLineRules, 0), "ok");  // kind 0: any sign
  Json short_line = line;
  // The same line passed just above, so the refusal comes from the missing quantity.
  short_line.erase("quantity");
  EXPECT_EQ(take(Json{{"SellLines", Json::array({short_line})}}, kReturnLineRules, 0), "validate");
}

TEST(LineRules, UnnamedKeysLeaveTheLinesAndSellLinesLeavesTheBody) {
  Json body = {
      {"note", "x"},
      {"SellLines", Json::array({{{"orderLineId", "old"}, {"productId", "p"}, {"kindOfOrder", 1}, {"quantity", 2}}})}};
  auto lines = take_and_validate_sell_lines(body, kSellLineRules, 1);
  ASSERT_TRUE(lines);
  // The whole dump must match: orderLineId and kindOfOrder are gone, and no null is filled in for
  // absent keys such as price.
  EXPECT_EQ(Json(*lines).dump(), R"([{"productId":"p","quantity":2}])");
  EXPECT_EQ(body.dump(), R"({"note":"x"})");
}

}  // namespace
