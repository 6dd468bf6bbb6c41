#pragma once
// One import order as the order screen shows it.
#include <string>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "http/readers.hpp"
#include "store/db.hpp"

namespace mirel {

// The query's orderId, used as given: "validate" when it is missing or empty.
Result<std::string> read_import_order_detail_query(const QueryParams& query);

// {importOrder}: the order of the session's shop (every column) with
// `Contact` (9 columns), `ImportLines` with `Product` (20 columns),
// `OrderPays`, and, when its returnLevel reads as a number other than 0,
// `returnOrders` (orderId, metaInfo, warehouseCode, netAmount, moneyPay,
// time of its status 7 rows whose parentId is the order). Returns to
// suppliers are answered in the same form. "NOT_EXIST_IMPORT_ORDER" when the
// shop has no such order. Reads only, under the caller's lock.
Result<Json> serve_import_order_detail(DbConn& conn, const Session& session, const std::string& order_id);

}  // namespace mirel
