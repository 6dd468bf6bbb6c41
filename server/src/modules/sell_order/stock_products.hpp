#pragma once
// The catalogue rows whose stock an order's lines move, and the reduced copy
// of lines that a return's clean cancel checks again.
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "store/db.hpp"

namespace mirel {

// Product id text -> row, in the order read (a later row of the same id
// replaces the earlier in place); map_base_unit_products takes it as it is.
using ProductEntries = std::vector<std::pair<std::string, Json>>;

// The active rows of the lines' products and of the components and nested
// ingredients of their ingredient maps; then, for every classify key none of
// those rows covers, the shop's active products of that classify in the base
// unit (ratioToBaseUnit exactly 1), the repair-service product for the
// shop's own id. The second read happens only when a classify is uncovered.
// Reads only; a store error is given back unchanged.
Result<ProductEntries> load_stock_products_for_lines(DbConn& conn, std::string_view shop_id,
                                                     std::span<const Json> lines);

// One object per line with exactly productId, classifyId, quantity,
// ratioToBaseUnit and priceReal, copied (null when missing).
std::vector<Json> pick_line_stock_fields(std::span<const Json> lines);

}  // namespace mirel
