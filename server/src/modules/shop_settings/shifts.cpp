/*
 * Opens, closes, annotates and lists the cashier shifts of a shop. Bodies and queries are checked
 * by separate functions whose results the database operations then rely on. Closing and note
 * changes go through one guard that finds the shift in the session's shop and refuses a closed
 * one. Expected cash is the starting cash plus the shift's cash lines: it is computed afresh while
 * a shift is open and saved in the row when it closes.
 */
#include "modules/shop_settings/shifts.hpp"

#include <cmath>
#include <utility>

#include "base/json_text.hpp"
#include "http/field_rules.hpp"
#include "modules/money/book_kinds.hpp"
#include "store/records.hpp"
#include "text/json_fields.hpp"
#include "text/time.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

constexpr FieldRule kShiftCreateRules[] = {{"startCash", FieldKind::NonNegativeNumber, false, false}};
constexpr FieldRule kShiftCloseRules[] = {{"shiftId", FieldKind::Text, true, false},
                                          {"endCash", FieldKind::Number, true, false},
                                          {"note", FieldKind::Text, false, true}};
constexpr FieldRule kShiftNoteRules[] = {{"shiftId", FieldKind::Text, true, false},
                                         {"note", FieldKind::Text, false, true}};

// The stored condition of a shift's own row.
StoreFilter shift_id_is(const Json& body) { return StoreFilter::Eq("shiftId", body.at("shiftId")); }

// The time text of a required query parameter, or none.
std::optional<std::string> shift_list_time(const QueryParams& query, const std::string& name) {
  // A missing parameter and a text that is no time both come back as none, and the caller refuses
  // both alike.
  const std::string* text = query.get(name);
  return text ? normalize_time_value(Json(*text)) : std::nullopt;
}

// The employees of the list's filter: the items of its `employee` list when
// the filter is a JSON object holding a non-empty one, else none.
std::vector<Json> shift_list_employees(const std::string* filter) {
  // A filter that cannot be used is not an error: missing, unreadable, or with an employee list
  // that is empty or no list, it means no limit by employee.
  if (!filter) return {};
  auto parsed = parse_json_text(*filter);
  if (!parsed) return {};
  const Json* employees = member_of(*parsed, "employee");
  if (!employees || !employees->is_array() || employees->empty()) return {};
  return read_array_items(employees);
}

// The shop's shift named by the body's shiftId while it is open: `missing`
// when the shop has no such shift, `closed` when it is closed.
Result<Json> open_shift_of_body(DbConn& conn, const Session& session, const Json& body, ApiError missing,
                                ApiError closed) {
  auto shift = find_shop_shift(conn, session.shopId, text_member(body, "shiftId"));
  if (!shift) return fail(shift.error());
  if (!*shift) return fail(std::move(missing));
  // Tested after the existence check, so a shift of another shop is reported as missing and its
  // state is not revealed.
  if (truthy_field(**shift, "isClosed")) return fail(std::move(closed));
  return std::move(**shift);
}

}  // namespace

// An error means the query failed; an empty optional means the shop has no such shift. Callers
// must tell the two apart, as the outer value is also set when nothing was found.
Result<std::optional<Json>> find_shop_shift(DbConn& conn, std::string_view shop_id, std::string_view shift_id) {
  return select_first_row(
      conn, "Shifts",
      {StoreFilter::Eq("shopId", std::string(shop_id)), StoreFilter::Eq("shiftId", std::string(shift_id))});
}

// Counts only lines booked on the cash source, so money that moved through other sources does not
// change the cash expected in the drawer.
Result<double> sum_shift_cash(DbConn& conn, std::string_view shift_id) {
  return sum_column(
      conn, "ShiftLines", "amount",
      {StoreFilter::Eq("shiftId", std::string(shift_id)), StoreFilter::Eq("typeOfMoneyId", std::string(kCashSource))});
}

// With startCash 500 and cash lines of 200 and -50, the result is 650.
Result<double> expected_shift_cash(DbConn& conn, const Json& shift) {
  const Json& id = field_or_null(shift, "shiftId");
  auto cash = sum_shift_cash(conn, id.is_string() ? id.get_ref<const std::string&>() : std::string());
  if (!cash) return fail(cash.error());
  return *cash + number_field(shift, "startCash");
}

Result<Json> check_shift_create_body(Json& body) { return pick_checked_fields_for_storing(body, kShiftCreateRules); }

Result<Json> create_shift(DbConn& conn, const Session& session, const Json& body) {
  // One employee may have one open shift per shop. The test and the insert below are separate
  // statements, so they hold that rule only while no other writer can come between them.
  auto open = select_first_row(conn, "Shifts",
                               {StoreFilter::Eq("shopId", session.shopId),
                                StoreFilter::Eq("employeeId", session.ownerId), StoreFilter::Eq("isClosed", false)});
  if (!open) return fail(open.error());
  if (*open) return fail_code("EXIST_CURRENT_SHIFT");
  Json record = Json::object();
  record["shopId"] = session.shopId;
  record["employeeId"] = session.ownerId;
  record["startCash"] = clone_field_value(body, "startCash");
  record["startTime"] = format_now_iso();
  record["isClosed"] = false;
  auto shift = insert_row(conn, "Shifts", record);
  if (!shift) return fail(shift.error());
  return Json{{"shift", std::move(*shift)}};
}

Result<Json> check_shift_close_body(Json& body) { return pick_checked_fields_for_storing(body, kShiftCloseRules); }

Result<Json> close_shift(DbConn& conn, const Session& session, const Json& body) {
  auto shift =
      open_shift_of_body(conn, session, body, ApiError::code("NOT_EXIST_SHIFT"), ApiError::code("SHIFT_DID_CLOSED"));
  if (!shift) return fail(shift.error());
  // Computed before the row is marked closed and then stored as estimateCash, which the shift list
  // shows unchanged from then on.
  auto expected = expected_shift_cash(conn, *shift);
  if (!expected) return fail(expected.error());
  Json changes = Json::object();
  changes["isClosed"] = true;
  // Closing writes the note in any case: without one in the body, null replaces a note saved
  // earlier.
  changes["note"] = clone_field_value(body, "note");
  changes["estimateCash"] = finite_or_null(*expected);
  // Read with at(), which needs the key to be present, so body must be the result of
  // check_shift_close_body.
  changes["endCash"] = body.at("endCash");
  changes["endTime"] = format_now_iso();
  // The update is filtered by shift id alone; that the shift belongs to this shop was settled by
  // open_shift_of_body above, which must stay ahead of it.
  if (auto updated = update_rows(conn, "Shifts", changes, {shift_id_is(body)}); !updated) return fail(updated.error());
  return Json::object();
}

Result<Json> check_shift_note_body(Json& body) { return pick_checked_fields(body, kShiftNoteRules); }

Result<Json> update_shift_note(DbConn& conn, const Session& session, const Json& body) {
  auto shift = open_shift_of_body(conn, session, body, make_invalid_data_error("Ca làm việc không tồn tại"),
                                  make_invalid_data_error("Ca làm việc đã đóng, không thể sửa ghi chú"));
  if (!shift) return fail(shift.error());
  Json changes = Json::object();
  // A body without a note clears the stored one.
  changes["note"] = clone_field_value(body, "note");
  if (auto updated = update_rows(conn, "Shifts", changes, {shift_id_is(body)}); !updated) return fail(updated.error());
  return Json::object();
}

Result<ShiftListQuery> check_shift_list_query(const QueryParams& query) {
  if (query.all.empty()) return fail_validate();
  ShiftListQuery out;
  if (const std::string* page = query.get("page")) {
    std::optional<double> number = parse_decimal_number(*page);
    // Written as a negated comparison so that a NaN, for which every comparison is false, is
    // refused along with numbers below 1.
    if (!number || !(*number >= 1)) return fail_validate();
    // The fraction is dropped, so "1.9" counts as page 1 and asks for the total, while "2" does
    // not. The page has no other effect: it does not narrow the rows that are listed.
    out.count_total = std::trunc(*number) == 1;
  }
  auto start = shift_list_time(query, "startTime");
  if (!start) return fail_validate();
  auto end = shift_list_time(query, "endTime");
  if (!end) return fail_validate();
  out.start = std::move(*start);
  out.end = std::move(*end);
  out.employees = shift_list_employees(query.get("filter"));
  return out;
}

Result<Json> list_shifts(DbConn& conn, const Session& session, const ShiftListQuery& query) {
  std::vector<StoreFilter> filters = {StoreFilter::Eq("shopId", session.shopId)};
  // An empty list adds no condition, so the shifts of all employees are listed.
  if (!query.employees.empty()) filters.push_back(StoreFilter::In("employeeId", query.employees));
  filters.push_back(StoreFilter::Ge("startTime", query.start));
  // The start is included and the end is not, so two ranges that meet at one moment do not both
  // list a shift that began then.
  filters.push_back(StoreFilter::Lt("startTime", query.end));
  Json total = nullptr;
  // The count must run before the row query, which moves the filters away. When no count is asked
  // for, total is answered as null.
  if (query.count_total) {
    auto count = count_rows_where(conn, "Shifts", filters);
    if (!count) return fail(count.error());
    total = *count;
  }
  auto rows = select_rows(conn, "Shifts", StoreQuery{.filters = std::move(filters), .order = {{"startTime", true}}});
  if (!rows) return fail(rows.error());
  for (Json& row : *rows) {
    // A closed shift keeps the estimate saved at closing. An open one gets the current figure at
    // the cost of one sum query each, and a single failed sum fails the whole list.
    if (truthy_field(row, "isClosed")) continue;
    auto expected = expected_shift_cash(conn, row);
    if (!expected) return fail(expected.error());
    row["estimateCash"] = make_json_number(*expected);
  }
  Json answer = Json::object();
  answer["shifts"] = std::move(*rows);
  answer["total"] = std::move(total);
  return answer;
}

}  // namespace mirel
