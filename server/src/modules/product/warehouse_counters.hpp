#pragma once
// The stock overview of the product screens: counters and totals over the
// shop's active product rows, computed on each call.
#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "http/readers.hpp"
#include "store/db.hpp"

namespace mirel {

// GET /product/warehouseDataV32?filter=&categoryId=&textSearch=:
// {warehouseData: {noUnitProduct, costWareHouse, noQuantityWareHouse,
// noProductStocking, noProductOutOfStock, noProductArriving,
// noQuantityArriving, noProductPromotion, noProductNoPriceCost,
// noProductPublicOnWeb, noProductEnableInventory,
// noProductDisableInventory, noReservation, netAmount}} over the shop's
// active rows that pass the product list filter, the search text and the
// `categoryId` column (compared exactly). Rows are counted, not groups,
// except that a published group counts once, by its row with orderInGroup
// 1; the stock values and amounts sum only the base-unit rows (unitId 0)
// with stock kept. Sums are JSON numbers (a whole one an integer; one that
// is not finite null). Refuses nothing of its own; a pricePromotion stored
// as text, or a unitId or orderInGroup stored as text or as a fraction, is
// the database error; any other unreadable value counts as null. Reads
// only, under the caller's lock.
Result<Json> serve_warehouse_counters(DbConn& conn, const Session& session, const QueryParams& query);

}  // namespace mirel
