#pragma once
// An edited sell order on its customers (kUpdateSellOrder {oldOrder,
// newOrder, changedData, newCustomer?, time?, mapNewProducts?}): the
// order's statistics move (from the old customer to the new, or within one
// customer), its points are corrected or moved, then the promotion count,
// the return reminder, the last-order records and the shipping address
// follow. The old and the new customer may be one contact.
//
// The statistics take the old order out by the exact inverse of what a new
// order of its status adds, then count the new order as new: an edit never
// counts a cancellation, so an edit that keeps the customer and the status
// changes only spendMoney (and lastVisited, forward only).
//
// Runs under the raising handler's lock inside the bus's savepoint; the
// first error ends it and the bus undoes everything it wrote.
#include <string_view>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "store/db.hpp"

namespace mirel {

Status apply_sell_order_update_to_contact(DbConn& conn, std::string_view shop_id, const Json& payload);

}  // namespace mirel
