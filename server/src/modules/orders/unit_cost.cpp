/*
 * Computes a product's cost by walking its ingredients depth first. The recursion shares one path
 * vector, which holds the ids of the composite products now being expanded.
 */
#include "modules/orders/unit_cost.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "modules/orders/lines.hpp"
#include "text/json_fields.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

double simple_cost(const Json& product, const Json& cost_info) {
  const Json* entry = member_of(cost_info, classify_key(product));
  // With priceCostInSellOrder 10 and ratioToBaseUnit 12 the cost is 120. The fallback priceCost is
  // taken as it stands, without the ratio.
  if (is_json_truthy(entry)) {
    return number_field_in(entry, "priceCostInSellOrder") * number_field(product, "ratioToBaseUnit");
  }
  return number_field(product, "priceCost");
}

double unit_cost_on_path(const std::string& id, const Json& products, const Json& cost_info,
                         std::vector<std::string>& path) {
  if (std::find(path.begin(), path.end(), id) != path.end()) return 0.0;
  const Json* product = member_of(products, id);
  if (product == nullptr || !product->is_object()) return 0.0;
  std::int64_t type = integer_field(*product, "type");
  if (type == 1) return simple_cost(*product, cost_info);
  // NaN spreads through the sums, even at quantity 0, so one such ingredient makes the whole cost
  // NaN.
  if (type < 2 || type > 4) return std::nan("");
  path.push_back(id);
  const Json* quantities = member_of(*product, "ingredientQuantities");
  double total = 0.0;
  for (const std::string& ingredient : read_string_list(member_of(*product, "ingredientIds"))) {
    // An ingredient without a quantity adds 0 times its cost. Quantities 2 and 3 with unit costs 5
    // and 4 total 22.
    double quantity = quantities != nullptr && quantities->is_object() ? number_field(*quantities, ingredient) : 0.0;
    total += quantity * unit_cost_on_path(ingredient, products, cost_info, path);
  }
  // Removing the id lets a sibling branch use the same product again at full cost.
  path.pop_back();
  return total;
}

}  // namespace

double product_unit_cost(std::string_view product_id, const Json& products, const Json& cost_info) {
  std::vector<std::string> path;
  return unit_cost_on_path(std::string(product_id), products, cost_info, path);
}

}  // namespace mirel
