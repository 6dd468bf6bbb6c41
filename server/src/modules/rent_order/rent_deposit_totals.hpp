#pragma once
// The deposit totals of the rent list's first page: the deposits held by
// booked rentals (2), the warranties of rentals out (4) and the money still
// owed back on returned ones (5). Reads on the caller's locked connection.
#include <vector>

#include "base/api_error.hpp"
#include "base/json.hpp"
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

}  // namespace mirel
