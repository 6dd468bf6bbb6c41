// The stock a list shows for a combo: the units its ingredients allow,
// computed over list rows in place.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modules/product/combo_stock.hpp"
#include "product_list_fixture.hpp"

using namespace mirel;
using namespace mirel::test;

namespace {

// Builds ingredients and combos in the store, then runs the stock fill directly on list rows,
// without going through HTTP.
struct ComboStockShop : ProductListShop {
  // A stock-kept ingredient (or one without stock keeping).
  void ingredient(const std::string& id, Json stock, bool kept = true) {
    add(id, {{"enableInventory", kept}, {"noInventory", std::move(stock)}});
  }
  // The stored figure 77 matches no expected result, so a combo whose stock was not calculated
  // stands out.
  void combo(const std::string& id, Json ingredient_ids, Json quantities) {
    add(id, {{"type", 4}, {"noInventory", 77}, {"ingredientIds", std::move(ingredient_ids)},
             {"ingredientQuantities", std::move(quantities)}});
  }
  // The list row of a product as a list holds it, after the fill.
  Json filled(const std::vector<Json>& before, std::size_t index = 0) {
    // The fill edits the rows it is given, so it works on a copy and the caller's rows stay as
    // they were.
    std::vector<Json> rows = before;
    auto done = fill_composite_product_stock(db, session.shopId, rows);
    // The error text is read only after a failure, because a successful result holds no error.
    EXPECT_TRUE(done) << (done ? "" : done.error().text());
    return rows.at(index);
  }
};

TEST(ComboStock, UnitsAllowedByTheIngredients) {
  ComboStockShop shop;
  shop.ingredient("a", 10);
  shop.ingredient("b", 9);
  shop.ingredient("c", 5);
  shop.ingredient("off", 50, false);
  shop.ingredient("low", -6);
  shop.add("gone", {{"enableInventory", true}, {"noInventory", 50}, {"active", false}});
  struct Case {
    const char* name;
    Json ids, quantities, expected;
  };
  // The result is the smallest stock divided by quantity: 10/2 = 5 and 9/3 = 3 give 3, and 5/2
  // stays 2.5 without rounding. With no ingredients the large upper bound remains. An ingredient
  // that cannot be counted gives 0 and ends the walk, so "low" with -6/1 after "off" does not pull
  // the result down to -6. Negative stock does count when reached: 10/1 and -6/2 give -3.
  const Case cases[] = {
      {"smallest quotient", {"a", "b"}, {{"a", 2}, {"b", 3}}, 3},
      {"fraction kept", {"c"}, {{"c", 2}}, 2.5},
      {"no ingredients", Json::array(), Json::object(), 10000000000LL},
      {"ingredient without stock keeping", {"a", "off"}, {{"a", 1}, {"off", 1}}, 0},
      {"inactive ingredient", {"gone", "a"}, {{"gone", 1}, {"a", 1}}, 0},
      {"unknown ingredient", {"nowhere"}, {{"nowhere", 1}}, 0},
      {"missing quantity", {"a", "b"}, {{"a", 1}}, 0},
      {"zero or negative quantity", {"a"}, {{"a", -1}}, 0},
      {"quantities not an object", {"a"}, Json::array({1}), 0},
      {"the walk ends at the first zero", {"off", "low"}, {{"off", 1}, {"low", 1}}, 0},
      {"negative stock", {"a", "low"}, {{"a", 1}, {"low", 2}}, -3},
      {"quantity as text", {"a"}, {{"a", " 4 "}}, 2.5},
  };
  // The cases share one shop, so each combo needs its own id.
  int n = 0;
  for (const Case& c : cases) {
    std::string id = "combo-" + std::to_string(n++);
    shop.combo(id, c.ids, c.quantities);
    // The row carries no ingredient data, so the fill has to read ids and quantities from the
    // stored combo.
    Json row = shop.filled({Json{{"productId", id}, {"type", 4}, {"noInventory", 77}}});
    EXPECT_EQ(row["noInventory"], c.expected) << c.name << ": " << row.dump();
  }
}

TEST(ComboStock, WhichRowsChange) {
  ComboStockShop shop;
  shop.ingredient("a", 10);
  shop.combo("combo", {"a"}, {{"a", 2}});
  // Active, this combo would show 10/1 = 10. The row keeping its 6 therefore shows that inactive
  // combos are skipped.
  shop.add("retired", {{"type", 4}, {"active", false}, {"ingredientIds", {"a"}}, {"ingredientQuantities", {{"a", 1}}}});
  // A type given as the text "4" still marks a combo. The same combo appears twice, the second
  // time without a stock figure, so the fill must reach each of its rows and add the key where it
  // is missing.
  std::vector<Json> rows = {
      {{"productId", "combo"}, {"type", "4"}, {"noInventory", 1}},
      {{"productId", "plain"}, {"type", 1}, {"noInventory", 8}},
      {{"productId", "retired"}, {"type", 4.7}, {"noInventory", 6}},
      {{"productId", "combo"}, {"type", 4}},
  };
  auto done = fill_composite_product_stock(shop.db, shop.session.shopId, rows);
  ASSERT_TRUE(done);
  // 10 in stock at 2 per combo allows 5.
  EXPECT_EQ(rows[0]["noInventory"], 5);
  EXPECT_EQ(rows[1]["noInventory"], 8);  // not a combo
  EXPECT_EQ(rows[2]["noInventory"], 6);  // an inactive combo keeps its figure
  EXPECT_EQ(rows[3], (Json{{"productId", "combo"}, {"type", 4}, {"noInventory", 5}}));
}

}  // namespace
