// Unit costs of order lines and the order's product summary.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modules/orders/line_costs.hpp"

using namespace mirel;

namespace {

// The cost of a set is worked out from its parts: 2 x 7.5 = 15. A line used from a treatment costs
// 0 even though tea has a price, and so does a line whose product is gone.
TEST(LineCosts, TreatmentLinesCostNothingAndOthersTheirProductCost) {
  const Json products = {{"tea", {{"type", 1}, {"priceCost", 7.5}}},
                         {"set", {{"type", 2}, {"ingredientIds", {"tea"}}, {"ingredientQuantities", {{"tea", 2}}}}},
                         {"odd", {{"type", 9}}}};
  std::vector<Json> lines{{{"productId", "tea"}},
                          {{"productId", "set"}},
                          {{"productId", "tea"}, {"metaInfo", {{"useFromTreatment", true}}}},
                          {{"productId", "gone"}},
                          {{"productId", "odd"}}};
  set_line_cost_prices(lines, products);
  std::vector<Json> costs;
  for (const Json& line : lines) costs.push_back(line["priceCost"]);
  // The dump keeps 0 and null apart: a product of the unknown type 9 gets null, not 0. Every line
  // must have received a priceCost, since the lines are read as const.
  EXPECT_EQ(Json(costs).dump(), "[7.5,15,0,0,null]");
}

// Two units add the unit in brackets; with a single one, as for "plain", it is left out. The
// property values are joined by a hyphen.
TEST(LineCosts, ProductSummaryTextsQuantitiesAndTreatments) {
  Json products = {{"ao",
                    {{"productName", "A\u0301o"},  // decomposed: the summary composes it
                     {"classifies", {1, 2}},
                     {"properties", {{{"value", "Đỏ"}}, {{"value", "L"}}}},
                     {"units", {1, 2}},
                     {"unit", "Hộp"}}},
                   {"plain", {{"productName", "Áo"}, {"classifies", {1}}, {"units", {1}}, {"unit", "Cái"}}},
                   {"course", {{"productName", "Gội"}, {"metaInfo", {{"isTreatment", 1}}}}}};
  Json order = {{"metaInfo", {{"keep", 1}}}};
  // The two lines of "ao" become one entry of 1 + 0.5 = 1.5, at the place of the first, and the
  // text "2" counts as 2. The line "zero", with quantity 0 and no product, gets no entry but stays
  // in productIds.
  std::vector<Json> lines{{{"productId", "ao"}, {"quantity", 1}},
                          {{"productId", "plain"}, {"quantity", "2"}},
                          {{"productId", "ao"}, {"quantity", 0.5}},
                          {{"productId", "course"}, {"quantity", 1}, {"metaInfo", nullptr}},
                          {{"productId", "zero"}, {"quantity", 0}}};
  build_meta_products(order, lines, products);
  // Compared as text to fix the order of the keys as well, and to show that existing members of
  // metaInfo such as "keep" survive.
  EXPECT_EQ(order.dump(), R"j({"metaInfo":{"keep":1,"metaProducts":[{"quantity":1.5,"text":"Áo Đỏ-L (Hộp)"},)j"
                          R"j({"quantity":2,"text":"Áo"},{"quantity":1,"text":"Gội"}],"hasTreatment":true},)j"
                          R"j("productIds":["ao","plain","course","zero"]})j");
  // The product's flag of 1 becomes true in the line, and the line's null metaInfo is replaced by
  // an object.
  EXPECT_EQ(lines[3]["metaInfo"], Json({{"isTreatment", true}}));
  EXPECT_FALSE(lines[0].contains("metaInfo"));
}

// The limit of six cuts only the summary: p7 is missing from metaProducts, but all seven ids are
// in productIds.
TEST(LineCosts, SummaryKeepsSixProductsAndNeverClearsHasTreatment) {
  Json products = Json::object();
  std::vector<Json> lines;
  for (int i = 1; i <= 7; ++i) {
    const std::string id = "p" + std::to_string(i);
    products[id] = {{"productName", id}};
    lines.push_back({{"productId", id}, {"quantity", 1}});
  }
  // None of the products is a treatment, so the flag can only be true afterwards if the old value
  // was left alone.
  Json order = {{"metaInfo", {{"hasTreatment", true}}}};
  build_meta_products(order, lines, products);
  EXPECT_EQ(order["metaInfo"]["metaProducts"].size(), 6u);
  EXPECT_EQ(order["metaInfo"]["metaProducts"].back()["text"], "p6");
  EXPECT_EQ(order["metaInfo"]["hasTreatment"], true);
  EXPECT_EQ(order["productIds"].size(), 7u);
}

}  // namespace
