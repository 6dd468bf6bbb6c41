/*
 * Adds up order lines by passing every line, component and nested ingredient through one recording
 * step, add_record. sum_line_quantities walks the lines in order, and add_components multiplies
 * quantities down two levels below each line. All levels write into the same tables, so the order
 * of visits decides which ratio, cost and classify a repeated product ends up with.
 */
#include "modules/orders/line_totals.hpp"

#include <algorithm>
#include <limits>

#include "modules/orders/lines.hpp"
#include "text/json_fields.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

// One record (line, component or nested ingredient) counted `quantity`
// times under its classify and its product id.
void add_record(LineQuantityTotals& t, const std::string& id, const Json& record, double quantity,
                KeyedQuantities& quantities) {
  const std::string classify = classify_key(record);
  const double ratio = number_field_or_nan(record, "ratioToBaseUnit");
  const double cost = number_field_or_nan(record, "priceCost");
  // Has to run before the additions below: a base sum that is NaN or 0 is reset here together with
  // its cost, and both are then added to.
  ensure_line_total_entry(t, classify);
  t.classifyByProduct[id] = classify;
  t.ratioByProduct[id] = ratio;
  t.priceCostByProduct[id] = cost;
  add_keyed_quantity(quantities, id, quantity);
  double& base = t.baseQuantityByClassify[classify];
  // A quantity of 2 at ratio 12 adds 24 base units.
  base = quantity_sum(base, quantity_times(quantity, ratio));
  t.costByClassify[classify] += quantity * cost;
  // A cost of 120 at ratio 12 gives 10 per base unit. The division is in doubles, so a ratio of 0
  // yields infinity or NaN and does not stop the sum.
  t.unitCostByClassify[classify] = cost / ratio;
}

void add_components(LineQuantityTotals& t, const Json& line, double line_quantity) {
  const Json* components = get_object_field(line, "ingredientsMap");
  if (components == nullptr) return;
  for (auto it = components->begin(); it != components->end(); ++it) {
    const Json& component = it.value();
    // With a line quantity of 2, a component of 3 per line counts 6, and an ingredient of 4 per
    // component counts 24.
    const double component_quantity = quantity_times(number_field_or_nan(component, "quantity"), line_quantity);
    add_record(t, it.key(), component, component_quantity, t.componentQuantities);
    const Json* nested = get_object_field(component, "ingredients");
    if (nested == nullptr) continue;
    for (auto n = nested->begin(); n != nested->end(); ++n) {
      const double nested_quantity = quantity_times(number_field_or_nan(n.value(), "quantity"), component_quantity);
      add_record(t, n.key(), n.value(), nested_quantity, t.componentQuantities);
    }
  }
}

}  // namespace

void add_keyed_quantity(KeyedQuantities& list, const std::string& key, double amount) {
  auto it = std::find_if(list.begin(), list.end(), [&](const auto& pair) { return pair.first == key; });
  if (it == list.end())
    list.emplace_back(key, amount);
  else
    it->second = quantity_sum(it->second, amount);
}

void ensure_line_total_entry(LineQuantityTotals& totals, const std::string& classify) {
  auto it = totals.baseQuantityByClassify.find(classify);
  // Two comparisons because NaN fails both and so falls through to the reset, while 5 and -5 are
  // kept.
  if (it != totals.baseQuantityByClassify.end() && (it->second > 0 || it->second < 0)) return;
  totals.baseQuantityByClassify[classify] = 0;
  totals.costByClassify[classify] = 0;
}

LineQuantityTotals sum_line_quantities(std::span<const Json> lines) {
  LineQuantityTotals t;
  for (const Json& line : lines) {
    const std::string id = line.is_object() ? read_string_field(line, "productId") : "";
    const double quantity = number_field_or_nan(line, "quantity");
    add_record(t, id, line, quantity, t.lineQuantities);
    add_components(t, line, quantity);
  }
  return t;
}

std::span<const Json> json_list_items(const Json& list) {
  if (!list.is_array()) return {};
  // The span views the list's own array, so the list must outlive it and stay unchanged.
  return list.get_ref<const Json::array_t&>();
}

}  // namespace mirel
