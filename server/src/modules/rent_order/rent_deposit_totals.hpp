#pragma once
// The deposit totals of the rent list's first page: the deposits held by
// booked rentals (2), the warranties of rentals out (4) and the money still
// owed back on returned ones (5). Reads on the caller's locked connection.
#include <vector>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "modules/orders/list_summary.hpp"
#include "store/db.hpp"
#include "store/record_query.hpp"

namespace mirel {

// Over the SellOrders rows the conditions select that are in status 2, 4,
// or 5 with returnLevel 10 or 11, sets in `info`: depositHoldDate (sum of
// extraInfo.depositHoldDate of status 2), depositWarrant (depositWarrant of
// status 4) and depositCashback (needReturnMoney - cashback of status 5,
// one term an order). A missing or null member counts 0; a member reads as
// number_field reads it. Only those four members are read, straight from their stored leaves:
// the rest of each row's extraInfo is never loaded. Store errors come back.
Status add_rent_deposit_totals(DbConn& conn, std::vector<StoreFilter> conditions, Json& info);

// The same totals, given `groups`, the orders group_order_statuses counted
// under these conditions or fewer (the first page's summary): a status of
// which no group counts an order has no rental to sum, and its statement is
// not run. A statement that finds nothing still pays for its run (its path
// terms build an in-memory list at every run), and such runs were most of
// a first page of a shop with few rentals or none.
Status add_rent_deposit_totals(DbConn& conn, std::vector<StoreFilter> conditions,
                               const std::vector<OrderStatusGroup>& groups, Json& info);

}  // namespace mirel
