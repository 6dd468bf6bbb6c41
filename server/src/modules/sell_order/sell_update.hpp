#pragma once
// Editing an open sale or repair order (PUT /sellOrder/update) from the
// complete order body the page sends: every refusal that protects money or
// goods already booked, the order rebuilt from its new lines as a new one is,
// then the lines rewritten, payments cut back to a lower total, the row
// updated and Update_Sell_Order raised. The status, code and kind stay.
#include <span>
#include <vector>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "modules/mod/event_bus.hpp"
#include "modules/orders/order_result.hpp"
#include "store/db.hpp"

namespace mirel {

// A checked update body: the order fields the body rules allow (plus orderId
// and refundData), and the lines taken out of its SellLines.
struct SellOrderUpdateRequest {
  Json body;
  std::vector<Json> lines;
};

// The body intake, before any lock: unknown keys dropped, the field rules,
// an address for a delivery (enableDelivery exactly true), the refund's own
// rules and the line rules (1 to 100 lines). Refusals are "validate" (or the
// future-time message). A body that is no object counts as an empty one.
Result<SellOrderUpdateRequest> read_sell_order_update(Json& body);

// The edit, under the caller's lock and transaction: {order: the new order
// record}, a refusal (the caller rolls back), or the stock shortage of a
// delivering or received order whose new lines need more than is in stock.
OrderResult update_sell_order(DbConn& conn, const Session& session, const SellOrderUpdateRequest& request);
// The same, raising Update_Sell_Order to the given listener table.
OrderResult update_sell_order_with(std::span<const EventListener> listeners, DbConn& conn, const Session& session,
                                   const SellOrderUpdateRequest& request);

}  // namespace mirel
