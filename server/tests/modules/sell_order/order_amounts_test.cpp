// Order-level money over the lines, and the money-row helpers.
#include <gtest/gtest.h>

#include "modules/sell_order/order_amounts.hpp"

using namespace mirel;

namespace {

// Every line costs 10 * 2 = 20, so the expected cost total is simply 20 times the number of lines.
std::vector<Json> lines_of(std::initializer_list<Json> amounts) {
  std::vector<Json> lines;
  for (const Json& amount : amounts) lines.push_back({{"productAmount", amount}, {"priceCost", 10}, {"quantity", 2}});
  return lines;
}

// Returns the raw JSON values, so a null stays visible. Whole and fractional numbers still compare
// by value, which lets the cases write 105 for 105.0.
std::vector<Json> net_amounts(const std::vector<Json>& lines) {
  std::vector<Json> nets;
  for (const Json& line : lines) nets.push_back(line["netAmount"]);
  return nets;
}

TEST(OrderAmounts, SharesFeesAndVat) {
  struct Case {
    Json order;
    int sign;
    std::vector<Json> nets;
  };
  const Json base = {{"productAmount", 300}, {"moneyDiscount", 30}, {"transportFee", 20}, {"otherFee", 10}};
  Json with_vat = base;
  with_vat["moneyVat"] = 30;
  // Discount and VAT are shared by line amount, the fees evenly per line. First line, sign 1: 100
  // - 10 + (20 + 10) / 2 = 105. With sign -1 otherFee is subtracted: 100 - 10 + (20 - 10) / 2 =
  // 95. VAT adds 10 and 20. With an order productAmount of 0 there is no base for sharing, so the
  // discount drops out and each line gets only half of the transport fee.
  const Case cases[] = {
      {base, 1, {105, 195}},
      {base, -1, {95, 185}},
      {with_vat, 1, {115, 215}},
      {{{"productAmount", 0}, {"moneyDiscount", 30}, {"transportFee", 20}}, 1, {110, 210}},
  };
  for (const Case& c : cases) {
    std::vector<Json> lines = lines_of({100, 200});
    EXPECT_EQ(allocate_order_amounts_to_lines(lines, lines.size(), c.order, c.sign), 40);
    EXPECT_EQ(net_amounts(lines), c.nets) << c.order.dump() << " sign " << c.sign;
    // Both searches give the same position only if netAmount directly follows moneyCost, so this
    // pins the order of the keys in the output.
    EXPECT_EQ(lines[0].dump().find("\"moneyCost\":20,\"netAmount\""), lines[0].dump().find("\"moneyCost\""));
  }
}

TEST(OrderAmounts, NoRoundingAndNullsForMissingNumbers) {
  std::vector<Json> lines = lines_of({100, 100, 100});
  allocate_order_amounts_to_lines(lines, 3, Json{{"productAmount", 300}, {"moneyDiscount", 100}}, 1);
  // 100 - 100 / 3 is kept at full precision, and all three lines are equal: no line absorbs a
  // rounding remainder.
  for (const Json& line : lines) EXPECT_EQ(line["netAmount"].dump(), "66.66666666666667");

  std::vector<Json> costly = {{{"productAmount", 100}, {"priceCost", 12000}, {"quantity", 2.5}}};
  EXPECT_EQ(allocate_order_amounts_to_lines(costly, 1, Json{{"productAmount", 100}}, 1), 30000);
  // 12000 * 2.5 is computed with a fraction, but the whole result must be stored as an integer and
  // not as 30000.0.
  EXPECT_TRUE(costly[0]["moneyCost"].is_number_integer());

  std::vector<Json> loose = {{{"productAmount", 100}, {"quantity", 1}}};
  allocate_order_amounts_to_lines(loose, 1, Json::object(), 1);  // no order productAmount, no line cost
  // A missing number gives null, not 0, so an unknown cost or profit cannot pass for a real zero.
  EXPECT_EQ(loose[0]["moneyCost"], nullptr);
  EXPECT_EQ(loose[0]["netAmount"], nullptr);
  EXPECT_EQ(loose[0]["moneyProfit"], nullptr);
}

TEST(OrderAmounts, MoneyRows) {
  const std::vector<Json> rows = {{{"type", 1}, {"amount", 50}, {"typeOfMoneyId", "cash"}},
                                  {{"type", 1}, {"amount", 0}, {"typeOfMoneyId", "cash"}}};
  EXPECT_EQ(sum_amount_field(rows), 50);
  // A row of the right type still counts as wrong when its amount is 0 or its money type is empty;
  // an empty list has no wrong row.
  EXPECT_TRUE(any_money_row_not_of_type(rows, 1));
  EXPECT_FALSE(any_money_row_not_of_type({rows[0]}, 1));
  EXPECT_TRUE(any_money_row_not_of_type({rows[0]}, 2));
  EXPECT_TRUE(any_money_row_not_of_type({{{"type", 1}, {"amount", 5}, {"typeOfMoneyId", ""}}}, 1));
  EXPECT_FALSE(any_money_row_not_of_type({}, 1));
}

}  // namespace
