#pragma once
// Changing an ordered import order (status 2) as a whole: supplier, lines,
// amounts, time, texts and extraInfo, with the refund rule when the new
// total falls below what the supplier has been paid.
#include <span>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "modules/mod/event_bus.hpp"
#include "store/db.hpp"

namespace mirel {

// The body's form, before the database is touched: keeps its 15 accepted
// keys (moneyPay, status, typeOfMoneyId, labelIds... are dropped) and checks
// them, refundData included ("validate"). Gives the kept body with `time`
// canonical.
Result<Json> check_import_order_update_body(Json& body);

// Rewrites the order of a checked body under its orderId and code and raises
// kUpdateImportOrder. The caller holds the database lock and an open
// transaction and commits on success. Refusals, before any write:
// "NOT_EXIST_ORDER", the debt-offset guard's "INVALID_DATA",
// "STATUS_INVALID_UPDATE", "NOT_EXIST_CUSTOMER", "not auth", the amount
// codes, "NOT_EXIST_PRODUCT" (also for a stored line's product gone since),
// and "INVALID_DATA" with the refund messages. The extraInfo keys that the
// server writes (moneyFromDebt, multiRecallInfo, returnImportId, recalls,
// moneyFromRecall) are carried over from the stored order; the client's own
// values of them and its giveBackInfo are ignored. Gives {order}.
Result<Json> edit_import_order(DbConn& conn, const Session& session, const Json& body,
                               std::span<const EventListener> listeners = LISTENERS);

}  // namespace mirel
