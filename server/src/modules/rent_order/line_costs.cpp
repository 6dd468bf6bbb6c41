/*
 * Computes cost prices for rental lines by walking a product map from each line's product down
 * through its ingredients. The walk carries the chain of products being costed, which is what
 * stops it on a cycle.
 */
#include "modules/rent_order/line_costs.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "modules/rent_order/values.hpp"
#include "text/json_fields.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

// `path` holds the products being costed, outermost first.
double unit_cost_on_path(const std::string& id, const Json& products, std::vector<std::string>& path) {
  if (std::find(path.begin(), path.end(), id) != path.end()) return 0.0;
  const Json* product = member_of(products, id);
  if (product == nullptr || !product->is_object()) return 0.0;
  const std::int64_t type = read_type_field(*product);
  if (type == 1) return read_f64_field(*product, "priceCost");
  // The NaN spreads to every product above it, even at quantity 0, since 0 x NaN is NaN.
  if (type < 2 || type > 4) return std::nan("");
  const Json* quantities = get_object_field(*product, "ingredientQuantities");
  path.push_back(id);
  // Two of an ingredient costing 100 and three of one costing 50 give 350.
  double total = 0.0;
  for (const std::string& ingredient : read_string_list(member_of(*product, "ingredientIds"))) {
    const double quantity = quantities != nullptr ? read_f64_field(*quantities, ingredient) : 0.0;
    total += quantity * unit_cost_on_path(ingredient, products, path);
  }
  // Removing the product keeps the path to ancestors alone, so an ingredient shared by two
  // branches is costed in both instead of counting 0 the second time.
  path.pop_back();
  return total;
}

}  // namespace

double rent_product_unit_cost(std::string_view product_id, const Json& products) {
  std::vector<std::string> path;
  return unit_cost_on_path(std::string(product_id), products, path);
}

void set_rent_line_cost_prices(std::span<Json> lines, const Json& products) {
  for (Json& line : lines) {
    if (!line.is_object()) continue;
    const Json* meta = get_object_field(line, "metaInfo");
    const bool from_treatment = meta != nullptr && is_json_truthy(member_of(*meta, "useFromTreatment"));
    // A treatment line skips the walk, so an unknown product type cannot turn its cost into null.
    const double cost = from_treatment ? 0.0 : rent_product_unit_cost(read_string_field(line, "productId"), products);
    line["priceCost"] = make_json_number(cost);
  }
}

}  // namespace mirel
