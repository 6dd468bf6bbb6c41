#pragma once
// Small tests over orders and lines that the return and update paths share.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "modules/orders/lines.hpp"

namespace mirel {

// The time status 5 (received) was reached: trackingTime["5"], none when
// trackingTime is not an object or has no such entry.
std::optional<Json> received_time_entry(const Json& tracking_time);

// The next line whose orderLineId text followed by its productId text is the
// key; the cursor moves past it.
const Json* find_line_by_line_product_key(LineCursor& cursor, std::string_view key);

// Whether a line from the cursor on names a product that is not a key of
// the map (stops at the first).
bool any_line_product_not_in_map(LineCursor& cursor, const Json& products);

// The orderId text of each row, in order (empty when missing).
std::vector<std::string> collect_order_ids(std::span<const Json> rows);

}  // namespace mirel
