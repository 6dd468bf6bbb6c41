#pragma once
// Ending a stock check: cancelling one in progress and deleting one that is
// not. Both act only on the caller's own checks (employeeId = the session's
// ownerId), under the caller's database lock; neither raises an event nor
// moves stock (the vouchers of a completed check stay).
#include <string>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "store/db.hpp"

namespace mirel {

// Sets status 3 on a check in status 2 (one UPDATE; its status times stay).
// NOT_EXIST_ORDER, STATUS_INVALID_UPDATE. Gives {}.
Result<Json> cancel_check_inventory(DbConn& conn, const Session& session, const std::string& check_id);

// Removes a completed or cancelled check with its lines. NOT_EXIST_ORDER;
// INVALID_DATA with its message for a check in progress. Gives {}.
Result<Json> delete_check_inventory(DbConn& conn, const Session& session, const std::string& check_id);

}  // namespace mirel
