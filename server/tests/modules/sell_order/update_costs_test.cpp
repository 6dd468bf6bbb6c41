// The cost side of an edited order: the repair cost from its note, the stock
// change record of goods that already left, and the lines costed again.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modules/sell_order/update_costs.hpp"

using namespace mirel;

namespace {

// Covers how costs follow an edited order, in three steps that can be read as one chain. A repair
// product first takes its cost from the note of the first line. Old and new lines are then
// compared per classify to give the stock change and the unit cost the order now carries,
// priceCostInSellOrder. That unit cost is finally fed into the lines, their ingredients and the
// order totals, which shift by the difference. The helpers build lines and stock products with
// just the fields these calculations read.
Json line(const std::string& id, const Json& classify, double quantity, double price_cost, double ratio = 1) {
  return {{"productId", id},
          {"classifyId", classify},
          {"quantity", quantity},
          {"priceCost", price_cost},
          {"ratioToBaseUnit", ratio}};
}

// The cost is per unit of the product, so the cost per base unit is price_cost / ratio. The ratio
// is Json so that a table of cases can pass it straight through.
Json stock_product(double price_cost, double stock, const Json& ratio = 1) {
  return {{"priceCost", price_cost}, {"noInventory", stock}, {"ratioToBaseUnit", ratio}};
}

TEST(RepairCostFromNote, FirstLineNoteAsJsonObject) {
  struct Case {
    Json note;
    Json cost;
  } cases[] = {{R"({"priceCost":"150"})", 150},
               {R"({"priceCost":true})", 1},
               {R"({"other":1})", 0},
               {"thay màn hình", 0},
               {"[1]", 0},
               {nullptr, 0}};
  for (const Case& c : cases) {
    // The starting cost of 99 shows that a note without a usable cost writes 0 instead of leaving
    // the old value.
    Json products = {{"S", {{"productId", "S"}, {"priceCost", 99}}}};
    // The second line always offers 7, which must not be picked up when the first note gives
    // nothing.
    const std::vector<Json> lines{{{"note", c.note}}, {{"note", R"({"priceCost":7})"}}};
    set_repair_cost_from_note("S", lines, products);
    EXPECT_EQ(products["S"]["priceCost"], c.cost) << c.note;
  }
  // Here "S" exists but is not an object, so nothing may be written to it, nor to the unrelated
  // product.
  Json no_repair = {{"P", {{"priceCost", 5}}}, {"S", "not a product"}};
  const Json before = no_repair;
  set_repair_cost_from_note("S", std::vector<Json>{{{"note", R"({"priceCost":7})"}}}, no_repair);
  EXPECT_EQ(no_repair, before);
  Json products = {{"S", Json::object()}};
  // No lines at all counts as no cost, and the field is created with 0.
  set_repair_cost_from_note("S", {}, products);
  EXPECT_EQ(products["S"]["priceCost"], 0);
}

TEST(UpdateStockChanges, GoodsComeBackAtTheirSoldCost) {
  const std::vector<Json> old_lines{line("a", "k", 5, 90)};
  const std::vector<Json> new_lines{line("a", "k", 3, 100)};
  const Json changes = build_update_stock_changes(old_lines, new_lines, Json{{"k", stock_product(100, 10)}}, {});
  // The money is the old lines less the new ones, 5 x 90 - 3 x 100 = 150, and it enters the
  // average together with the 2 units that come back. The units still in the order keep their old
  // cost of 90.
  EXPECT_EQ(changes.dump(), Json({{"k",
                                   {{"changeQuantity", 2},
                                    {"changeMoney", 150},
                                    {"noInventoryAfter", 12},
                                    {"priceCostAfter", (100.0 * 10 + 150) / 12},
                                    {"priceCostInSellOrder", 90},
                                    {"previousPriceCost", 100}}}})
                                .dump());
}

TEST(UpdateStockChanges, MoreGoodsOutAtTheNewCost) {
  const std::vector<Json> old_lines{line("a", "k", 3, 90)};
  const std::vector<Json> new_lines{line("a", "k", 5, 100)};
  // The product is given only in the second map this time; being in either one is enough.
  const Json e = build_update_stock_changes(old_lines, new_lines, {}, Json{{"k", stock_product(100, 10)}})["k"];
  EXPECT_EQ(e["changeQuantity"], -2);
  EXPECT_EQ(e["changeMoney"], -230);
  EXPECT_EQ(e["noInventoryAfter"], 8);
  // Goods going out leave the warehouse cost alone. Averaging in the -230 would have given 770 / 8
  // = 96.25.
  EXPECT_EQ(e["priceCostAfter"], 100);
  // The 3 units already sold keep 90 and the 2 added ones cost 100: (270 + 200) / 5 = 94.
  EXPECT_EQ(e["priceCostInSellOrder"], 94);
}

TEST(UpdateStockChanges, ClassifiesOnOneSideOnlyOrInNeitherMap) {
  const std::vector<Json> old_lines{line("gone", "old", 4, 30), line("x", "nowhere", 1, 1)};
  const std::vector<Json> new_lines{line("box", "new", 2, 240, 12)};
  const Json stock = {{"old", stock_product(30, 1)}, {"new", stock_product(240, 3, 12)}};
  const Json changes = build_update_stock_changes(old_lines, new_lines, stock, {});
  // A classify found in neither product map has no stock to change, so it gets no entry.
  EXPECT_FALSE(changes.contains("nowhere"));
  EXPECT_EQ(changes["old"]["changeQuantity"], 4);  // all of it comes back
  EXPECT_EQ(changes["old"]["priceCostInSellOrder"], 30);
  EXPECT_EQ(changes["old"]["priceCostAfter"], 30);  // (30 x 1 + 120) / 5
  // Two boxes of 12 leave as 24 base units, with no old quantity to set against them.
  EXPECT_EQ(changes["new"]["changeQuantity"], -24);
  EXPECT_EQ(changes["new"]["priceCostInSellOrder"], 20);  // the new base unit cost
  EXPECT_EQ(changes["new"]["priceCostAfter"], 20);
  // Costs in the record are per base unit: 240 / 12 = 20.
  EXPECT_EQ(changes["new"]["previousPriceCost"], 20);
}

TEST(UpdateStockChanges, NoStockLeftKeepsThePreviousUnitCost) {
  // Goods come back into a stock that stays at or below 0: no average over
  // nothing, the warehouse keeps its cost per base unit.
  struct Case {
    double stock;
    Json ratio;
    // In the last case the stock of -1 is counted in units of 2, so it is -2 base units. The 2
    // that come back bring it to 0, and the cost stays at 100 / 2 = 50.
    Json cost_after;
  } cases[] = {{-2, 1, 100}, {-3, 1, 100}, {-1, 2, 50}};
  for (const Case& c : cases) {
    const std::vector<Json> old_lines{line("a", "k", 2, 90)};
    const Json e =
        build_update_stock_changes(old_lines, {}, Json{{"k", stock_product(100, c.stock, c.ratio)}}, {})["k"];
    EXPECT_EQ(e["priceCostAfter"], c.cost_after) << c.stock;
    EXPECT_EQ(e["previousPriceCost"], c.cost_after) << c.stock;
  }
  const std::vector<Json> old_lines{line("a", "k", 2, 90)};
  const Json missing_ratio = {{"k", {{"priceCost", 100}, {"noInventory", 3}}}};
  // Without a ratio the cost per base unit cannot be worked out, so the field is null rather than
  // 100.
  EXPECT_TRUE(build_update_stock_changes(old_lines, {}, missing_ratio, {})["k"]["previousPriceCost"].is_null());
}

TEST(UpdateLineCosts, LinesAndOrderMoveByTheCostDifference) {
  const Json products = {
      {"a", {{"type", 1}, {"priceCost", 100}, {"classifyId", "k"}, {"ratioToBaseUnit", 2}}},
      {"b", {{"type", 1}, {"priceCost", 7}}},
      {"c", {{"type", 2}, {"ingredientIds", {"b"}}, {"ingredientQuantities", {{"b", 3}}}}},
  };
  const Json stock_changes = {{"k", {{"priceCostInSellOrder", 45}}}};
  std::vector<Json> lines{
      {{"productId", "a"}, {"quantity", 2}, {"priceCost", 100}, {"moneyProfit", 50}},
      {{"productId", "c"},
       {"quantity", 1},
       {"priceCost", 20},
       {"moneyProfit", 10},
       {"ingredientsMap",
        {{"b", {{"priceCost", 0}, {"ingredients", {{"a", {{"priceCost", 0}}}, {"x", 1}}}}}, {"n", 2}}}},
  };
  Json body = {{"moneyCost", 220}, {"moneyProfit", 60}};
  update_line_costs(body, lines, products, stock_changes);
  EXPECT_EQ(lines[0]["priceCost"], 90);  // 45 per base unit x ratio 2
  EXPECT_EQ(lines[0]["moneyCost"], 180);
  // The line's cost drops from 200 to 180, and its profit rises by the same 20.
  EXPECT_EQ(lines[0]["moneyProfit"], 70);
  // A line that came without an ingredients map is given an empty one.
  EXPECT_EQ(lines[0]["ingredientsMap"], Json::object());
  // Three of "b" at 7 each make 21, one more than before, so the profit falls from 10 to 9.
  EXPECT_EQ(lines[1]["priceCost"], 21);
  EXPECT_EQ(lines[1]["moneyProfit"], 9);
  // Nested ingredients are costed again too, and values that are not objects, such as "x" and "n",
  // pass through unchanged.
  EXPECT_EQ(lines[1]["ingredientsMap"].dump(),
            R"({"b":{"priceCost":7,"ingredients":{"a":{"priceCost":90},"x":1}},"n":2})");
  // The order moves by the sum of the line differences, -20 + 1 = -19, and its profit by +19.
  EXPECT_EQ(body["moneyCost"], 201);
  EXPECT_EQ(body["moneyProfit"], 79);
}

TEST(UpdateLineCosts, UnchangedCostsLeaveTheOrderAsItWas) {
  const Json products = {{"a", {{"type", 1}, {"priceCost", 12.5}}}};
  std::vector<Json> lines{{{"productId", "a"}, {"quantity", 4}, {"priceCost", 12.5}, {"moneyProfit", 30}}};
  Json body = {{"moneyCost", 50}, {"moneyProfit", 80}};
  // The product has no classify and there are no stock changes, so its own 12.5 is used. It equals
  // the line's cost, which makes the difference 0.
  update_line_costs(body, lines, products, Json::object());
  EXPECT_EQ(body["moneyCost"], 50);
  EXPECT_EQ(body["moneyProfit"], 80);
  EXPECT_EQ(lines[0]["moneyProfit"], 30);
}

}  // namespace
