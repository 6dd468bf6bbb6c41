/*
 * Works out the moving-average cost in two passes. The first sums amounts and base quantities per
 * class and the total over all counted lines; the second needs that finished total to give each
 * class its share of the net amount. The order in which classes are first met is kept in a list of
 * its own, because the map sorts its keys.
 */
#include "modules/import_export/import_average_cost.hpp"

#include <map>
#include <string>
#include <vector>

#include "text/json_fields.hpp"
#include "text/values.hpp"

namespace mirel {

const Json* inventory_product_of_line(const Json& products, const Json& line) {
  std::string id = line.is_object() ? text_member(line, "productId") : std::string();
  const Json* product = member_of(products, id);
  if (product == nullptr || !truthy_field(*product, "enableInventory")) return nullptr;
  return product;
}

namespace {

struct ClassTotals {
  double amount = 0;    // A: quantity x line price
  double base_qty = 0;  // Q: received base units
  double stock = 0;     // S: base units in stock before, from the first line
  double cost = 0;      // C: the new cost, the last line's P wins
  double previous = 0;  // the first line's cost of one base unit
};

}  // namespace

Json compute_import_average_costs(double net_amount, const Json& lines, const Json& products) {
  std::vector<std::string> order;
  std::map<std::string, ClassTotals> classes;
  std::vector<std::pair<std::string, const Json*>> counted;
  double total = 0;
  if (lines.is_array()) {
    for (const Json& line : lines) {
      const Json* product = inventory_product_of_line(products, line);
      if (product == nullptr) continue;
      std::string key = json_text_numbers_exact(member_of(*product, "classifyId"));
      double ratio = number_field(*product, "ratioToBaseUnit");
      double quantity = number_field(line, "quantity");
      double amount = quantity * number_field(line, "priceCost");
      auto [it, fresh] = classes.try_emplace(key);
      if (fresh) {
        order.push_back(key);
        // Stock is multiplied by the ratio and cost divided by it: with a ratio of 12, a
        // noInventory of 3 and a priceCost of 120 become 36 base units at 10 each.
        it->second.stock = quantity_times(number_field(*product, "noInventory"), ratio);
        it->second.previous = number_field(*product, "priceCost") / ratio;
      }
      it->second.amount += amount;
      it->second.base_qty = quantity_sum(it->second.base_qty, quantity_times(quantity, ratio));
      total += amount;
      counted.emplace_back(key, product);
    }
  }
  // Each counted line recomputes its class, so the last line's unit cost is the one that stays.
  // Example: 10 units in stock at 5, 10 received with an amount of 80 out of a total of 100, net
  // amount 90. The share is 0.8 x 90 = 72 and the new cost (50 + 72) / 20 = 6.1.
  for (const auto& [key, product] : counted) {
    ClassTotals& c = classes[key];
    double share = total == 0 ? 0 : (c.amount / total) * net_amount;
    double unit_cost = number_field(*product, "priceCost") / number_field(*product, "ratioToBaseUnit");
    c.cost = (c.stock * unit_cost + share) / quantity_sum(c.stock, c.base_qty);
  }
  Json result = Json::object();
  for (const std::string& key : order) {
    const ClassTotals& c = classes[key];
    result[key] = Json{{"priceCost", make_json_number(c.cost)},
                       {"noInventory", make_json_number(quantity_sum(c.stock, c.base_qty))},
                       {"previousPriceCost", make_json_number(c.previous)}};
  }
  return result;
}

}  // namespace mirel
