#pragma once
// The active shop: what the UI loads right after unlocking.
#include "http/request.hpp"
#include "http/router.hpp"
#include "base/api_error.hpp"
#include "base/json.hpp"
#include "store/app_state.hpp"
#include "store/db.hpp"

namespace mirel {

// GET /shop/active.
RouteGroup shop_routes();

// The reply payload for the session's shop and owner: "shop", "listShops",
// "employeeId", "activeShiftId", "roles", "listEmployees"; not auth when the
// shop row is missing. The caller holds the database lock.
Result<Json> build_active_shop_payload(DbConn& conn, const std::string& shop_id, const std::string& owner_id);

Response active_shop_handler(const AppStatePtr& state, Request& req);

}  // namespace mirel
