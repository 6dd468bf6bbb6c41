#pragma once
// Order status events on the contact: a sell order's status change (visit
// counters, points, promotion count, last completed order, treatments), a
// rental's cancellation and completion, a rental's edit (its promotion
// count), and the treatments given back when a completed sale is cancelled.
// Each takes (connection, the session's shop id, payload), runs under the
// raising handler's lock inside the bus's savepoint, stops at the first
// error and hands it back. An event whose contact is neither stored nor
// carried by the payload changes nothing.
#include <string_view>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "store/db.hpp"

namespace mirel {

// kChangeStatusSellOrder {order, contactId?, customer?, oldStatus,
// newStatus, rewardPoint, time, mapProducts?, shopId?}.
Status apply_sell_order_status_change(DbConn& conn, std::string_view shop_id, const Json& payload);
// kProcessCancelRentOrder {order, contactId?, customer?, time}: the
// order's own status to 6.
Status apply_rent_order_cancel(DbConn& conn, std::string_view shop_id, const Json& payload);
// kProcessCompleteRentOrder {order, contactId?, customer?, rewardPoint,
// newStatus, time}: counted as 4 to 5 whatever the stored status.
Status apply_rent_order_complete(DbConn& conn, std::string_view shop_id, const Json& payload);
// kUpdateRentOrder {oldOrder, newOrder, newCustomer?}: the promotion
// count follows the order.
Status apply_rent_order_update(DbConn& conn, std::string_view shop_id, const Json& payload);

// From 5 to 6 only: the uses the order's lines took from courses are given
// back, then the courses it sold that nobody used are deleted. The shop is
// the payload's shopId text when not empty, else `shop_id`.
Status apply_treatments_on_status_change(DbConn& conn, std::string_view shop_id, const Json& payload);

}  // namespace mirel
