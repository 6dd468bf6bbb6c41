#pragma once
// The balances screen of the money sources (Shops.mapSourceMoney, read only).
#include "http/request.hpp"
#include "base/session.hpp"
#include "base/api_error.hpp"
#include "base/json.hpp"
#include "store/app_state.hpp"

namespace mirel {

// GET /shop/mapSourceMoney: {"mapSourceMoney": the stored object, or null}.
Result<Json> get_map_source_money(AppState& state, const Session& session);
Response get_map_source_money_handler(const AppStatePtr& state, Request& req);

}  // namespace mirel
