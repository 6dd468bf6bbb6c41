/*
 * Turns order lines into stock and cost changes per classify. The lines, their components and the
 * nested ingredients are first added up in base units by sum_line_quantities_by_product; the two
 * builders then set those totals against one base product per classify, as picked by
 * map_base_unit_products, either adding the goods to stock or taking returned goods out again. A
 * missing figure becomes NaN and spreads through whatever is computed from it, instead of passing
 * as 0.
 */
#include "modules/sell_order/stock_changes.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "shop/shop_record.hpp"
#include "text/json_fields.hpp"
#include "modules/rent_order/values.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Missing or null: NaN; otherwise the loose number reading.
double number_or_nan(const Json& object, std::string_view key) {
  return object.is_object() ? read_number_or_nan(member_of(object, key)) : kNaN;
}

double value_or_nan(const std::unordered_map<std::string, double>& map, const std::string& key) {
  auto it = map.find(key);
  return it == map.end() ? kNaN : it->second;
}

void add_to(LineQuantityTotals& t, const std::string& classify, double base, double cost) {
  t.baseQuantityByClassify[classify] += base;
  t.costByClassify[classify] += cost;
}

// component_quantity already includes the line's quantity. With 2 sold and 3 of a component each
// it is 6; a nested quantity of 0.5 gives u = 3, which at ratio 10 adds 30 base units, and at a
// priceCost of 4 adds a cost of 12 with a unit cost of 0.4.
void add_nested(LineQuantityTotals& t, const Json& component, double component_quantity) {
  const Json* nested = member_of(component, "ingredients");
  if (nested == nullptr || !nested->is_object()) return;
  for (auto it = nested->begin(); it != nested->end(); ++it) {
    const Json& e = it.value();
    const std::string c3 = classify_key(e);
    const double u = number_or_nan(e, "quantity") * component_quantity;
    const double t_ratio = number_or_nan(e, "ratioToBaseUnit");
    const double m = number_or_nan(e, "priceCost");
    t.ratioByProduct[it.key()] = t_ratio;
    t.classifyByProduct[it.key()] = c3;
    ensure_line_total_entry(t, c3);
    t.priceCostByProduct[it.key()] = m;
    add_to(t, c3, u * t_ratio, u * m);
    add_keyed_quantity(t.componentQuantities, it.key(), u);
    t.unitCostByClassify[c3] = m / t_ratio;
  }
}

void add_components(LineQuantityTotals& t, const Json& line, double q) {
  const Json* map = member_of(line, "ingredientsMap");
  if (map == nullptr || !map->is_object()) return;
  for (auto it = map->begin(); it != map->end(); ++it) {
    const Json& d = it.value();
    // A component that is not an object is booked under "undefined" with NaN figures, and its
    // nested ingredients are skipped.
    const std::string c2 = d.is_object() ? classify_key(d) : "undefined";
    const double l = number_or_nan(d, "quantity") * q;
    const double o = number_or_nan(d, "ratioToBaseUnit");
    const double w = number_or_nan(d, "priceCost");
    ensure_line_total_entry(t, c2);
    add_to(t, c2, l * o, l * w);
    t.unitCostByClassify[c2] = w / o;
    t.classifyByProduct[it.key()] = c2;
    t.ratioByProduct[it.key()] = o;
    t.priceCostByProduct[it.key()] = w;
    add_keyed_quantity(t.componentQuantities, it.key(), l);
    if (d.is_object()) add_nested(t, d, l);
  }
}

struct ProductFigures {
  double cost, ratio, stock;
};

// Callers unpack the result by position as cost, ratio, stock, so the field order of
// ProductFigures must not change.
ProductFigures figures_of(const Json& product) {
  return {read_f64_in_value(&product, "priceCost"), read_f64_in_value(&product, "ratioToBaseUnit"),
          read_f64_in_value(&product, "noInventory")};
}

// All six parameters are doubles, so swapped arguments would compile unnoticed; keep calls in the
// order quantity, money, stock after, cost after, warehouse cost, previous cost.
Json change_entry(double quantity, double money, double after, double cost_after, double warehouse, double previous) {
  return {{"changeQuantity", make_json_number(quantity)},      {"changeMoney", make_json_number(money)},
          {"noInventoryAfter", make_json_number(after)},       {"priceCostAfter", make_json_number(cost_after)},
          {"priceCostWareHouse", make_json_number(warehouse)}, {"previousPriceCost", make_json_number(previous)}};
}

}  // namespace

// Keys stay in the order first seen and a repeated key adds to its entry: 2 and then 3 of the same
// product give one entry of 5.
void add_keyed_quantity(KeyedQuantities& list, const std::string& key, double amount) {
  auto it = std::find_if(list.begin(), list.end(), [&](const auto& pair) { return pair.first == key; });
  if (it == list.end())
    list.emplace_back(key, amount);
  else
    it->second += amount;
}

// An entry is kept only while its quantity is a non-zero number. Both 0 and NaN fail the two
// comparisons, and then quantity and cost start again at 0 together.
void ensure_line_total_entry(LineQuantityTotals& totals, const std::string& classify) {
  auto it = totals.baseQuantityByClassify.find(classify);
  if (it != totals.baseQuantityByClassify.end() && (it->second > 0 || it->second < 0)) return;
  totals.baseQuantityByClassify[classify] = 0;
  totals.costByClassify[classify] = 0;
}

// A missing classifyId and a null one give different keys, so the two never share a total.
std::string classify_key(const Json& record) {
  const Json* classify = member_of(record, "classifyId");
  if (classify == nullptr) return "undefined";
  if (classify->is_null()) return "null";
  return format_json_scalar(classify).value_or("");
}

// Quantities and costs add up over the lines, while the ratio, classify and cost tables keep the
// last value seen for a key. A line of 2 at ratio 12 and priceCost 60 adds 24 base units and a
// cost of 120, with a unit cost of 5.
LineQuantityTotals sum_line_quantities_by_product(const Json& lines) {
  LineQuantityTotals t;
  if (!lines.is_array()) return t;
  for (const Json& line : lines) {
    const std::string p = read_string_field(line, "productId");
    const std::string c = classify_key(line);
    const double q = number_or_nan(line, "quantity");
    const double pc = number_or_nan(line, "priceCost");
    const double r = number_or_nan(line, "ratioToBaseUnit");
    ensure_line_total_entry(t, c);
    t.classifyByProduct[p] = c;
    t.ratioByProduct[p] = r;
    t.priceCostByProduct[p] = pc;
    add_keyed_quantity(t.lineQuantities, p, q);
    add_to(t, c, q * r, q * pc);
    t.unitCostByClassify[c] = pc / r;
    add_components(t, line, q);
  }
  return t;
}

Json map_base_unit_products(const std::vector<std::pair<std::string, Json>>& products) {
  Json map = Json::object();
  for (const auto& [id, product] : products) {
    if (!product.is_object()) continue;
    const std::string key = classify_key(product);
    // The smallest ratio wins its classify. The comparison is strict, so of two products with
    // equal ratios the earlier one stays.
    if (!map.contains(key) ||
        read_f64_field(product, "ratioToBaseUnit") < read_f64_field(map[key], "ratioToBaseUnit")) {
      map[key] = product;
    }
  }
  return map;
}

Json build_stock_in_changes(const Json& lines, const Json& base_products) {
  const LineQuantityTotals t = sum_line_quantities_by_product(lines);
  Json changes = Json::object();
  for (auto it = base_products.begin(); it != base_products.end(); ++it) {
    const double q = value_or_nan(t.baseQuantityByClassify, it.key());
    const double c = value_or_nan(t.costByClassify, it.key());
    const auto [p, r, s] = figures_of(it.value());
    // noInventory counts in the product's own unit, so the ratio brings it to base units before q
    // is added.
    const double after = r * s + q;
    // Moving average: 5 in stock at 10 plus 5 coming in for 100 gives (50 + 100) / 10 = 15.
    // Without positive stock afterwards there is nothing to average over and the product's cost
    // stays.
    const double cost_after = after > 0 ? (s * p + c) / after : p;
    // With no quantity there is no cost per unit to divide out, so the product's own figures are
    // used.
    const double warehouse = q != 0 ? c / q : p * r;
    changes[it.key()] = change_entry(q, c, after, cost_after, warehouse, p / r);
  }
  return changes;
}

Json build_return_reversal_stock_changes(const Json& lines, const Json& base_products) {
  const LineQuantityTotals t = sum_line_quantities_by_product(lines);
  Json changes = Json::object();
  for (auto it = base_products.begin(); it != base_products.end(); ++it) {
    const double q = value_or_nan(t.baseQuantityByClassify, it.key());
    const double c = value_or_nan(t.costByClassify, it.key());
    const auto [p, r, s] = figures_of(it.value());
    const std::string product_key = read_string_field(it.value(), "productId");
    // Looked up by the base product's id and not by classify, so it is NaN when neither a line nor
    // a component names that product.
    const double line_cost = value_or_nan(t.priceCostByProduct, product_key);
    const double after = r * s - q;
    // With 10 in stock at 10, taking out 4 that cost 40 leaves 6 at (100 - 40) / 6 = 10. A
    // remainder between -0.5 and 0.5 would blow up the division, so the line's cost is used. The
    // NaN test is explicit because std::max(0.0, NaN) gives 0.0 and would hide a missing figure;
    // the maximum itself keeps the cost from going negative.
    double cost_after;
    if (after <= -0.5)
      cost_after = p;  // no stock left to carry a cost: keep the product's own
    else if (std::fabs(after) >= 0.5 || std::isnan(after))
      cost_after = std::isnan(s * p - c) ? kNaN : std::max(0.0, s * p - c) / after;
    else
      cost_after = line_cost;
    changes[it.key()] = change_entry(-q, -c, after, cost_after, line_cost * r, p / r);
  }
  return changes;
}

}  // namespace mirel
