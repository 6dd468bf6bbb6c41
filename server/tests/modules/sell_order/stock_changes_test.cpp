// Line totals in base units and the stock-in and return-reversal builders.
#include <gtest/gtest.h>

#include "modules/sell_order/stock_changes.hpp"

using namespace mirel;

namespace {

// Checks the arithmetic that turns order lines into stock changes counted in base units, where a
// line's quantity is multiplied by its ratioToBaseUnit. The helper here builds the stored product,
// while the tests write their order lines inline. The cases run from summing lines per classify,
// to picking one product to stand for each classify, to goods entering stock at an averaged cost
// and leaving again on a reversal. Stock results are keyed by the classify id as text, so tests
// look up "1" for a product whose id is the number 1.
Json product(const char* id, const Json& classify, double ratio, double cost, double stock) {
  return {{"productId", id},
          {"classifyId", classify},
          {"ratioToBaseUnit", ratio},
          {"priceCost", cost},
          {"noInventory", stock}};
}

TEST(StockChanges, TotalsInBaseUnitsWithComponentsAndNestedIngredients) {
  const Json lines = Json::array({
      {{"productId", "box"}, {"classifyId", 7}, {"quantity", 2}, {"ratioToBaseUnit", 12}, {"priceCost", 120}},
      {{"productId", "piece"}, {"classifyId", "7"}, {"quantity", 5}, {"ratioToBaseUnit", 1}, {"priceCost", 10}},
      {{"productId", "cup"},
       {"quantity", 4},
       {"ratioToBaseUnit", 1},
       {"priceCost", 0},
       {"ingredientsMap",
        {{"milk",
          {{"classifyId", "m"},
           {"quantity", 0.5},
           {"ratioToBaseUnit", 1},
           {"priceCost", 3},
           {"ingredients",
            {{"sugar", {{"classifyId", "s"}, {"quantity", 3}, {"ratioToBaseUnit", 1}, {"priceCost", 1}}}}}}}}}},
  });
  const LineQuantityTotals t = sum_line_quantities_by_product(lines);
  EXPECT_EQ(t.baseQuantityByClassify.at("7"), 29);
  // priceCost belongs to the unit sold, so the ratio plays no part in the money: 2 x 120 + 5 x 10
  // = 290.
  EXPECT_EQ(t.costByClassify.at("7"), 290);
  EXPECT_EQ(t.baseQuantityByClassify.at("undefined"), 4);  // the cup has no classify
  EXPECT_EQ(t.baseQuantityByClassify.at("m"), 2);
  // Quantities multiply down the nesting: 4 cups x 0.5 milk = 2, then 2 x 3 sugar = 6.
  EXPECT_EQ(t.baseQuantityByClassify.at("s"), 6);
  EXPECT_EQ(t.componentQuantities, (KeyedQuantities{{"milk", 2}, {"sugar", 6}}));
  // These stay in the units sold, so two boxes count as 2 and not 24, and ingredients do not
  // appear.
  EXPECT_EQ(t.lineQuantities, (KeyedQuantities{{"box", 2}, {"piece", 5}, {"cup", 4}}));
}

TEST(StockChanges, BaseUnitMapKeepsTheSmallestRatioInFirstSeenOrder) {
  const Json map = map_base_unit_products({{"box", product("box", 7, 12, 0, 0)},
                                           {"other", product("other", nullptr, 1, 0, 0)},
                                           {"piece", product("piece", 7, 1, 0, 0)},
                                           {"pack", product("pack", 7, 1, 0, 0)},
                                           {"bad", Json("x")}});
  EXPECT_EQ(map.begin().key(), "7");
  // The box takes the key first with ratio 12, the piece replaces it with ratio 1, and the pack
  // ties at 1 without replacing it. Only a strictly smaller ratio wins.
  EXPECT_EQ(map["7"]["productId"], "piece");
  // A null classify is grouped under "null", whereas a line without the field is totalled under
  // "undefined".
  EXPECT_EQ(map["null"]["productId"], "other");
  // The entry that is not an object is skipped rather than given a key of its own.
  EXPECT_EQ(map.size(), 2u);
}

TEST(StockChanges, StockInAveragesTheCost) {
  const Json lines = Json::array(
      {{{"productId", "p"}, {"classifyId", 1}, {"quantity", 5}, {"ratioToBaseUnit", 1}, {"priceCost", 120}}});
  const Json base = {{"1", product("p", 1, 1, 100, 10)}, {"2", product("q", 2, 1, 40, 3)}};
  const Json changes = build_stock_in_changes(lines, base);
  // The new cost is the weighted average (100 x 10 + 120 x 5) / (10 + 5) = 1600 / 15. Comparing
  // dumped text also fixes the key order and how the numbers are written.
  EXPECT_EQ(changes["1"].dump(), Json({{"changeQuantity", 5},
                                       {"changeMoney", 600},
                                       {"noInventoryAfter", 15},
                                       {"priceCostAfter", 1600.0 / 15},
                                       {"priceCostWareHouse", 120},
                                       {"previousPriceCost", 100}})
                                     .dump());
  // A classify no line carries: nulls, and the product's own cost.
  EXPECT_EQ(changes["2"]["changeQuantity"], nullptr);
  // This is null although 3 are in stock, so the field cannot be read as the current stock of an
  // untouched classify.
  EXPECT_EQ(changes["2"]["noInventoryAfter"], nullptr);
  EXPECT_EQ(changes["2"]["priceCostAfter"], 40);
  EXPECT_EQ(changes["2"]["priceCostWareHouse"], nullptr);
}

TEST(StockChanges, ReturnReversalTakesTheCostBackOut) {
  // The product's own cost is fixed at 100, so each case varies only the stock, the returned
  // quantity and the lines' cost.
  auto reversal = [](double stock, double quantity, double line_cost) {
    const Json lines = Json::array({{{"productId", "p"},
                                     {"classifyId", 1},
                                     {"quantity", quantity},
                                     {"ratioToBaseUnit", 1},
                                     {"priceCost", line_cost}}});
    return build_return_reversal_stock_changes(lines, Json{{"1", product("p", 1, 1, 100, stock)}})["1"];
  };
  const Json usual = reversal(10, 5, 80);
  EXPECT_EQ(usual["changeQuantity"], -5);
  EXPECT_EQ(usual["noInventoryAfter"], 5);
  EXPECT_EQ(usual["priceCostAfter"], 120);  // (1000 - 400) / 5
  EXPECT_EQ(usual["priceCostWareHouse"], 80);
  EXPECT_EQ(reversal(5.4, 5, 80)["priceCostAfter"], 80);  // 0.4 left: the lines' cost
  // With 0.5 left the average is still taken: (550 - 400) / 0.5 = 300. Together with the case
  // above, this puts the switch to the lines' cost between 0.4 and 0.5 left.
  EXPECT_EQ(reversal(5.5, 5, 80)["priceCostAfter"], 2 * (550 - 400));
  // 1000 - 1500 would leave -500 of value over 5 units, so the cost is held at 0.
  EXPECT_EQ(reversal(10, 5, 300)["priceCostAfter"], 0);  // cost money above the stock value
  // Stock below zero after the reversal keeps the product's own cost, never
  // a negative one.
  EXPECT_EQ(reversal(2, 5, 80)["priceCostAfter"], 100);
  // A remainder of -0.5 already counts as below zero, so neither the average nor the lines' cost
  // of 80 is used.
  EXPECT_EQ(reversal(4.5, 5, 80)["priceCostAfter"], 100);
  EXPECT_EQ(reversal(2, 5, 80)["noInventoryAfter"], -3);
}

}  // namespace
