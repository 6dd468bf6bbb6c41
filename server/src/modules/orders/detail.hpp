#pragma once
// An order read whole (its customer, lines with their products, payments),
// the built-in product of repair lines, and the stock-shortage answer of the
// order routes.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "store/db.hpp"

namespace mirel {

// The product of a repair line: the shop's own id stands for it.
Json build_repair_service_product(std::string_view shop_id);

// The first line whose productId text is the id (a line without one counts
// as the empty text).
std::optional<std::size_t> find_line_index_by_product(const std::vector<Json>& lines, std::string_view product_id);

// The order of the shop with `Contact`, `SellLines` (each with `Product`)
// and `OrderPays` appended; none when the shop has no such order. The lite
// form attaches fewer product columns and leaves `extraInfo` as stored; the
// full form shows the other fee as an extra fee and completes the debt
// offset's time and employee from its pay-book entry.
Result<std::optional<Json>> load_order_detail(DbConn& conn, std::string_view shop_id, std::string_view order_id,
                                              bool lite);

// A stock check that found products short: the texts joined by " | " and
// one inventory entry per short product.
struct StockShortage {
  std::string message;
  Json inventoryData = Json::array();
};

// The answer body of a shortage: PRODUCT_OUT_OF_STOCK with the message (or
// the error table's text when empty) and `inventoryData` beside it.
Json stock_shortage_body(const StockShortage& shortage);

}  // namespace mirel
