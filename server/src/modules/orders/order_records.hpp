#pragma once
// Reads and writes of an order's own records that the sell-order routes,
// returns and offsets share.
#include <string_view>
#include <vector>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "store/db.hpp"
#include "store/record_query.hpp"

namespace mirel {

// The order of the shop read whole: the full order detail of any kind.
Result<std::optional<Json>> load_sell_order_detail(DbConn& conn, std::string_view shop_id, std::string_view order_id);

// The order's return orders (status 7), only the given columns, in the
// store's order.
Result<std::vector<Json>> select_return_orders_of_order(DbConn& conn, std::string_view order_id,
                                                        std::string_view shop_id, std::vector<FieldName> columns);

// Writes the changes on every line of the order (no shop condition).
Status update_order_sell_lines(DbConn& conn, std::string_view order_id, const Json& changes);

// Fails with INVALID_DATA when the debt the order caused (its live pay-book
// entries of type 1 or 2) is named by a live offset (type 33 or 44) that
// belongs to another order or return document.
Status ensure_order_debt_not_offset_elsewhere(DbConn& conn, std::string_view shop_id, std::string_view order_id);

}  // namespace mirel
