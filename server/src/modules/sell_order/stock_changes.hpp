#pragma once
// The stock moves that order lines cause, handed to the warehouse listener:
// one entry per base-unit product, keyed by its classify key.
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/json.hpp"

namespace mirel {

using KeyedQuantities = std::vector<std::pair<std::string, double>>;

// Adds to the first pair with the key, or appends (key, amount).
void add_keyed_quantity(KeyedQuantities& list, const std::string& key, double amount);

// Lines, their components and nested ingredients added up: quantities in
// base units and cost money per classify key, and per-product values (the
// last entry naming a product wins).
struct LineQuantityTotals {
  KeyedQuantities lineQuantities;
  KeyedQuantities componentQuantities;
  std::unordered_map<std::string, double> baseQuantityByClassify;
  std::unordered_map<std::string, double> costByClassify;
  std::unordered_map<std::string, double> unitCostByClassify;
  std::unordered_map<std::string, double> ratioByProduct;
  std::unordered_map<std::string, std::string> classifyByProduct;
  std::unordered_map<std::string, double> priceCostByProduct;
};

// A classify key whose base quantity is 0 or NaN starts again from 0.
void ensure_line_total_entry(LineQuantityTotals& totals, const std::string& classify);

// The classify key of a line, component or product: the scalar text of
// classifyId, "undefined" when missing, "null" for null, "" otherwise.
std::string classify_key(const Json& record);

LineQuantityTotals sum_line_quantities_by_product(const Json& lines);

// Classify key -> the product of that classify with the smallest
// ratioToBaseUnit (the first on ties), in first-seen order. Pairs whose
// product is not an object are skipped.
Json map_base_unit_products(const std::vector<std::pair<std::string, Json>>& products);

// Goods coming back into stock, with the new weighted-average cost.
Json build_stock_in_changes(const Json& lines, const Json& base_products);
// An earlier return undone: the goods leave stock again and their cost is
// taken back out. Stock left at -0.5 or below keeps the product's own cost.
Json build_return_reversal_stock_changes(const Json& lines, const Json& base_products);

}  // namespace mirel
