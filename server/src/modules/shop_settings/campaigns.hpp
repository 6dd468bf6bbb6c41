#pragma once
// Marketing campaigns (Shops.marketingCamps): promotion codes with a fixed or
// a percentage discount. Each operation runs under the caller's database lock
// and transaction.
#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "store/db.hpp"

namespace mirel {

// True when an active promotion campaign of the list holds `code` (compared as
// the same JSON value; the campaign's status plays no part).
bool promotion_code_in_use(const Json& campaigns, const Json& code);
// A campaign entry that has been removed: `active` is false.
bool is_removed_campaign(const Json& entry);

// POST /shop/addMarketingCamp: {"marketingCamps": the whole list as written};
// "validate" for a campaign that breaks its rules or holds more than
// kMaxShopListEntries list elements and object members in all.
Result<Json> add_marketing_camp(DbConn& conn, const Session& session, const Json& body);
// PUT /shop/changeStatusMarketingCamp {campId, status}: {}.
Result<Json> change_status_marketing_camp(DbConn& conn, const Session& session, const Json& body);
// DELETE /shop/removeMarketingCamp {campId}: marks the entry removed; {}.
Result<Json> remove_marketing_camp(DbConn& conn, const Session& session, const Json& body);
// GET /shop/getMarketingCamp: {"marketingCamps": the stored list, or null}.
Result<Json> get_marketing_camp(DbConn& conn, const Session& session);

}  // namespace mirel
