// Unit costs of simple, combo and made products, and of a cyclic catalogue.
#include <gtest/gtest.h>

#include <cmath>

#include "modules/orders/unit_cost.hpp"

using namespace mirel;

namespace {

TEST(ProductUnitCost, SimpleProductsUseTheWarehouseCostOrTheirOwn) {
  // The types come as numbers and as text, and the classifies as a number, as null and not at all.
  // The last two look up the keys "null" and "undefined" in the cost table.
  Json products = {
      {"p1", {{"type", 1}, {"classifyId", 7}, {"ratioToBaseUnit", 12}, {"priceCost", 1000}}},
      {"p2", {{"type", "1"}, {"classifyId", 8}, {"priceCost", "2500"}}},
      {"p3", {{"type", 1}, {"classifyId", nullptr}, {"ratioToBaseUnit", 2}}},
      {"p4", {{"type", 1}, {"priceCost", 40}}},
      {"svc", {{"type", 9}}},
  };
  Json cost_info = {{"7", {{"priceCostInSellOrder", "150"}}},
                    {"8", 0},  // not truthy: the product's own cost
                    {"null", {{"priceCostInSellOrder", true}}},
                    {"undefined", nullptr}};
  // The warehouse cost is per base unit, so it is multiplied by the ratio: 150 * 12 = 1800. It
  // takes precedence over the product's own 1000.
  EXPECT_EQ(product_unit_cost("p1", products, cost_info), 1800);
  EXPECT_EQ(product_unit_cost("p2", products, cost_info), 2500);
  // The table's value true reads as 1, times the ratio 2. The product has no cost of its own to
  // fall back on.
  EXPECT_EQ(product_unit_cost("p3", products, cost_info), 2);
  EXPECT_EQ(product_unit_cost("p4", products, cost_info), 40);
  EXPECT_EQ(product_unit_cost("missing", products, cost_info), 0);
  // An unknown product costs 0, but a known one of type 9 without ingredients gives NaN, so a
  // caller that sums costs has to expect it.
  EXPECT_TRUE(std::isnan(product_unit_cost("svc", products, cost_info)));
}

TEST(ProductUnitCost, CombosSumTheirIngredients) {
  Json products = {
      {"milk", {{"type", 1}, {"classifyId", "m"}, {"priceCost", 10}}},
      {"tea", {{"type", 1}, {"classifyId", "t"}, {"priceCost", 4}}},
      {"cup",
       {{"type", 3},
        {"ingredientIds", {"milk", "tea", "gone"}},
        {"ingredientQuantities", {{"milk", "0.5"}, {"tea", 2}, {"gone", 3}}}}},
      {"set", {{"type", 2}, {"ingredientIds", {"cup", "tea"}}, {"ingredientQuantities", {{"cup", 2}, {"tea", true}}}}},
      {"empty", {{"type", 4}, {"ingredientIds", Json::array()}}},
      {"loose", {{"type", 4}, {"ingredientIds", {"tea"}}, {"ingredientQuantities", "2"}}},
  };
  // 0.5 * 10 + 2 * 4 + 3 * 0 = 13; an ingredient that is not in the catalogue adds nothing.
  EXPECT_EQ(product_unit_cost("cup", products, Json::object()), 13);
  // The cost of the cup is worked out first and then multiplied: 2 * 13 + 1 * 4 = 30, with the
  // quantity true counting as 1.
  EXPECT_EQ(product_unit_cost("set", products, Json::object()), 30);
  EXPECT_EQ(product_unit_cost("empty", products, Json::object()), 0);
  // The quantities are a text and not an object, so tea has no quantity and counts 0 times.
  EXPECT_EQ(product_unit_cost("loose", products, Json::object()), 0);
}

// A catalogue whose ingredient links loop must not recurse for ever: an
// ingredient already on the path counts 0.
TEST(ProductUnitCost, CyclicIngredientsEndAndCountZero) {
  Json products = {
      {"a", {{"type", 3}, {"ingredientIds", {"b", "salt"}}, {"ingredientQuantities", {{"b", 1}, {"salt", 2}}}}},
      {"b", {{"type", 3}, {"ingredientIds", {"a", "salt"}}, {"ingredientQuantities", {{"a", 5}, {"salt", 1}}}}},
      {"self",
       {{"type", 2}, {"ingredientIds", {"self", "salt"}}, {"ingredientQuantities", {{"self", 1}, {"salt", 1}}}}},
      {"salt", {{"type", 1}, {"priceCost", 3}}},
  };
  EXPECT_EQ(product_unit_cost("a", products, Json::object()), 9);  // 1 * (0 + 1*3) + 2*3
  // The product lists itself, so it is already on the path at the first step; only salt is left, 1
  // * 3.
  EXPECT_EQ(product_unit_cost("self", products, Json::object()), 3);
  // The same ingredient twice on different branches is not a cycle.
  products["twice"] = {
      {"type", 2}, {"ingredientIds", {"salt", "b"}}, {"ingredientQuantities", {{"salt", 1}, {"b", 1}}}};
  // Salt is 3. Under b, a costs 0 for b plus 2 * 3 = 6, so b is 5 * 6 + 3 = 33 and the total is
  // 36. Salt is met three times and must count each time, so a product has to leave the path when
  // its branch ends. Under a, b came to only 3, so a cost found inside a loop cannot be reused on
  // another path.
  EXPECT_EQ(product_unit_cost("twice", products, Json::object()), 3 + (5 * (1 * 0 + 2 * 3) + 3));
}

}  // namespace
