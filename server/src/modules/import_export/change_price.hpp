#pragma once
// Re-pricing a received import order (status 1): new cost prices and
// amounts for the same quantities. The handler rewrites the order and its
// lines and hands the cost change per classify to the listeners in
// kChangePriceImport; it writes no product, stock or book entry itself.
#include <span>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "modules/mod/event_bus.hpp"
#include "store/db.hpp"

namespace mirel {

// The body's form, before the database is touched: keeps its 10 accepted
// keys and checks them; each line must carry priceCost, quantity,
// productAmount and netAmount as numbers or numeric texts ("validate").
Result<Json> check_change_price_body(Json& body);

// Re-prices the order of a checked body and raises kChangePriceImport.
// The caller holds the database lock and an open transaction and commits
// on success. Refusals, before any write: "NOT_EXIST_ORDER", the
// debt-offset guard, "STATUS_INVALID_UPDATE", "NOT_EXIST_CUSTOMER", "not
// auth", the amount codes, "validate" when the lines do not name exactly
// the stored lines' products (each once), "INVALID_DATA" for a changed
// quantity, "NO_DATA_CHANGE", "CAN_NOT_UPDATE_WHEN_EXIST_PAYBOOK_HISTORY",
// "NET_AMOUNT_SMALL_THAN_MONEY_PAY", "NOT_EXIST_PRODUCT". Gives {order}:
// the row as read back (null when it cannot be).
Result<Json> change_import_order_price(DbConn& conn, const Session& session, const Json& body,
                                       std::span<const EventListener> listeners = LISTENERS);

}  // namespace mirel
