#pragma once
// The contact screens' local search copy. /init hands out every active
// contact of the shop, /delta every contact of the shop changed after a
// moment, with deleted contacts and contacts that are neither customer nor
// supplier as removal entries; both 1000 at a time in (updatedAt, contactId)
// order, a text cursor carrying the client from one batch to the next. Each
// batch is one keyset read after the cursor, so its cost does not grow with
// the position.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "http/readers.hpp"
#include "store/db.hpp"
#include "store/record_query.hpp"

namespace mirel {

// Contacts of one batch; a full batch carries the cursor of its last one.
inline constexpr std::int64_t kContactSyncBatchSize = 1000;
// The format number of the sync answer.
inline constexpr int kContactSyncSchemaVersion = 1;

// The checked query of a sync request: `cursor` a text of 1 to 100
// characters (optional), `since` (/delta only, required) a number of at
// least 0. Refuses "validate" for the first broken rule. Runs before the
// database lock.
struct ContactSyncQuery {
  std::optional<double> since = {};  // epoch milliseconds
  std::optional<std::string> cursor = {};
};
Result<ContactSyncQuery> read_contact_sync_init_query(const QueryParams& query);
Result<ContactSyncQuery> read_contact_sync_delta_query(const QueryParams& query);

// A position in the batch order: the canonical time text and the id.
struct SearchSyncCursor {
  std::string time;
  std::string contact_id;
};
// "<ms>_<contactId>" split at the first "_": none without one, with it first
// or last, or when the part before it is no finite decimal number. The
// milliseconds are cut toward zero (saturating); an instant beyond the
// calendar reads as the current time.
std::optional<SearchSyncCursor> parse_search_sync_cursor(const std::optional<std::string>& text);

// One batch: {contacts, nextCursor, serverTime, schemaVersion, rolesHash}.
// - Without `since` the active contacts; with it every contact of the shop
//   changed after that moment (a since beyond the calendar: after now), or
//   after the cursor when one parses; each entry of /delta carries `active`,
//   and a deleted contact, or one neither customer nor supplier, comes as
//   {contactId, updatedAt, active: false}.
// - A cursor that does not parse is ignored.
// - `nextCursor` names the last row of a batch of 1000 (also when that row
//   went out as a removal entry), else null.
// - `serverTime` is the clock read before the query, under the lock.
// - `rolesHash` fingerprints the built-in administrator permissions
//   (roles_hash_of), "none" when the seed has no list of them.
// Runs under the caller's database lock; only the database error fails it.
Result<Json> sync_contact_search_copy(DbConn& conn, const Session& session, const ContactSyncQuery& query);

}  // namespace mirel
