// Unit costs of order lines, components included, and the guard that ends
// the walk on a catalogue whose components lead back to a product.
#include <gtest/gtest.h>

#include <cmath>

#include "modules/orders/unit_cost.hpp"
#include "modules/orders/line_costs.hpp"

using namespace mirel;

namespace {

// Builds the entry of a product made from components, for a small catalogue on which the cost
// functions are checked. A component adds its own unit cost times its quantity, and components may
// have components themselves, so the cost is worked out by walking down. The catalogue mixes
// plain, nested, missing and cyclic products, and the same one serves both the unit cost and the
// line cost tests.
Json made_of(int type, Json ids, Json quantities) {
  return {{"type", type}, {"ingredientIds", std::move(ids)}, {"ingredientQuantities", std::move(quantities)}};
}

const Json kCatalogue = {
    {"a", {{"type", 1}, {"priceCost", 1000}}},
    {"b", {{"type", 1}, {"priceCost", "3000"}}},
    {"text", {{"type", "1"}, {"priceCost", "12000"}}},
    {"free", {{"type", 1}}},
    {"odd", {{"type", 0}, {"priceCost", 5}}},
    {"untyped", {{"priceCost", 5}}},
    {"cake", made_of(2, {"a", "b", "c", "ghost"}, {{"a", 2}, {"b", 0.5}, {"ghost", 4}})},
    {"combo", made_of(4, {"cake", "a"}, {{"cake", 2}, {"a", 1}})},
    {"made", made_of(3, {"a"}, {{"a", 3}})},
    {"empty", made_of(2, Json::array(), Json::object())},
    // Cycles: a product among its own components, directly or through others.
    {"self", made_of(2, {"self", "a"}, {{"self", 1}, {"a", 1}})},
    {"ping", made_of(4, {"pong", "a"}, {{"pong", 1}, {"a", 2}})},
    {"pong", made_of(2, {"ping", "b"}, {{"ping", 1}, {"b", 1}})},
    // No cycle: one component reached along two paths is costed on both.
    {"twice", made_of(4, {"cake", "combo"}, {{"cake", 1}, {"combo", 1}})},
};

TEST(LineCostCatalogue, UnitCostsByType) {
  // The cake costs 2 × 1000 + 0.5 × 3000 = 3500; "c" and "ghost" are not in the catalogue and add
  // nothing. The combo is 2 × 3500 + 1000 = 8000. In a cycle, a product met again on its own path
  // counts 0, so ping is 3000 from pong plus 2 × 1000.
  const std::vector<std::pair<const char*, double>> cases = {
      {"a", 1000},    {"b", 3000},     {"text", 12000},          {"free", 0},  {"missing", 0},
      {"cake", 3500}, {"combo", 8000}, {"made", 3000},           {"empty", 0}, {"twice", 11500},
      {"self", 1000}, {"ping", 5000},  {"pong", 3000 + 2000 + 0}};
  for (const auto& [id, cost] : cases) EXPECT_EQ(product_unit_cost(id, kCatalogue, Json::object()), cost) << id;
  // A type that is 0 or absent gives NaN despite the stored priceCost. NaN never equals itself,
  // hence isnan.
  EXPECT_TRUE(std::isnan(product_unit_cost("odd", kCatalogue, Json::object())));
  EXPECT_TRUE(std::isnan(product_unit_cost("untyped", kCatalogue, Json::object())));
}

TEST(LineCostCatalogue, LinePriceCosts) {
  std::vector<Json> lines = {
      {{"productId", "cake"}, {"priceCost", 1}},
      {{"productId", "cake"}, {"metaInfo", {{"useFromTreatment", true}}}},
      {{"productId", "cake"}, {"metaInfo", {{"useFromTreatment", 0}}}},
      {{"productId", "cake"}, {"metaInfo", {{"useFromTreatment", ""}}}},
      {{"productId", "missing"}},
      {{"productId", "odd"}},
      {{"productId", "self"}},
  };
  set_line_cost_prices(lines, kCatalogue);
  // The stale cost of 1 is overwritten. A true useFromTreatment makes the line cost 0, while 0 and
  // "" count as not set. The NaN of "odd" is stored as null.
  const Json expected = Json::array({3500, 0, 3500, 3500, 0, nullptr, 1000});
  for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i]["priceCost"], expected[i]) << i;
}

}  // namespace
