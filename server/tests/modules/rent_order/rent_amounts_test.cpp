// A rent order's money spread over its lines, the order's cost and profit,
// and the reward points it earns (never negative, never infinite).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "modules/rent_order/rent_amounts.hpp"
#include "modules/orders/order_profit.hpp"

using namespace mirel;

namespace {

// The amounts are a quarter and three quarters of 1000, so a cost split by share is easy to tell
// from one split evenly.
std::vector<Json> two_lines() {
  return {{{"productId", "p1"}, {"productAmount", 250}, {"quantity", 1}, {"priceCost", 7}},
          {{"productId", "p2"}, {"productAmount", 750}, {"quantity", 2}, {"priceCost", 7}}};
}

// The lines are const, so operator[] cannot insert a missing key: netAmount must already have been
// written to each line.
Json net_amounts(const std::vector<Json>& lines) {
  Json out = Json::array();
  for (const Json& line : lines) out.push_back(line["netAmount"]);
  return out;
}

TEST(RentAmounts, MoneySpreadOverLines) {
  struct Case {
    const char* name;
    Json order;
    bool recall_totals;  // the return order's split
    Json nets;
  };
  // The discount is spread by share and the fees evenly. In the first case line one is 250 - 25 +
  // 10 = 235 and line two 750 - 75 + 10 = 685. With an order amount of 0 there is no share to
  // divide by, so the discount is skipped and just the fee of 10 is added. The return order's
  // split subtracts otherFee: 250 - 25 - 10 = 215. VAT goes by share, 2.5 and 7.5. A null order
  // amount makes the nets null.
  const std::vector<Case> cases = {
      {"shares and fees",
       {{"productAmount", 1000}, {"moneyDiscount", 100}, {"transportFee", 20}},
       false,
       Json::array({235, 685})},
      {"order amount 0",
       {{"productAmount", 0}, {"moneyDiscount", 100}, {"transportFee", 20}},
       false,
       Json::array({260, 760})},
      {"other fee taken off",
       {{"productAmount", 1000}, {"moneyDiscount", 100}, {"otherFee", 20}},
       true,
       Json::array({215, 665})},
      {"other fee added",
       {{"productAmount", 1000}, {"moneyDiscount", 100}, {"otherFee", 20}},
       false,
       Json::array({235, 685})},
      {"vat by share", {{"productAmount", "1000"}, {"moneyVat", 10}}, false, Json::array({252.5, 757.5})},
      {"no order amount", {{"productAmount", nullptr}}, false, Json::array({nullptr, nullptr})},
  };
  for (const Case& c : cases) {
    std::vector<Json> lines = two_lines();
    if (c.recall_totals)
      compute_rent_order_totals(lines, c.order);
    else
      allocate_rent_amounts_to_lines(lines, Json::object(), c.order);
    // Comparing the dumped text also checks the number kind: a whole amount must be written as
    // 235, not 235.0.
    EXPECT_EQ(net_amounts(lines).dump(), c.nets.dump()) << c.name;
  }
  std::vector<Json> lines = two_lines();
  compute_rent_order_totals(lines, Json{{"productAmount", 1000}});
  // Two pieces at 7 cost 14, which leaves 750 - 14 = 736 as profit.
  EXPECT_EQ(lines[1]["moneyCost"], 14);  // the return order's lines cost their priceCost
  EXPECT_EQ(lines[1]["moneyProfit"], 736);
  EXPECT_EQ(lines[1].begin().key(), "productId");
}

TEST(RentAmounts, RentedItemCostsItsDepreciation) {
  // Runs a one-line order against a single product, and returns both the order's total cost and
  // the line as it was written.
  auto cost_of = [](Json product, Json line) {
    std::vector<Json> lines = {std::move(line)};
    const double total = allocate_rent_amounts_to_lines(lines, Json{{"p", std::move(product)}},
                                                        Json{{"productAmount", 100}, {"netAmount", 100}});
    return std::make_pair(total, lines[0]);
  };
  // With a quantity of 2, a depreciation of 5000 costs 10000, while the full priceCost would be
  // 240000, so the two rules cannot be confused.
  const Json line = {{"productId", "p"}, {"quantity", 2}, {"priceCost", 120000}, {"productAmount", 100}};
  EXPECT_EQ(cost_of({{"metaInfo", {{"depreciationPerRent", 5000}}}}, line).first, 10000);
  EXPECT_EQ(cost_of({{"metaInfo", {{"depreciationPerRent", "5000"}}}}, line).first, 10000);
  // A negative or unreadable depreciation costs nothing; it does not fall back to priceCost.
  for (const Json& bad : {Json(-5), Json("abc"), Json(nullptr)})
    EXPECT_EQ(cost_of({{"metaInfo", {{"depreciationPerRent", bad}}}}, line).first, 0) << bad;
  EXPECT_EQ(cost_of(Json::object(), line).first, 0);
  EXPECT_EQ(cost_of(Json("not a product"), line).first, 0);
  // A reduced-value product costs its full priceCost even though it has a depreciation, and so
  // does one with a recallId.
  EXPECT_EQ(cost_of({{"hasReducedValue", true}, {"metaInfo", {{"depreciationPerRent", 5000}}}}, line).first, 240000);
  EXPECT_EQ(cost_of({{"recallId", "r"}}, line).first, 240000);

  // A reduced-value line without priceCost: null cost and profit, NaN total,
  // and the order's cost and profit null as well.
  Json no_cost = line;
  no_cost.erase("priceCost");
  const auto [total, written] = cost_of({{"hasReducedValue", true}}, no_cost);
  // NaN compares unequal to itself, so EXPECT_EQ could not check this total.
  EXPECT_TRUE(std::isnan(total));
  EXPECT_EQ(written["moneyCost"], nullptr);
  EXPECT_EQ(written["moneyProfit"], nullptr);
  EXPECT_EQ(written["netAmount"], 100);
  Json order = {{"netAmount", 250000}};
  set_order_profit(order, total);
  EXPECT_EQ(order.dump(), R"({"netAmount":250000,"moneyProfit":null,"moneyCost":null})");
  // The second call overwrites both keys in place: 250000 - 2.5 = 249997.5.
  set_order_profit(order, 2.5);
  EXPECT_EQ(order.dump(), R"({"netAmount":250000,"moneyProfit":249997.5,"moneyCost":2.5})");
}

TEST(RentAmounts, RewardPoints) {
  const Json shop = {{"shopId", "S"},
                     {"pointSettings", {{"enable", true}, {"pointType", "netAmount"}, {"valueGetPoint", 100000}}}};
  // Changes one setting on a copy, so the cases stay independent of one another.
  auto with = [&](const char* key, Json value) {
    Json s = shop;
    s["pointSettings"][key] = std::move(value);
    return s;
  };
  const Json order = {{"contactId", "C"}, {"netAmount", 250000}};
  const Json none = Json::object();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    Json order, shop, contact;
    std::optional<double> deduction;
    double points;
  };
  // Points are the amount divided by valueGetPoint, rounded down: 250000 / 100000 gives 2. A
  // deduction of 300000 would make the amount negative and earns 0. A contactId equal to the
  // shopId marks the walk-in customer. "turn" gives one point whatever the amount or deduction.
  // Redeemed money or points cancel the reward, but an unreadable pointValue counts as nothing
  // redeemed. For "money" the fees come off first: 250000 - 40000 - 10000 = 200000, still 2. Zero,
  // negative or missing point values give 0 instead of a division by them.
  const std::vector<Case> cases = {
      {"net amount", order, shop, none, std::nullopt, 2},
      {"deduction above the net", order, shop, none, 300000, 0},
      {"deduction", order, shop, none, 50000, 2},
      {"walk-in customer", {{"contactId", "S"}, {"netAmount", 250000}}, shop, none, std::nullopt, 0},
      {"points disabled", order, shop, {{"disablePoint", true}}, std::nullopt, 0},
      {"turn", order, with("pointType", "turn"), none, 900000, 1},
      {"unknown type", order, with("pointType", 5), none, std::nullopt, 0},
      {"not enabled", order, with("enable", false), none, std::nullopt, 0},
      {"redeemed money",
       {{"contactId", "C"}, {"netAmount", 250000}, {"moneyRedeem", 5000}},
       shop,
       none,
       std::nullopt,
       0},
      {"redeemed points",
       {{"contactId", "C"}, {"netAmount", 250000}, {"redeemInfo", {{"pointValue", 5}}}},
       shop,
       none,
       std::nullopt,
       0},
      {"redeem text unreadable",
       {{"contactId", "C"}, {"netAmount", 250000}, {"redeemInfo", {{"pointValue", "x"}}}},
       shop,
       none,
       std::nullopt,
       2},
      {"money less fees",
       {{"contactId", "C"}, {"netAmount", 250000}, {"transportFee", 40000}, {"otherFee", 10000}},
       with("pointType", "money"),
       none,
       std::nullopt,
       2},
      // Fees above the net earn nothing rather than -1.
      {"money below zero",
       {{"contactId", "C"}, {"netAmount", 10000}, {"transportFee", 30000}},
       with("pointType", "money"),
       none,
       std::nullopt,
       0},
      {"point value 0", order, with("valueGetPoint", 0), none, std::nullopt, 0},
      {"point value below 0", order, with("valueGetPoint", -100), none, std::nullopt, 0},
      {"point value missing", order, with("valueGetPoint", nullptr), none, std::nullopt, 0},
      {"net amount infinite", {{"contactId", "C"}, {"netAmount", "inf"}}, shop, none, std::nullopt, 0},
  };
  for (const Case& c : cases) {
    const double points = compute_rent_reward_points(c.order, c.shop, c.contact, c.deduction);
    EXPECT_EQ(points, c.points) << c.name;
    EXPECT_NE(points, inf) << c.name;
  }
}

}  // namespace
