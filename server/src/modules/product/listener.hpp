#pragma once
// The product listener: keeps the derived figures of Products rows in step
// with the documents that move goods. Sell orders move the order counters
// (noReservation, noDelivering, noSold), import orders noArriving; returns,
// rentals, exports, receipts, stock checks, goods debts and recalls set or
// move noInventory and priceCost on every unit row of a variant; removed
// categories and labels are cleared. It reads only the payload (and the
// Products rows a cost propagation needs) and writes only Products rows.
#include <string_view>

#include "base/session.hpp"
#include "base/api_error.hpp"
#include "base/json.hpp"
#include "store/db.hpp"

namespace mirel {

// Runs under the raising handler's database lock, inside the bus's savepoint;
// 24 event names (compared byte for byte) have work, any other succeeds at
// once with no write. Malformed payload parts lead to fewer writes, never to
// an error; the first store error is returned, and the bus rolls the
// listener's writes for the event back.
Status on_product_event(DbConn& conn, const Session& session, std::string_view event, const Json& payload);

}  // namespace mirel
