#pragma once
// Deleting a cancelled import order for good, with its lines. Its payments
// and book entries stay; no event is raised.
#include <string>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "store/db.hpp"

namespace mirel {

// The body's orderId (only key kept): a non-empty text, else "validate".
Result<std::string> check_delete_import_order_body(Json& body);

// Deletes the order's ImportLines rows and its ImportOrders row. Refuses
// "NOT_EXIST_ORDER", the debt-offset guard's "INVALID_DATA" (checked first
// when extraInfo.moneyFromDebt > 0), and "INVALID_DATA" unless the order is
// cancelled (status 3). The caller holds the lock and an open transaction
// and commits on success. Gives {}.
Result<Json> delete_import_order(DbConn& conn, const Session& session, const std::string& order_id);

}  // namespace mirel
