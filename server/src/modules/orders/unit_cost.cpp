#include "modules/orders/unit_cost.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "text/json_fields.hpp"
#include "modules/orders/values.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

// The classify key of a product: the scalar text of classifyId, "null" for
// null, "undefined" when missing, empty for a list or object.
std::string classify_key_of(const Json& product) {
  const Json* classify = member_of(product, "classifyId");
  if (classify == nullptr) return "undefined";
  if (classify->is_null()) return "null";
  return format_json_scalar(classify).value_or("");
}

double simple_cost(const Json& product, const Json& cost_info) {
  const Json* entry = member_of(cost_info, classify_key_of(product));
  if (is_json_truthy(entry)) {
    return read_f64_in_value(entry, "priceCostInSellOrder") * read_f64_field(product, "ratioToBaseUnit");
  }
  return read_f64_field(product, "priceCost");
}

double unit_cost_on_path(const std::string& id, const Json& products, const Json& cost_info,
                         std::vector<std::string>& path) {
  if (std::find(path.begin(), path.end(), id) != path.end()) return 0.0;
  const Json* product = member_of(products, id);
  if (product == nullptr || !product->is_object()) return 0.0;
  std::int64_t type = saturating_trunc_to_i64(read_f64_field(*product, "type"));
  if (type == 1) return simple_cost(*product, cost_info);
  if (type < 2 || type > 4) return std::nan("");
  path.push_back(id);
  const Json* quantities = member_of(*product, "ingredientQuantities");
  double total = 0.0;
  for (const std::string& ingredient : read_string_list(member_of(*product, "ingredientIds"))) {
    double quantity = quantities != nullptr && quantities->is_object() ? read_f64_field(*quantities, ingredient) : 0.0;
    total += quantity * unit_cost_on_path(ingredient, products, cost_info, path);
  }
  path.pop_back();
  return total;
}

}  // namespace

double product_unit_cost(std::string_view product_id, const Json& products, const Json& cost_info) {
  std::vector<std::string> path;
  return unit_cost_on_path(std::string(product_id), products, cost_info, path);
}

}  // namespace mirel
