#pragma once
// Merging two contacts: POST /contact/merge folds the source (fromId) into
// the target (toId) and retires the source.
#include <vector>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "store/db.hpp"

namespace mirel {

// The body check, before any database work: fromId and toId (UUIDs).
Result<Json> check_merge_contacts_body(Json& body);

// Merges the checked pair: the target gets the summed counters and debts,
// the joined phones, birthdays, note, note images and reward history, the
// earlier reminders and later times; the source becomes inactive. Raises
// Merge_Contacts, then Delete_Customer for the source. Gives {}. Refuses,
// before reading anything, the walk-in customer on either side
// (CANT_MERGE_GUEST) and the same contact twice; then refuses while money of their orders is tied to either, when
// either is missing from the shop, and REQUIRE_SAME_TYPE_OF_CONTACT. Runs under the caller's lock and transaction.
Result<Json> merge_contacts(DbConn& conn, const Session& session, const Json& body);

// The two reward histories as one, newest first, each entry's totalPoint
// the running balance from the oldest entry ("reward" adds its point, any
// other type takes it away; not floored at 0). Equal times keep source
// entries ahead of target ones.
Json merge_redeem_histories(const Json& source, const Json& target);

}  // namespace mirel
