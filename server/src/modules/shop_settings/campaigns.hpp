#pragma once
// Marketing campaigns (Shops.marketingCamps): promotion codes with a fixed or
// a percentage discount.
#include "http/request.hpp"
#include "base/session.hpp"
#include "base/api_error.hpp"
#include "base/json.hpp"
#include "store/app_state.hpp"

namespace mirel {

// A text of at most 50 characters (the empty text included).
bool is_short_text(const Json* value);
// true, false, and the texts "true" and "false".
bool is_bool_like(const Json& value);
// True when an active promotion campaign of the list holds `code` (compared as
// the same JSON value; the campaign's status plays no part).
bool promotion_code_in_use(const Json& campaigns, const Json& code);
// A campaign entry that has been removed: `active` is false.
bool is_removed_campaign(const Json& entry);

Result<Json> add_marketing_camp(AppState& state, const Session& session, const Json& body);
Result<Json> change_status_marketing_camp(AppState& state, const Session& session, const Json& body);
Result<Json> remove_marketing_camp(AppState& state, const Session& session, const Json& body);
Result<Json> get_marketing_camp(AppState& state, const Session& session);

Response add_marketing_camp_handler(const AppStatePtr& state, Request& req);
Response change_status_marketing_camp_handler(const AppStatePtr& state, Request& req);
Response remove_marketing_camp_handler(const AppStatePtr& state, Request& req);
Response get_marketing_camp_handler(const AppStatePtr& state, Request& req);

}  // namespace mirel
