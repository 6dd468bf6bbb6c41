/*
 * Each builder for an order's lines sums them once by classify, then walks the base product map to
 * combine those sums with the product's cost, ratio and stock. The map therefore decides which
 * entries exist: an untouched product still gets one, and a classify outside the map gets none. An
 * absent sum is carried as NaN through the arithmetic until change_entry writes it as null.
 */
#include "modules/orders/stock_changes.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "modules/orders/line_totals.hpp"
#include "text/json_fields.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

// NaN keeps "no line touched it" apart from a real sum of 0, which callers may have to tell apart.
double value_or_nan(const std::unordered_map<std::string, double>& map, const std::string& key) {
  auto it = map.find(key);
  return it == map.end() ? std::numeric_limits<double>::quiet_NaN() : it->second;
}

// A base-unit product's figures (all 0 for a value that is no object).
struct ProductFigures {
  double cost, ratio, stock;
};

ProductFigures figures_of(const Json& product) {
  return {number_field_in(&product, "priceCost"), number_field_in(&product, "ratioToBaseUnit"),
          number_field_in(&product, "noInventory")};
}

// The lines' base quantity and cost of one classify (NaN when untouched).
struct ClassifyMove {
  double quantity, money;
};

ClassifyMove move_of(const LineQuantityTotals& t, const std::string& key) {
  return {value_or_nan(t.baseQuantityByClassify, key), value_or_nan(t.costByClassify, key)};
}

Json change_entry(double quantity, double money, double after, double cost_after, double warehouse, double previous) {
  return {{"changeQuantity", make_json_number(quantity)},      {"changeMoney", make_json_number(money)},
          {"noInventoryAfter", make_json_number(after)},       {"priceCostAfter", make_json_number(cost_after)},
          {"priceCostWareHouse", make_json_number(warehouse)}, {"previousPriceCost", make_json_number(previous)}};
}

}  // namespace

Json build_stock_in_changes(std::span<const Json> lines, const Json& base_products) {
  const LineQuantityTotals t = sum_line_quantities(lines);
  Json changes = Json::object();
  for (auto it = base_products.begin(); it != base_products.end(); ++it) {
    const auto [q, c] = move_of(t, it.key());
    const auto [p, r, s] = figures_of(it.value());
    const double after = quantity_sum(quantity_times(r, s), q);
    // With stock 10 at cost 5, ratio 1, and 10 units coming in for 70, after is 20, the new
    // average (50 + 70) / 20 = 6 and the warehouse cost 7. For an untouched product `after` is
    // NaN, fails the test and leaves the cost at p.
    const double cost_after = after > 0 ? (s * p + c) / after : p;
    // NaN differs from 0, so an untouched product divides NaN by NaN and gets a null warehouse
    // cost.
    const double warehouse = q != 0 ? c / q : p * r;
    changes[it.key()] = change_entry(q, c, after, cost_after, warehouse, p / r);
  }
  return changes;
}

Json build_stock_out_changes(std::span<const Json> lines, const Json& base_products) {
  const LineQuantityTotals t = sum_line_quantities(lines);
  Json changes = Json::object();
  for (auto it = base_products.begin(); it != base_products.end(); ++it) {
    const auto [q, c] = move_of(t, it.key());
    const auto [p, r, s] = figures_of(it.value());
    // Costs are kept per product unit and moved per base unit: cost 60 at ratio 12 is 5. With
    // stock 2 and 5 base units leaving, 24 - 5 = 19 remain. The unit cost is written even when no
    // line touches the product.
    const double unit_cost = p / r;
    changes[it.key()] = change_entry(-q, -c, quantity_left(quantity_times(s, r), q), unit_cost, unit_cost, unit_cost);
  }
  return changes;
}

Json build_return_reversal_stock_changes(const Json& lines, const Json& base_products) {
  const LineQuantityTotals t = sum_line_quantities(json_list_items(lines));
  Json changes = Json::object();
  for (auto it = base_products.begin(); it != base_products.end(); ++it) {
    const auto [q, c] = move_of(t, it.key());
    const auto [p, r, s] = figures_of(it.value());
    // Looked up by productId, not by the classify key the quantities use; when no such id was
    // summed, the warehouse cost becomes null.
    const double line_cost = value_or_nan(t.priceCostByProduct, read_string_field(it.value(), "productId"));
    const double after = quantity_left(quantity_times(r, s), q);
    double cost_after;
    // Stock 10 at cost 6, ratio 1, less 4 units worth 30, leaves 6 at (60 - 30) / 6 = 5. Between
    // -0.5 and 0.5 the division would blow up on a tiny divisor, so the line's cost is used. The
    // explicit NaN test is needed because std::max(0.0, NaN) returns 0.0 and would turn an unknown
    // cost into a zero one.
    if (after <= -0.5)
      cost_after = p;  // no stock left to carry a cost: keep the product's own
    else if (std::fabs(after) >= 0.5 || std::isnan(after))
      cost_after = std::isnan(s * p - c) ? std::nan("") : std::max(0.0, s * p - c) / after;
    else
      cost_after = line_cost;
    changes[it.key()] = change_entry(-q, -c, after, cost_after, line_cost * r, p / r);
  }
  return changes;
}

Json make_stock_change_entry(const Json& product, double no_inventory_after, double change_quantity,
                             double change_money) {
  const double unit_cost = number_field_in(&product, "priceCost") / number_field_in(&product, "ratioToBaseUnit");
  return {{"noInventoryAfter", make_json_number(no_inventory_after)},
          {"priceCostAfter", make_json_number(unit_cost)},
          {"previousPriceCost", make_json_number(unit_cost)},
          {"changeQuantity", make_json_number(change_quantity)},
          {"changeMoney", make_json_number(change_money)},
          {"priceCostWareHouse", make_json_number(unit_cost)}};
}

}  // namespace mirel
