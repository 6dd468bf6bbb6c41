#pragma once
// An order's lines added up for the stock: quantities in base units and cost
// money per classify key, over the lines, the components recorded in their
// ingredientsMap and those components' nested ingredients. Every order kind
// counts its stock moves from these totals. Quantities are multiplied out
// and added on their decimals (quantity_times, quantity_sum of
// text/values.hpp): 0.1 of a unit of 3 is 0.3 base units, and lines of 0.1
// and 0.2 make 0.3.
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/json.hpp"

namespace mirel {

using KeyedQuantities = std::vector<std::pair<std::string, double>>;

// Adds (quantity_sum) to the first pair with the key, or appends (key,
// amount): a plain list searched from the start, which keeps first-seen
// order.
void add_keyed_quantity(KeyedQuantities& list, const std::string& key, double amount);

// Per-classify sums and per-product values (the last record naming a
// product or classify wins in the single-value tables).
struct LineQuantityTotals {
  KeyedQuantities lineQuantities;       // line product id -> sum of quantity (line's unit)
  KeyedQuantities componentQuantities;  // component id -> quantity multiplied out to the order
  std::unordered_map<std::string, double> baseQuantityByClassify;
  std::unordered_map<std::string, double> costByClassify;
  std::unordered_map<std::string, double> unitCostByClassify;
  std::unordered_map<std::string, double> ratioByProduct;
  std::unordered_map<std::string, std::string> classifyByProduct;
  std::unordered_map<std::string, double> priceCostByProduct;
};

// Prepares a classify key before it is added to: a base quantity that is
// above or below 0 stays; otherwise (no entry, 0 or NaN) both the base
// quantity and the cost of the key start again from 0, dropping what was
// summed before.
void ensure_line_total_entry(LineQuantityTotals& totals, const std::string& classify);

// Numbers of lines and entries read as read_number_or_nan (missing or null:
// NaN, which spreads into every sum it enters). A component's quantity is
// per unit of its line, a nested ingredient's per unit of its component.
LineQuantityTotals sum_line_quantities(std::span<const Json> lines);

// The items of a JSON list as a span; no items for anything but a list.
std::span<const Json> json_list_items(const Json& list);

}  // namespace mirel
