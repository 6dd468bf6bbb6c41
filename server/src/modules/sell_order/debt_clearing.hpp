#pragma once
// Debt clearing between the shop and a contact, followed on the documents
// whose pay-book entries were cleared. Runs on the caller's connection,
// inside its transaction and under its lock (for the listener: inside the
// bus's savepoint).
#include <string_view>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "store/db.hpp"

namespace mirel {

// For each pay-book id of mapSellerAmount, then of mapBuyerAmount (an id in
// both is handled twice), whose mapPayBooks row refers to a sell order,
// return order, import order or import return of the shop: adds the cleared
// amount times `sign` (+1 a clearing, -1 its cancel) to the document's
// moneyPay and to the moneyFromDebt of its extraInfo. The amount is the
// buyer map's when that reads as non-zero, else the seller map's. The shop
// is the payload's shop.shopId for a positive sign, else its shopId. Ids
// without a row, other kinds and documents not found are passed over; only
// store failures are returned (the first one, at once). Nothing checks that
// a cancel matches an earlier clearing, so both sums may turn negative.
Status apply_debt_clearing_to_orders(DbConn& conn, const Json& payload, double sign);

}  // namespace mirel
