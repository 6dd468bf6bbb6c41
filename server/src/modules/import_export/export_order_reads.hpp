#pragma once
// One export order after it was made: its note change (the only edit an
// export order takes) and its detail with its lines.
#include <string>
#include <string_view>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "store/db.hpp"

namespace mirel {

// The note change of a body checked by check_note_edit (orderId, note,
// noteImages): note and noteImages as given, textSearch rebuilt from the
// order's warehouseCode and the new note, updatedAt stamped. Gives {}.
// "NOT_EXIST_ORDER" when the shop has no such export order. One update,
// under the caller's lock; no event, no stock or money.
Result<Json> change_export_order_note(DbConn& conn, const Session& session, const Json& body);

// {exportOrder}: the shop's export order (every column) with `ExportLines`
// (every column, in the store's order), each line with `Product`: the
// product's 16 detail columns in any shop and any active state, or null
// when the row is gone. "NOT_EXIST_ORDER" when the shop has no such order.
// Reads only, under the caller's lock.
Result<Json> serve_export_order_detail(DbConn& conn, const Session& session, const std::string& order_id);

}  // namespace mirel
