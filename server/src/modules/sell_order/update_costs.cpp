/*
 * Works out what an edited order does to stock and to its own costs. build_update_stock_changes
 * totals the old and the new lines and makes one entry per classify from their difference;
 * update_line_costs takes such entries, prices each line and ingredient again through
 * product_unit_cost and carries the difference into the profits. set_repair_cost_from_note gives
 * the shop's repair product its cost from the first line's note, so it has to run before anything
 * that reads that cost.
 */
#include "modules/sell_order/update_costs.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <unordered_map>

#include "modules/orders/line_totals.hpp"
#include "modules/orders/unit_cost.hpp"
#include "text/json_fields.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

using ClassifyTable = std::unordered_map<std::string, double>;

double value_or(const ClassifyTable& table, const std::string& key, double fallback) {
  auto it = table.find(key);
  return it == table.end() ? fallback : it->second;
}

// Every classify key of both base-quantity tables once, sorted so that the
// record comes out in the same order for the same lines.
std::vector<std::string> classify_keys(const LineQuantityTotals& old_totals, const LineQuantityTotals& new_totals) {
  std::vector<std::string> keys;
  for (const auto* table : {&old_totals.baseQuantityByClassify, &new_totals.baseQuantityByClassify})
    for (const auto& [key, quantity] : *table) keys.push_back(key);
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  return keys;
}

Json stock_change_entry(const std::string& key, const Json& product, const LineQuantityTotals& old_totals,
                        const LineQuantityTotals& new_totals) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double pc = number_field_in(&product, "priceCost");
  const double ratio = number_field_in(&product, "ratioToBaseUnit");
  const double stock = number_field_in(&product, "noInventory");
  // A classify found on one side only counts as 0 on the other, which is how an added or removed
  // line shows up as a full change.
  const double old_qty = value_or(old_totals.baseQuantityByClassify, key, 0.0);
  const double new_qty = value_or(new_totals.baseQuantityByClassify, key, 0.0);
  const double old_cost = value_or(old_totals.costByClassify, key, 0.0);
  const double new_cost = value_or(new_totals.costByClassify, key, 0.0);
  // A unit cost has no neutral value, so a missing one is NaN and not a cost of 0.
  const double old_unit = value_or(old_totals.unitCostByClassify, key, nan);
  const double new_unit = value_or(new_totals.unitCostByClassify, key, nan);
  // Old less new: 5 before and 3 now gives 2 going back to stock, and a negative result means the
  // order takes more.
  const double change_quantity = quantity_left(old_qty, new_qty);
  const double change_money = old_cost - new_cost;
  const double after = quantity_sum(quantity_times(ratio, stock), change_quantity);
  // Cost per base unit: a priceCost of 120 at ratio 12 is 10.
  const double previous = pc / ratio;
  // These starting values stand when the quantity is unchanged; each branch below replaces only
  // one of them.
  double cost_after = new_unit;
  double cost_in_order = old_unit;
  // With 4 in stock at 10 and 2 coming back for 26, the new cost is (40 + 26) / 6 = 11.
  if (change_quantity > 0) {
    // Goods come back at their sold cost: the moving average of the stock,
    // which needs stock left to spread over; with none (or a debt of stock)
    // the warehouse keeps its previous cost. An average dragged below 0 by a
    // stock that was in debt keeps it too: a cost is never negative.
    cost_after = after > 0 ? (pc * stock + change_money) / after : previous;
    // Written as a negated comparison so that a NaN average falls back too.
    if (!(cost_after >= 0)) cost_after = previous;
  } else if (change_quantity < 0) {
    // The goods already in the order keep their old cost and only the extra ones take the new: 5
    // for 50, raised to 8 at a unit cost of 12, gives (50 + 36) / 8 = 10.75.
    cost_in_order = (old_cost + std::fabs(change_quantity) * new_unit) / new_qty;
  }
  return {{"changeQuantity", make_json_number(change_quantity)},
          {"changeMoney", make_json_number(change_money)},
          {"noInventoryAfter", make_json_number(after)},
          {"priceCostAfter", make_json_number(cost_after)},
          {"priceCostInSellOrder", make_json_number(cost_in_order)},
          {"previousPriceCost", make_json_number(previous)}};
}

// Each component (and nested ingredient) of a line's ingredientsMap costed
// again by product_unit_cost of its id.
Json recost_ingredients(const Json& line, const Json& products, const Json& stock_changes) {
  // Works on a copy that the caller stores back into the line; entries that are not objects pass
  // through unchanged.
  Json components = object_field_or_empty(line, "ingredientsMap");
  for (auto it = components.begin(); it != components.end(); ++it) {
    if (!it.value().is_object()) continue;
    it.value()["priceCost"] = make_json_number(product_unit_cost(it.key(), products, stock_changes));
    auto nested = it.value().find("ingredients");
    if (nested == it.value().end() || !nested->is_object()) continue;
    for (auto n = nested->begin(); n != nested->end(); ++n) {
      if (n.value().is_object())
        n.value()["priceCost"] = make_json_number(product_unit_cost(n.key(), products, stock_changes));
    }
  }
  return components;
}

}  // namespace

void set_repair_cost_from_note(std::string_view shop_id, std::span<const Json> lines, Json& products) {
  if (!products.is_object()) return;
  // The repair product is filed under the shop's own id; without it the products are left alone.
  auto repair = products.find(shop_id);
  if (repair == products.end() || !repair->is_object()) return;
  // The cost stays 0 when there are no lines, or the note is not text or does not hold a JSON
  // object, and this 0 overwrites any cost the product had.
  double cost = 0.0;
  if (!lines.empty()) {
    const Json* note = member_of(lines.front(), "note");
    if (note != nullptr && note->is_string()) {
      // With exceptions turned off, a note of plain words yields a discarded value, which fails
      // the is_object test instead of throwing.
      const Json parsed = Json::parse(note->get_ref<const std::string&>(), nullptr, false);
      if (parsed.is_object()) cost = number_field(parsed, "priceCost");
    }
  }
  (*repair)["priceCost"] = make_json_number(cost);
}

Json build_update_stock_changes(std::span<const Json> old_lines, std::span<const Json> new_lines,
                                const Json& stock_base_products, const Json& line_base_products) {
  const LineQuantityTotals old_totals = sum_line_quantities(old_lines);
  const LineQuantityTotals new_totals = sum_line_quantities(new_lines);
  Json changes = Json::object();
  for (const std::string& key : classify_keys(old_totals, new_totals)) {
    // The stock products take precedence over the line products; a classify known to neither gets
    // no entry.
    const Json* product = member_of(stock_base_products, key);
    if (product == nullptr) product = member_of(line_base_products, key);
    if (product == nullptr) continue;
    changes[key] = stock_change_entry(key, *product, old_totals, new_totals);
  }
  return changes;
}

void update_line_costs(Json& body, std::vector<Json>& lines, const Json& products, const Json& stock_changes) {
  // Read before the loop because moneyCost is overwritten at the end, and the profit needs the old
  // figure.
  const double old_order_cost = number_field(body, "moneyCost");
  double total = 0.0;
  for (Json& line : lines) {
    const double old_price_cost = number_field(line, "priceCost");
    const double quantity = number_field(line, "quantity");
    const double unit = product_unit_cost(read_string_field(line, "productId"), products, stock_changes);
    line["priceCost"] = make_json_number(unit);
    line["moneyCost"] = make_json_number(unit * quantity);
    // Profit falls by exactly the rise in cost: 3 pieces going from 10 to 12 turn a profit of 30
    // into 24.
    line["moneyProfit"] =
        make_json_number(number_field(line, "moneyProfit") - (unit * quantity - old_price_cost * quantity));
    line["ingredientsMap"] = recost_ingredients(line, products, stock_changes);
    total += unit * quantity;
  }
  // The order's profit moves by the change in total cost, so a total going from 100 to 106 lowers
  // it by 6.
  body["moneyProfit"] = make_json_number(number_field(body, "moneyProfit") - (total - old_order_cost));
  body["moneyCost"] = make_json_number(total);
}

}  // namespace mirel
