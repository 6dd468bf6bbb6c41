#pragma once
// Cashier shifts (table Shifts): an employee opens one with the cash in the
// drawer, keeps a note on it, and closes it with the counted cash beside the
// expected cash. The money-source writers (modules/money/money_sources)
// append a ShiftLines row per movement to the employee's open shift; only
// the lines of the built-in cash source count towards the expected cash.
//
// The body and query checks run before the database lock; every operation
// runs under the caller's lock (and transaction, for the writes) and writes
// at most one statement, after all its checks, so a refusal writes nothing.
// No event is raised.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "http/readers.hpp"
#include "store/db.hpp"

namespace mirel {

// ---- shared with the shift detail ----

// The Shifts row (all columns) of the shop with that id, or none.
Result<std::optional<Json>> find_shop_shift(DbConn& conn, std::string_view shop_id, std::string_view shift_id);
// The sum of `amount` over the shift's ShiftLines of the cash source (0 when
// there are none).
Result<double> sum_shift_cash(DbConn& conn, std::string_view shift_id);
// The expected cash of a shift row now: its startCash (read_json_f64) plus
// sum_shift_cash of its shiftId.
Result<double> expected_shift_cash(DbConn& conn, const Json& shift);

// ---- POST /shift/create ----

// {startCash} when the body is an object that holds it, else {}; "validate"
// when startCash is present but not a number (or numeric text) of at least 0.
Result<Json> check_shift_create_body(Json& body);
// {"shift": the new open Shifts row}. EXIST_CURRENT_SHIFT when the employee
// (the session's owner) already has an open shift in the shop.
Result<Json> create_shift(DbConn& conn, const Session& session, const Json& body);

// ---- PUT /shift/close ----

// {shiftId, endCash[, note]}: "validate" unless shiftId is a text, endCash a
// number or numeric text of any sign, and note (when present) a text or null.
Result<Json> check_shift_close_body(Json& body);
// {} once the shift is closed with endCash, the expected cash as
// estimateCash, endTime now and the body's note (null when it has none).
// NOT_EXIST_SHIFT when the shop has no such shift, SHIFT_DID_CLOSED when it
// is closed already.
Result<Json> close_shift(DbConn& conn, const Session& session, const Json& body);

// ---- PUT /shift/updateNote ----

// {shiftId[, note]}: "validate" unless shiftId is a text and note (when
// present) a text or null.
Result<Json> check_shift_note_body(Json& body);
// {} once the open shift's note is the body's (null when it has none).
// INVALID_DATA "Ca làm việc không tồn tại" for a shift the shop does not
// have, INVALID_DATA "Ca làm việc đã đóng, không thể sửa ghi chú" for a
// closed one.
Result<Json> update_shift_note(DbConn& conn, const Session& session, const Json& body);

// ---- GET /shift/list ----

struct ShiftListQuery {
  std::string start;            // normalised time text, included
  std::string end;              // normalised time text, excluded
  std::vector<Json> employees;  // empty: every employee
  bool count_total = true;      // page absent or its whole part 1
};
// "validate" for a query without parameters, a page that is no number or
// below 1 (read from its text as it is), a startTime or endTime missing or
// no time. A filter that is not JSON, or whose employee is no non-empty
// list, restricts nothing.
Result<ShiftListQuery> check_shift_list_query(const QueryParams& query);
// {"shifts": every shift of the shop started in [start, end), of the listed
// employees, newest startTime first, with the live expected cash as
// estimateCash of each open one; "total": their number, or null when the
// page is not the first}. No paging.
Result<Json> list_shifts(DbConn& conn, const Session& session, const ShiftListQuery& query);

}  // namespace mirel
