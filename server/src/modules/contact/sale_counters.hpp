#pragma once
// What a completed sale moves for its customer, as one step that the
// contact listener takes for a sale created completed and that the
// record of a past sale (sell_order/past_sale) takes, so both count alike.
#include <string_view>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "store/db.hpp"

namespace mirel {

// Counts a completed sale for its customer: one visit (numberOfVisit), one
// received order (noReceivedOrder), the order's netAmount added to
// spendMoney, hasTransaction set, and lastVisited moved to `time` when that
// reads as a time later than the contact's (a stored value that does not
// read is replaced). `contact` is the stored row before the sale (null: no
// lastVisited known). A contact that does not exist changes no row. Runs
// under the caller's lock and transaction; store errors pass on.
Status count_completed_sale(DbConn& conn, std::string_view contact_id, const Json& order, const Json* contact,
                            const Json* time);

// Writes the order as the contact's lastOrderInfo, the record of its last
// completed sale, built as the contact listener builds it
// (build_last_order_info: {orderId, time} of `order`, and one product entry
// per line of its SellLines list, the products taken from `map_products`,
// productId text -> Products row). Same lock and errors.
Status write_last_order_info(DbConn& conn, std::string_view contact_id, const Json& order, const Json& map_products);

// A booking handed from one customer to another (the rental's edit): one
// open booking (noPreOrder) less for `from_contact`, one more for
// `to_contact`, in that order; an id of no contact changes no row. Same
// lock and errors.
Status move_booking_count(DbConn& conn, std::string_view from_contact, std::string_view to_contact);

}  // namespace mirel
