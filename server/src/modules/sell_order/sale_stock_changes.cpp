/*
 * Turns the summed quantities and costs of the lines into one stock entry per base-unit product,
 * negative because goods leave. The loop follows the products and not the lines, so a total whose
 * key has no product yields no entry.
 */
#include "modules/sell_order/sale_stock_changes.hpp"

#include <limits>

#include "text/json_fields.hpp"
#include "modules/orders/line_products.hpp"
#include "modules/orders/line_totals.hpp"
#include "modules/orders/stock_changes.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

// NaN marks a key no line carries, which ends up as null in the entry; a 0 would look like a real
// move of nothing.
double total_or_nan(const std::unordered_map<std::string, double>& totals, const std::string& key) {
  auto it = totals.find(key);
  return it == totals.end() ? std::numeric_limits<double>::quiet_NaN() : it->second;
}

}  // namespace

Json build_sale_stock_changes(const Json& lines, const Json& base_products) {
  const LineQuantityTotals totals = sum_line_quantities(json_list_items(lines));
  Json changes = Json::object();
  for (auto it = base_products.begin(); it != base_products.end(); ++it) {
    const double q = total_or_nan(totals.baseQuantityByClassify, it.key());
    const double c = total_or_nan(totals.costByClassify, it.key());
    const double cost = number_field_in(&it.value(), "priceCost");
    const double ratio = number_field_in(&it.value(), "ratioToBaseUnit");
    const double stock = number_field_in(&it.value(), "noInventory");
    // A price cost of 24 with a ratio of 12 gives 2 per base unit; a stock of 5 less 3 sold then
    // leaves 5 x 12 - 3 = 57.
    const Json unit_cost = make_json_number(cost / ratio);
    changes[it.key()] = {{"changeQuantity", make_json_number(-q)},
                         {"changeMoney", make_json_number(-c)},
                         {"noInventoryAfter", make_json_number(quantity_left(quantity_times(stock, ratio), q))},
                         {"priceCostAfter", unit_cost},
                         {"priceCostWareHouse", unit_cost},
                         {"previousPriceCost", unit_cost}};
  }
  return changes;
}

}  // namespace mirel
