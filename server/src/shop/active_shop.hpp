#pragma once
// The active shop: what the UI loads right after unlocking.
#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "store/db.hpp"

namespace mirel {

// The reply payload for the session's shop and owner: "shop" (the columns the
// UI reads, its lists never null), "listShops", "employeeId",
// "activeShiftId", "roles", "listEmployees"; not auth when the shop row is
// missing. Reads only the columns of the answer. The caller holds the
// database lock.
Result<Json> build_active_shop_payload(DbConn& conn, const Session& session);

}  // namespace mirel
