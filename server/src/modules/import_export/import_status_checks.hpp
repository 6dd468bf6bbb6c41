#pragma once
// Checks on a loaded import order that the status, cancel and recall routes
// share. Each reads on the caller's locked connection and writes nothing;
// store errors pass on.
#include <string>
#include <string_view>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "store/db.hpp"

namespace mirel {

// The order's detail with the line products and supplier columns of the
// status routes; "NOT_EXIST_ORDER" when the shop has no such order.
Result<Json> load_order_for_status_change(DbConn& conn, const Session& session, std::string_view order_id);

// The debt-offset guard ("INVALID_DATA") when the order has moneyFromDebt
// above 0.
Status check_import_debt_not_offset(DbConn& conn, const Session& session, const Json& order);
// "TIME_CHANGE_STATUS_INVALID" when `time` is not later than the order's
// changeStatusTime.
Status check_change_time(const Json& order, std::string_view time);

// "CAN_NOT_CANCEL_WHEN_EXIST_RETURN_ITEM" when goods of the order went back
// to the supplier (returnLevel not 0, NaN included, or a returnImportId).
Status check_no_return_items(const Json& order);

// "CAN_NOT_CANCEL_WHEN_EXIST_PAYBOOK_HISTORY" when the order's live debt
// entry has payments and the supplier is still active. Gives the debt entry
// (null when none) to the caller.
Result<Json> check_no_debt_payments(DbConn& conn, const Session& session, const Json& order);

// productId -> Products row of the shop's active products of the lines.
Result<Json> load_order_products(DbConn& conn, const Session& session, const Json& order);

// "NOT_EXIST_PRODUCT" when a line's product is not in the map.
Status check_all_line_products(const Json& order, const Json& products);

}  // namespace mirel
