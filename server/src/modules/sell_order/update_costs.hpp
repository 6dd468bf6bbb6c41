#pragma once
// The cost side of an order: a repair's cost from its note, and the stock
// and cost difference when an order whose goods already left is edited.
#include <span>
#include <string_view>
#include <vector>

#include "base/json.hpp"

namespace mirel {

// The repair-service product (id = shop id) in products gets priceCost from
// the first line's note when that note is a JSON object text (else 0).
void set_repair_cost_from_note(std::string_view shop_id, std::span<const Json> lines, Json& products);

// The UpdateStockChange record keyed by classify key: changeQuantity,
// changeMoney, noInventoryAfter, priceCostAfter, priceCostInSellOrder,
// previousPriceCost. The maps are map_base_unit_products of the old stock
// products and of the new lines' product map.
Json build_update_stock_changes(std::span<const Json> old_lines, std::span<const Json> new_lines,
                                const Json& stock_base_products, const Json& line_base_products);

// Re-costs the new lines with the order's own costs from the stock change
// record and moves the lines' and the order's moneyCost and moneyProfit.
void update_line_costs(Json& body, std::vector<Json>& lines, const Json& products, const Json& stock_changes);

}  // namespace mirel
