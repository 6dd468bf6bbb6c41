#pragma once
// What the warehouse's movement builders share: products of a payload's
// product map found by classify, StockChange records turned into movement
// lines, and the filters that split a payload's entries into rises and falls.
#include <cstdint>
#include <vector>

#include "base/json.hpp"
#include "modules/warehouse/movement.hpp"
#include "modules/warehouse/stock_change.hpp"

namespace mirel {

// Classify key (json_text_integers_kept of classifyId, "null" when
// missing) -> a copy of the classify's product with the smallest
// ratioToBaseUnit (the first on a tie; a ratio that is no number gives way),
// keys in first-seen order. A map that is no object gives an empty object.
Json base_unit_products_by_classify_in_warehouse(const Json& products);
// Classify key -> a copy of the last product of that classify in map order.
Json products_by_classify(const Json& products);

// Lines of a movement with their totals.
struct MovementLines {
  std::vector<StockMovementLine> lines;
  double netAmount = 0;
  double quantity = 0;
};

// What every line of a built movement shares.
struct LineContext {
  std::int64_t type = 0;
  std::int64_t action = 0;
  Json employeeId = nullptr;
  Json contactId = nullptr;
  Json time = nullptr;
};

// One line per entry whose classify has a base-unit product in the map that
// keeps stock: quantity changeQuantity and netAmount changeMoney (their
// magnitudes when `absolute`), priceCost priceCostWareHouse x r,
// averagePriceCost priceCostAfter x r, noInventory noInventoryAfter / r
// (r the product's ratio). Totals of the lines' netAmount and quantity.
MovementLines build_stock_movement_lines(const StockChangeEntries& entries, const Json& products,
                                         const LineContext& context, bool absolute);

// The line of an import document's line (an import order or a return to a
// supplier) in the product's own unit: priceCost netAmount / quantity,
// averagePriceCost and noInventory the classify's priceCost x r and
// noInventory / r (r the product's ratio; `classifies` keyed by classifyId).
StockMovementLine import_document_line(const Json& line, const Json& product, const Json& classifies,
                                       const LineContext& context);

// The filters that split a payload's entries (numbers read leniently; a value
// that is no number matches neither side).
// Stock-check lines counted above / below the stock the app showed.
std::vector<Json> next_line_counted_above_app_inventory(const Json& lines);
std::vector<Json> next_line_counted_below_app_inventory(const Json& lines);
// Entries of a base-unit map whose classify's changeMoney in `changes` is
// above / below 0.
std::vector<std::pair<std::string, Json>> next_key_with_money_increase(const Json& base_products, const Json& changes);
std::vector<std::pair<std::string, Json>> next_key_with_money_decrease(const Json& base_products, const Json& changes);
// StockChange entries whose changeQuantity is above / below 0.
StockChangeEntries next_entry_with_quantity_increase(const StockChangeEntries& entries);
StockChangeEntries next_entry_with_quantity_decrease(const StockChangeEntries& entries);

}  // namespace mirel
