#pragma once
// The stock overview (GET /shop/warehouseData): the stock summary recounted
// from the shop's active product rows, answered and written back into the
// Shops row so that the running counters start again from exact values.
#include <string_view>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "store/db.hpp"

namespace mirel {

// The fifteen values of the stock summary, recounted from every active
// Products row of the shop, in their answer order (noGroupProduct first,
// netAmount last). Twelve of them are written to the Shops row in one
// UPDATE; noGroupProduct, noReservation and netAmount are only answered.
// The caller holds the database lock from the read to the write.
Result<Json> recount_stock_overview(DbConn& conn, std::string_view shop_id);

// GET /shop/warehouseData: {"warehouseData": the recount}, for the session's
// shop, under the caller's database lock and transaction.
Result<Json> warehouse_data(DbConn& conn, const Session& session);

}  // namespace mirel
