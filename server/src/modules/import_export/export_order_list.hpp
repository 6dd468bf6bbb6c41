#pragma once
// The export order screen's list and the export history of one product
// variant: pages of 20, newest first. Both read only, under the caller's
// lock, so a page and its totals see one state of the data.
#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "modules/import_export/export_order_list_query.hpp"
#include "store/db.hpp"

namespace mirel {

// {records, meta}. records: the page's ExportOrders rows (every column) under
// build_export_list_filters, by time then createdAt, newest first. meta on
// page 1 only, else null: {total: the count as a JSON text, totalNetAmount,
// totalProduct: the sum of noProduct as a JSON text, totalQuantities}, the
// three sums null when nothing matches. A page past the end, however large,
// is an empty page with meta null.
Result<Json> serve_export_order_list(DbConn& conn, const Session& session, const ExportOrderListQuery& query);

// {data: {listRecords, mapOrders}}. listRecords: the page's ExportLines of
// the shop and classify (productId, orderId, time, quantity, priceCost,
// netAmount), newest first, each followed by ratioToBaseUnit, unit and
// unitBase of its product when that product is one of the variant's active
// products; mapOrders: {orderId, time, warehouseCode} of their orders, by
// order id. "NOT_EXIST_PRODUCT" when the shop has no active product of the
// classify. Three reads whatever the page holds.
Result<Json> serve_export_history_of_product(DbConn& conn, const Session& session, const ExportHistoryQuery& query);

}  // namespace mirel
