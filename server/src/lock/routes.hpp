#pragma once
// Local access: status, first-run set-up, unlock, lock and log-out, PIN change.
#include "http/request.hpp"
#include "http/router.hpp"
#include "store/app_state.hpp"

namespace mirel {

// GET /local/status, POST /local/setup, POST /local/unlock, POST /local/lock,
// POST /local/changePin, POST /auth/freshToken, POST /user/logout.
RouteGroup lock_routes();

Response unlock_handler(const AppStatePtr& state, Request& req);
Response change_pin_handler(const AppStatePtr& state, Request& req);
Response lock_handler(const AppStatePtr& state, Request& req);
Response fresh_token_handler(const AppStatePtr& state, Request& req);

}  // namespace mirel
