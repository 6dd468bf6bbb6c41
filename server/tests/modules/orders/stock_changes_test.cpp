// Line totals in base units, the base-unit products and the stock-change
// builders (goods in, goods out, a return undone, one product at a time).
#include <gtest/gtest.h>

#include <cmath>

#include "modules/orders/line_products.hpp"
#include "modules/orders/line_totals.hpp"
#include "modules/orders/stock_changes.hpp"
#include "text/json_fields.hpp"

using namespace mirel;

namespace {

// Makes a catalogue entry with the fields the builders read. The cost is for one unit of the
// product and the ratio says how many base units that unit holds, so a cost of 50 at ratio 2 is 25
// per base unit. The classify is a Json value so that tests can pass a number, a text or null.
Json product(const char* id, const Json& classify, double ratio, double cost, double stock) {
  return {{"productId", id},
          {"classifyId", classify},
          {"ratioToBaseUnit", ratio},
          {"priceCost", cost},
          {"noInventory", stock}};
}

TEST(StockChanges, TotalsInBaseUnitsWithComponentsAndNestedIngredients) {
  // The box gives its classify as the number 7 and the piece as the text "7"; both must land under
  // one key. The cup has an ingredient that has an ingredient itself, so quantities are multiplied
  // down two levels.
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
  const LineQuantityTotals t = sum_line_quantities(json_list_items(lines));
  // Quantities are converted with the ratio before they are added: 2 * 12 + 5 * 1 = 29.
  EXPECT_EQ(t.baseQuantityByClassify.at("7"), 29);
  // Cost goes by the line's own unit and not by base units: 2 * 120 + 5 * 10 = 290.
  EXPECT_EQ(t.costByClassify.at("7"), 290);
  EXPECT_EQ(t.baseQuantityByClassify.at("undefined"), 4);  // the cup has no classify
  // Ingredient quantities are per unit of their parent: 4 cups * 0.5 = 2 milk, and 2 milk * 3 = 6
  // sugar in the next check.
  EXPECT_EQ(t.baseQuantityByClassify.at("m"), 2);
  EXPECT_EQ(t.baseQuantityByClassify.at("s"), 6);
  // Ingredients and sold lines are kept in separate lists. The box and the piece are missing here,
  // and milk and sugar are missing from the line list below, where the box counts 2 and not 24
  // because no ratio is applied.
  EXPECT_EQ(t.componentQuantities, (KeyedQuantities{{"milk", 2}, {"sugar", 6}}));
  EXPECT_EQ(t.lineQuantities, (KeyedQuantities{{"box", 2}, {"piece", 5}, {"cup", 4}}));
}

TEST(StockChanges, BaseUnitMapKeepsTheSmallestRatioInFirstSeenOrder) {
  // Box comes first with ratio 12 and is replaced by piece with ratio 1. Pack has ratio 1 as well
  // but comes later, so a tie keeps the earlier product. The entry that is not an object is
  // skipped, which leaves two keys.
  const Json map = map_base_unit_products({{"box", product("box", 7, 12, 0, 0)},
                                           {"other", product("other", nullptr, 1, 0, 0)},
                                           {"piece", product("piece", 7, 1, 0, 0)},
                                           {"pack", product("pack", 7, 1, 0, 0)},
                                           {"bad", Json("x")}});
  // The key keeps the place where box first brought it in, although piece has since taken over the
  // entry.
  EXPECT_EQ(map.begin().key(), "7");
  EXPECT_EQ(map["7"]["productId"], "piece");
  // A classify that is present but null gets the key "null", which is a different key from the
  // "undefined" of a missing one.
  EXPECT_EQ(map["null"]["productId"], "other");
  EXPECT_EQ(map.size(), 2u);

  // The same rule over a loaded product map; a product without a classify
  // counts under "undefined", one without a ratio as ratio 0.
  const Json loaded = {{"box", product("box", 7, 12, 0, 0)},
                       {"piece", product("piece", 7, 1, 0, 0)},
                       {"loose", {{"productId", "loose"}, {"ratioToBaseUnit", 2}}},
                       {"bare", {{"productId", "bare"}}}};
  const Json of_map = map_base_unit_products(loaded);
  EXPECT_EQ(of_map["7"]["productId"], "piece");
  // Bare comes after loose and still wins, because its missing ratio counts as 0, which is below
  // 2.
  EXPECT_EQ(of_map["undefined"]["productId"], "bare");
}

TEST(StockChanges, EmptyOrNaNBaseSumStartsTheClassifyAgain) {
  // No quantity: the base sum is NaN, and the next line of that classify
  // starts both sums again. A first ratio of 0 leaves the base sum at 0, so
  // the next line drops the first line's cost.
  const std::vector<Json> lines = {
      {{"productId", "a"}, {"classifyId", "c"}, {"ratioToBaseUnit", 1}, {"priceCost", 5}},
      {{"productId", "a"}, {"classifyId", "c"}, {"quantity", 2}, {"ratioToBaseUnit", 1}, {"priceCost", 5}},
      {{"productId", "z"}, {"classifyId", "d"}, {"quantity", 3}, {"ratioToBaseUnit", 0}, {"priceCost", 7}},
      {{"productId", "z"}, {"classifyId", "d"}, {"quantity", 1}, {"ratioToBaseUnit", 1}, {"priceCost", 7}},
  };
  const LineQuantityTotals t = sum_line_quantities(lines);
  EXPECT_EQ(t.baseQuantityByClassify.at("c"), 2);
  EXPECT_EQ(t.costByClassify.at("c"), 10);
  EXPECT_EQ(t.baseQuantityByClassify.at("d"), 1);
  EXPECT_EQ(t.costByClassify.at("d"), 7);
  EXPECT_TRUE(std::isnan(t.lineQuantities[0].second));  // the line list keeps the NaN
}

TEST(StockChanges, RentGoodsOutAndBackIn) {
  // 2 boxes of 12 and 5 pieces of one item go out; a second item is only
  // in the base-unit map.
  const std::vector<Json> lines = {
      {{"productId", "box"}, {"classifyId", "i"}, {"quantity", 2}, {"ratioToBaseUnit", 12}, {"priceCost", 120}},
      {{"productId", "piece"}, {"classifyId", "i"}, {"quantity", 5}, {"ratioToBaseUnit", 1}, {"priceCost", 10}}};
  // Item i starts with 40 in stock at a cost of 10. Item j has no line and a ratio of 0, so it
  // shows that the result has an entry for a product of the map even when nothing moves it.
  const Json base = {{"i", product("piece", "i", 1, 10, 40)}, {"j", product("j", "j", 0, 30, 3)}};
  const Json out = build_stock_out_changes(lines, base);
  // The change is -(2 * 12 + 5) = -29 and its money -(2 * 120 + 5 * 10) = -290, which leaves 40 -
  // 29 = 11. Comparing the dumped texts also fixes the order of the keys and requires whole
  // numbers to be written without a fraction part.
  EXPECT_EQ(out["i"].dump(), Json({{"changeQuantity", -29},
                                   {"changeMoney", -290},
                                   {"noInventoryAfter", 11},
                                   {"priceCostAfter", 10},
                                   {"priceCostWareHouse", 10},
                                   {"previousPriceCost", 10}})
                                 .dump());
  // Untouched classify: null moves; a ratio of 0 makes every cost null.
  EXPECT_EQ(out["j"].dump(), Json({{"changeQuantity", nullptr},
                                   {"changeMoney", nullptr},
                                   {"noInventoryAfter", nullptr},
                                   {"priceCostAfter", nullptr},
                                   {"priceCostWareHouse", nullptr},
                                   {"previousPriceCost", nullptr}})
                                 .dump());

  // The same lines coming back are added: 40 + 29 = 69 in stock. The cost is averaged as (40 * 10
  // + 290) / 69 = 10, so goods that return at the current cost leave it unchanged.
  const Json back = build_stock_in_changes(lines, base);
  EXPECT_EQ(back["i"]["changeQuantity"], 29);
  EXPECT_EQ(back["i"]["noInventoryAfter"], 69);
  EXPECT_EQ(back["i"]["priceCostAfter"], 10);
  EXPECT_EQ(back["i"]["priceCostWareHouse"], 10);
  // A line without priceCost: its classify's money is NaN, written as null.
  const std::vector<Json> no_cost = {{{"productId", "p"}, {"classifyId", 1}, {"quantity", 5}, {"ratioToBaseUnit", 1}}};
  const Json nan_back = build_stock_in_changes(no_cost, Json{{"1", product("p", 1, 1, 100, 10)}})["1"];
  EXPECT_EQ(nan_back["changeMoney"], nullptr);
  EXPECT_EQ(nan_back["priceCostAfter"], nullptr);
  EXPECT_EQ(nan_back["priceCostWareHouse"], nullptr);
  // Only the money side is lost. The quantity is known, so the stock still moves from 10 to 15.
  EXPECT_EQ(nan_back["noInventoryAfter"], 15);
  // Fractions stay floats.
  const std::vector<Json> half = {
      {{"productId", "p"}, {"classifyId", 1}, {"quantity", 1}, {"ratioToBaseUnit", 1}, {"priceCost", 121}}};
  // One piece at 100 and one at 121 average to 221 / 2 = 110.5. The dumped text shows that the
  // half is not rounded away.
  EXPECT_EQ(build_stock_in_changes(half, Json{{"1", product("p", 1, 1, 100, 1)}})["1"]["priceCostAfter"].dump(),
            "110.5");
}

TEST(StockChanges, SingleProductEntryKeepsTheCost) {
  // The arguments after the product are the stock after the move, the change in quantity and its
  // money. The stock is written as given: 10, not the product's 4 plus 2. All three costs are the
  // product's own 50 / 2 = 25, although the money passed in works out at 100 / 2 = 50 per unit.
  // The keys come in another order here than in the builders' entries.
  EXPECT_EQ(make_stock_change_entry(product("p", 1, 2, 50, 4), 10, 2, 100).dump(), Json({{"noInventoryAfter", 10},
                                                                                         {"priceCostAfter", 25},
                                                                                         {"previousPriceCost", 25},
                                                                                         {"changeQuantity", 2},
                                                                                         {"changeMoney", 100},
                                                                                         {"priceCostWareHouse", 25}})
                                                                                       .dump());
  // Without a ratio there is no cost per base unit, so all three costs are null even though the
  // product has a priceCost.
  const Json no_ratio = make_stock_change_entry(Json{{"priceCost", 5}}, 1, 1, 5);
  EXPECT_EQ(no_ratio["priceCostAfter"], nullptr);
  EXPECT_EQ(no_ratio["previousPriceCost"], nullptr);
  EXPECT_EQ(no_ratio["priceCostWareHouse"], nullptr);
}

TEST(StockChanges, StockInAveragesTheCost) {
  const Json lines = Json::array(
      {{{"productId", "p"}, {"classifyId", 1}, {"quantity", 5}, {"ratioToBaseUnit", 1}, {"priceCost", 120}}});
  const Json base = {{"1", product("p", 1, 1, 100, 10)}, {"2", product("q", 2, 1, 40, 3)}};
  const Json changes = build_stock_in_changes(json_list_items(lines), base);
  // Stock of 10 at 100 is worth 1000 and the line adds 5 * 120 = 600, so the new cost is 1600 /
  // 15, about 106.67. The warehouse cost is that of the incoming goods alone, 600 / 5 = 120, and
  // the previous cost stays 100.
  EXPECT_EQ(changes["1"].dump(), Json({{"changeQuantity", 5},
                                       {"changeMoney", 600},
                                       {"noInventoryAfter", 15},
                                       {"priceCostAfter", 1600.0 / 15},
                                       {"priceCostWareHouse", 120},
                                       {"previousPriceCost", 100}})
                                     .dump());
  // A classify no line carries: nulls, and the product's own cost.
  EXPECT_EQ(changes["2"]["changeQuantity"], nullptr);
  EXPECT_EQ(changes["2"]["noInventoryAfter"], nullptr);
  // The cost after is filled even though nothing moved: 40 / 1. A null in the quantity fields
  // therefore does not mean that the whole entry is empty.
  EXPECT_EQ(changes["2"]["priceCostAfter"], 40);
  EXPECT_EQ(changes["2"]["priceCostWareHouse"], nullptr);
}

TEST(StockChanges, ReturnReversalTakesTheCostBackOut) {
  // Reverses one line against a product that costs 100, with the stock, the quantity and the
  // line's cost left to the caller. The return type is deduced as a plain value, so the entry is
  // copied out before the temporary map it sits in goes away.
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
  // The warehouse cost is what the reversed line carried, not the product's 100 or the new 120.
  EXPECT_EQ(usual["priceCostWareHouse"], 80);
  // The smallest remainder that is still divided by is one half. Here 5.4 - 5 leaves 0.4, and (540
  // - 400) / 0.4 would push the cost to 350.
  EXPECT_EQ(reversal(5.4, 5, 80)["priceCostAfter"], 80);  // 0.4 left: the lines' cost
  // Exactly 0.5 is left, so the division is made: (550 - 400) / 0.5 = 300.
  EXPECT_EQ(reversal(5.5, 5, 80)["priceCostAfter"], 2 * (550 - 400));
  // The stock is worth 1000 and the line takes out 5 * 300 = 1500, so the result would be -500 / 5
  // = -100; it is held at 0.
  EXPECT_EQ(reversal(10, 5, 300)["priceCostAfter"], 0);  // cost money above the stock value
  // Stock below zero after the reversal keeps the product's own cost, never
  // a negative one.
  EXPECT_EQ(reversal(2, 5, 80)["priceCostAfter"], 100);
  // The remainder is -0.5, and the product's cost of 100 is used, not the line's 80. The rule for
  // a negative remainder is thus separate from the one for a small positive remainder.
  EXPECT_EQ(reversal(4.5, 5, 80)["priceCostAfter"], 100);
  // Only the cost is protected from going negative. The stock itself is reported as it is, 2 - 5 =
  // -3.
  EXPECT_EQ(reversal(2, 5, 80)["noInventoryAfter"], -3);
}

}  // namespace
