#pragma once
// Working desks: the open order of a café table (or of a takeaway, delivery
// or online order) until the counter turns it into a sale. A desk is a
// `WorkingDesks` row named by its `version`, a new UUID at its creation and
// at every change; every writer finds the desk by that version, so a client
// that quotes a replaced version finds nothing (DESK_CONFLICT_DATA). The sale
// that closes a desk checks and deletes the same row (sell_order/sell_create).
//
// Each operation runs under the caller's database lock and transaction and
// raises no event. Histories are stored newest first with `time`, `oldNote`
// and `newNote` only; the added and removed lines of an entry
// (desk_lines.hpp) reach only the answer of the request that made it.
#include <optional>
#include <string>
#include <string_view>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "store/db.hpp"

namespace mirel {

// True when `data.metaInfo.fnbChannel` is exactly "online", "takeaway" or
// "delivery": an order taken away from the tables, whose desk id is its
// negative F&B code.
bool is_non_dine_in_channel(const Json& data);

// The shop's desk row with this version, or none.
Result<std::optional<Json>> find_desk_by_version(DbConn& conn, std::string_view shop_id, std::string_view version);

// Deletes the desk row of this id, as the sale that closes the desk does
// once it has checked the desk's version; an id of no row deletes nothing.
// Gives the store's error unchanged.
Status delete_desk_row(DbConn& conn, std::string_view id);

// The checked body of POST /workingDesk/create: "validate" when `name` is
// not a text of at most 250 characters, or `deskId` is not a JSON number, or
// `data` is not an object (null included). A body that is no object passes
// as one without these keys.
Result<Json> read_desk_create(Json& body);

// POST /workingDesk/create: {version, histories}, histories holding one entry
// with every added line when the data has countable lines. Refusals, in
// order: a takeaway, delivery or online order whose deskId is not below 0
// (INVALID_DATA); for a table, the shop missing (NOT_EXIST_SHOP) or no entry
// of its `desks` loosely equal to deskId (INVALID_DATA), then no deskId
// ("validate"); a desk row with this deskId (DESK_NOT_AVAILABLE); data
// without a `SellLines` list or with lines the history cannot show
// ("validate"). Its only write is the insert.
Result<Json> create_working_desk(DbConn& conn, const Session& session, const Json& body);

// The version of a DELETE /workingDesk/remove body: "validate" unless the
// body is an object whose `version` is a text.
Result<std::string> read_desk_remove(Json& body);

// DELETE /workingDesk/remove: {}. Deletes the desk of this version
// (DESK_CONFLICT_DATA when there is none) and, for a table (not taken away,
// deskId above 0), every QR order request of its desk id.
Result<Json> remove_working_desk(DbConn& conn, const Session& session, const std::string& version);

// The body of PUT /workingDesk/update: the version quoted (empty when
// missing) and the new data (null when missing).
struct DeskUpdate {
  std::string version;
  Json data;
};
// "validate" when `version` is present and not a text, or `data` present and
// not an object. A body that is no object gives an empty version.
Result<DeskUpdate> read_desk_update(Json& body);

// PUT /workingDesk/update: {version, histories}. Refusals, in order: no desk
// of this version (DESK_CONFLICT_DATA); the old or new data without a
// `SellLines` list, or lines the history cannot show ("validate"). A change
// of lines or note adds an entry at the front of the histories and writes
// with a new version; a change elsewhere in the data writes without an
// entry; data equal to the stored data (kitchen transfer removed) writes
// nothing and keeps the version.
Result<Json> update_working_desk(DbConn& conn, const Session& session, const DeskUpdate& update);

}  // namespace mirel
