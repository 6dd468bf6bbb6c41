#pragma once
// Loading the catalogue rows a sale's lines name, and refusing lines whose
// product is gone: the names of the sale roads over the one implementation
// of the rent-order helpers (load_active_products_by_ids comes with it).
// Reads only; runs under the caller's lock.
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "modules/orders/line_products.hpp"
#include "store/db.hpp"

namespace mirel {

// The product map of the lines: productId text -> row, with the ingredients
// and combo parts of type-2 and type-4 products at any depth, one query per
// level. An id naming no active product is simply absent.
Result<Json> load_products_for_lines(DbConn& conn, std::string_view shop_id, std::span<const Json> lines);

// Refuses with NOT_EXIST_PRODUCT when a line's product is not in the map:
// with the message "<name> đã bị xóa" (joined by " | ", one part per row)
// when the products still have rows, else with the code alone.
Status ensure_line_products_exist(DbConn& conn, std::span<const Json> lines, const Json& products);

}  // namespace mirel
