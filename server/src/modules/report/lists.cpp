/*
 * Answers the reminder routes in two steps per route: a reader turns the query parameters into an
 * input struct or the first error, then a list or count function runs its SQL for the session's
 * shop and wraps the rows or counters as JSON. The product and contact lists build their filters
 * as store queries and share one page shape, while birthdays need handwritten SQL because a range
 * can cross the year end. The counts scan one time column and sort each row into a counter in
 * memory. List and count state the same windows separately, so a changed bound has to change in
 * both.
 */
#include "modules/report/lists.hpp"

#include <limits>
#include <string_view>
#include <utility>
#include <vector>

#include "http/query_readers.hpp"
#include "modules/report/query_kit.hpp"
#include "store/records.hpp"
#include "text/client_time.hpp"
#include "text/time.hpp"
#include "text/values.hpp"

namespace mirel {
namespace {

// Days here are fixed spans of 24 hours added to the client's day start, not calendar days of a
// time zone.
constexpr std::int64_t kDaySeconds = 86'400;
constexpr std::int64_t kWeekSeconds = 7 * kDaySeconds;

// A remindStatus: required here, so a missing one is "validate" as well.
Result<std::int64_t> read_remind_status(const QueryParams& query) {
  // The result has two layers: the outer one fails when the parameter cannot be read, the inner
  // one is empty when it is absent. The two cases keep their own errors.
  auto status = read_int_param(query, "remindStatus");
  if (!status) return std::unexpected(std::move(status.error()));
  if (!*status) return fail_validate();
  return **status;
}

// Reads one of several required integers so that a caller can chain the calls and check once at
// the end. The first failure sets `failed`, and later calls return at once, so `error` keeps the
// first problem in reading order. The 0 returned on failure is a filler and must not be used
// before `failed` is checked.
std::int64_t read_required_int(const QueryParams& query, const char* name, ApiError& error, bool& failed) {
  if (failed) return 0;
  auto value = read_int_param(query, name);
  if (value && *value) return **value;
  failed = true;
  // A parameter that was read but is absent becomes "validate"; one that could not be read passes
  // on the reader's own error.
  error = value ? ApiError::code("validate") : value.error();
  return 0;
}

// Runs a count's statement, whose one column is a stored time, and hands
// `each` every row's time in milliseconds: none for a cell that is no text
// (NULL), 0 for a text that does not read. The cells are read in place,
// without a JSON row per contact or product.
template <class Each>
Status each_stored_time(DbConn& conn, std::string_view sql, const std::vector<SqlValue>& params, Each&& each) {
  // Values bind in the order of the `?` marks in `sql`, and the time must be the first column
  // selected. An error in a later step ends the scan after `each` has already seen the earlier
  // rows, so callers drop their counters when this fails.
  auto st = conn.prepare(sql);
  if (!st) return std::unexpected(std::move(st.error()));
  st->bind_all(params);
  for (;;) {
    auto more = st->step();
    if (!more) return std::unexpected(std::move(more.error()));
    if (!*more) return {};
    if (st->column_type(0) != SQLITE_TEXT)
      each(std::optional<std::int64_t>{});
    else
      each(std::optional(parse_rfc3339_millis(st->text_view(0)).value_or(0)));
  }
}

// Adds one to the counter under `key`.
void count_in(Json& data, const char* key) {
  // The key must already hold a number: a missing one would be created as null, and reading null
  // as an integer throws. The callers therefore start every counter at 0, which also makes an
  // empty window answer 0 instead of leaving its key out.
  Json& counter = data[key];
  counter = counter.get<std::int64_t>() + 1;
}

// The page shape shared by the product and contact lists: earliest time first, and among equal
// times the newest created. Page indexes start at 0, so with 20 rows a page index 2 skips 40 rows.
StoreQuery page_query(std::vector<StoreFilter> filters, FieldName time_column, std::vector<FieldName> columns,
                      std::int64_t page_index) {
  return StoreQuery{.limit = kReminderPageSize,
                    .offset = saturating_page_offset(page_index, kReminderPageSize),
                    .filters = std::move(filters),
                    .order = {{time_column, false}, {"createdAt", true}},
                    .columns = std::move(columns)};
}

// The start of each product or contact list's filters. Callers append their window to it; the shop
// condition keeps other shops' rows out.
std::vector<StoreFilter> active_of_shop(const Session& session) {
  return {StoreFilter::Eq("shopId", session.shopId), StoreFilter::Eq("active", true)};
}

// A debt in either direction is enough. The debt count spells out the same condition in its SQL,
// so the two must stay alike for the list and its count to agree.
StoreFilter indebted() {
  return StoreFilter::Or({StoreFilter::Gt("debtFromSeller", 0), StoreFilter::Gt("debtFromBuyer", 0)});
}

// The window of a contact's reminder time t around the start of today:
// "4" before it, "1" within the day, "2" after.
const char* contact_window_of(std::int64_t t, std::int64_t start_of_today) {
  // The day is half open. With a start of S, S - 1 gives "4", S and S + 86,399,999 give "1", and S
  // + 86,400,000 gives "2".
  if (t < start_of_today) return "4";
  return t < start_of_today + kDayMillis ? "1" : "2";
}

}  // namespace

// ---- product expiry ----

Result<ExpiryListInput> read_expiry_list_query(const QueryParams& query) {
  // The order of the reads decides which error a query with several bad parameters gets, so moving
  // a block changes the answer.
  ExpiryListInput input;
  auto page = read_nonnegative_page_index(query);
  if (!page) return std::unexpected(std::move(page.error()));
  input.page_index = *page;
  auto end_of_today = read_time_text_param(query, "endOfToday");
  if (!end_of_today) return std::unexpected(std::move(end_of_today.error()));
  input.end_of_today = std::move(*end_of_today);
  auto end_time = read_optional_time_text_param(query, "endTime");
  if (!end_time) return std::unexpected(std::move(end_time.error()));
  input.end_time = std::move(*end_time);
  auto status = read_remind_status(query);
  if (!status) return std::unexpected(std::move(status.error()));
  input.remind_status = *status;
  return input;
}

Result<Json> list_expiry_reminders(DbConn& conn, const Session& session, const ExpiryListInput& input) {
  std::vector<StoreFilter> filters = active_of_shop(session);
  filters.push_back(StoreFilter::IsNotNull("expiryDate"));
  // The three windows do not overlap: an expiry equal to `end_of_today` belongs to the default one
  // alone, because both other comparisons are strict. The end time is inclusive and limits only
  // window 2; the other windows ignore it.
  if (input.remind_status == 2) {
    filters.push_back(StoreFilter::Gt("expiryDate", input.end_of_today));
    if (input.end_time) filters.push_back(StoreFilter::Le("expiryDate", *input.end_time));
  } else if (input.remind_status == 4) {
    filters.push_back(StoreFilter::Lt("expiryDate", input.end_of_today));
  } else {
    filters.push_back(StoreFilter::Eq("expiryDate", input.end_of_today));
  }
  auto rows = select_rows(conn, "Products",
                          page_query(std::move(filters), "expiryDate",
                                     {"productId", "productName", "properties", "unit", "ratioToBaseUnit", "unitBase",
                                      "expiryDate", "internalNote"},
                                     input.page_index));
  if (!rows) return std::unexpected(std::move(rows.error()));
  return Json{{"products", Json(std::move(*rows))}};
}

Result<ExpiryCountInput> read_expiry_count_query(const QueryParams& query) {
  auto end_of_today = read_time_text_param(query, "endOfToday");
  if (!end_of_today) return std::unexpected(std::move(end_of_today.error()));
  auto end_time = read_optional_time_text_param(query, "endTime");
  if (!end_time) return std::unexpected(std::move(end_time.error()));
  return ExpiryCountInput{std::move(*end_of_today), std::move(*end_time)};
}

Result<Json> count_expiry_reminders(DbConn& conn, const Session& session, const ExpiryCountInput& input) {
  // Both bounds become milliseconds once, before the scan. A bound that does not read counts as 0,
  // as stored times do.
  const std::int64_t end_of_today = parse_rfc3339_millis(input.end_of_today).value_or(0);
  // Without an end time every later date counts.
  const std::int64_t end_time = input.end_time ? parse_rfc3339_millis(*input.end_time).value_or(0)
                                               : std::numeric_limits<std::int64_t>::max();
  Json data = {{"1", 0}, {"2", 0}, {"4", 0}};
  auto counted = each_stored_time(
      conn, R"(SELECT "expiryDate" FROM "Products" WHERE "shopId" = ? AND "active" = 1 AND "expiryDate" IS NOT NULL)",
      {session.shopId}, [&](std::optional<std::int64_t> stored) {
        // The query already drops NULL expiries, so an empty value here is a cell of another type
        // than text; it counts as time 0.
        const std::int64_t t = stored.value_or(0);
        // The order of the tests matters, since the last one checks only the upper bound. With an
        // end of today of 1000 and an end time of 5000, 999 counts in "4", 1000 in "1", 5000 in
        // "2", and 5001 in none.
        if (t < end_of_today)
          count_in(data, "4");
        else if (t == end_of_today)
          count_in(data, "1");
        else if (t <= end_time)
          count_in(data, "2");
      });
  if (!counted) return std::unexpected(std::move(counted.error()));
  return Json{{"data", std::move(data)}};
}

// ---- birthdays ----

Result<BirthdayListInput> read_birthday_list_query(const QueryParams& query) {
  BirthdayListInput input;
  auto page = read_nonnegative_page_index(query);
  if (!page) return std::unexpected(std::move(page.error()));
  input.page_index = *page;
  // This first value is only a filler; it is returned solely when `failed` is set, and by then the
  // failing read has replaced it.
  ApiError error = ApiError::code("validate");
  bool failed = false;
  input.start_month = read_required_int(query, "startMonth", error, failed);
  input.start_day = read_required_int(query, "startDay", error, failed);
  input.end_month = read_required_int(query, "endMonth", error, failed);
  input.end_day = read_required_int(query, "endDay", error, failed);
  if (failed) return std::unexpected(std::move(error));
  return input;
}

// Picks one of three conditions by how the start and end month compare, then uses that same
// condition for the page and for the total, so both cover the same rows.
Result<Json> list_birthday_reminders(DbConn& conn, const Session& session, const BirthdayListInput& input) {
  // ?1 startMonth, ?2 startDay, ?3 endMonth, ?4 endDay, ?5 the shop; the
  // one-month shape leaves ?3 out.
  std::string_view condition, extra_column, order;
  if (input.start_month == input.end_month) {
    // Within one month both days are inclusive, and a start day after the end day matches nothing
    // rather than running round the year. A null day never satisfies BETWEEN, so this order needs
    // no rule for nulls.
    condition = R"(("month" = ?1 AND "day" BETWEEN ?2 AND ?4))";
    order = R"("month" ASC, "day" ASC)";
  } else if (input.start_month < input.end_month) {
    // Months strictly between the two match whole, whatever their day. From 10 March to 5 May this
    // takes March from the 10th, all of April, and May up to the 5th. A row with a null day can
    // match only in such a middle month, and is sorted after that month's known days.
    condition = R"((("month" > ?1 AND "month" < ?3) OR ("month" = ?1 AND "day" >= ?2) OR ("month" = ?3 AND "day" <= ?4)))";
    order = R"("month" ASC, "day" ASC NULLS LAST)";
  } else {
    // The range crosses the year end, so the months after the start and those before the end are
    // joined with OR. From 20 November to 10 February it takes November from the 20th, all of
    // December and January, and February up to the 10th.
    condition = R"((("month" = ?1 AND "day" >= ?2) OR ("month" > ?1) OR ("month" = ?3 AND "day" <= ?4) OR ("month" < ?3)))";
    // Sorting by plain month would put January before December. Months up to the end month get 12
    // added, so November, December, January, February sort as 11, 12, 13, 14. The selected column
    // also appears in the result rows as "month_order".
    extra_column = R"(, CASE WHEN "month" <= ?3 THEN "month" + 12 ELSE "month" END AS "month_order")";
    order = R"("month_order" ASC, "day" ASC NULLS LAST)";
  }
  // The list order must match the numbers ?1 to ?5. All five values can be bound even when the
  // condition leaves out ?3, because SQLite sizes the parameter list by the highest number used,
  // and the shop is ?5 in both statements.
  const std::vector<SqlValue> params = {input.start_month, input.start_day, input.end_month, input.end_day,
                                        session.shopId};
  // Only fixed SQL pieces and the numbers for LIMIT and OFFSET are joined into the text; the
  // months, days and shop go in as bound parameters.
  std::string page_sql = R"(SELECT "id", "contactId", "month", "day")";
  page_sql += extra_column;
  page_sql += R"( FROM "DayTrackers" WHERE "shopId" = ?5 AND )";
  page_sql += condition;
  page_sql += " ORDER BY ";
  page_sql += order;
  page_sql += " LIMIT " + std::to_string(kReminderPageSize) + " OFFSET " +
              std::to_string(saturating_page_offset(input.page_index, kReminderPageSize));
  auto rows = query_json_rows(conn, page_sql, params);
  if (!rows) return std::unexpected(std::move(rows.error()));

  // The page's contacts are fetched with one query instead of one per row. Null ids are left out,
  // and with no ids at all the lookup is skipped.
  std::vector<Json> contact_ids = collect_non_null_values(collect_field_values(*rows, "contactId"));
  if (!contact_ids.empty()) {
    auto contacts = select_rows(conn, "Contacts",
                                StoreQuery{.filters = {StoreFilter::In("contactId", std::move(contact_ids))},
                                           .columns = {{"phone", "fullName", "contactId", "textNote"}}});
    if (!contacts) return std::unexpected(std::move(contacts.error()));
    const Json by_id = index_rows_by_key(std::move(*contacts), "contactId");
    for (Json& row : *rows) {
      const Json& id = row["contactId"];
      // `get_ref` throws on a value that is not a string, so a row with a null id has to be passed
      // over first. Such a row, like one whose contact is not found, stays in the results without
      // a "Contact" field.
      if (!id.is_string()) continue;
      auto found = by_id.find(id.get_ref<const std::string&>());
      if (found != by_id.end()) row["Contact"] = *found;
    }
  }

  Json count = nullptr;
  // The total does not depend on the page, so it is counted for the first page alone and later
  // pages carry null.
  if (input.page_index == 0) {
    auto total = query_json_first_row(
        conn, std::string(R"(SELECT COUNT(*) AS "n" FROM "DayTrackers" WHERE "shopId" = ?5 AND )") + std::string(condition),
        params);
    if (!total) return std::unexpected(std::move(total.error()));
    count = total->value("n", Json(0));
  }
  return Json{{"results", Json(std::move(*rows))}, {"count", std::move(count)}};
}

// ---- return visits and debts ----

Result<std::string> read_start_of_today(const QueryParams& query) { return read_time_text_param(query, "startOfToday"); }

// Serves the debt list directly and the return list as its first part, so a change to its reads or
// their order affects both routes.
Result<ContactWindowQuery> read_contact_window_query(const QueryParams& query) {
  ContactWindowQuery window;
  auto page = read_nonnegative_page_index(query);
  if (!page) return std::unexpected(std::move(page.error()));
  window.page_index = *page;
  auto start = read_start_of_today(query);
  if (!start) return std::unexpected(std::move(start.error()));
  window.start_of_today = std::move(*start);
  auto status = read_remind_status(query);
  if (!status) return std::unexpected(std::move(status.error()));
  window.remind_status = *status;
  return window;
}

// The custom times are read whatever the remindStatus, so a bad one fails the request even when
// the window does not use it.
Result<ReturnListInput> read_return_list_query(const QueryParams& query) {
  auto window = read_contact_window_query(query);
  if (!window) return std::unexpected(std::move(window.error()));
  auto start_custom = read_optional_time_text_param(query, "startCustomTime");
  if (!start_custom) return std::unexpected(std::move(start_custom.error()));
  auto end_custom = read_optional_time_text_param(query, "endCustomTime");
  if (!end_custom) return std::unexpected(std::move(end_custom.error()));
  ReturnListInput input{.window = std::move(*window)};
  // The defaults come from `input.window`, since `window` was moved from just above. With neither
  // time given, the period shrinks to the single instant startOfToday, because both of its ends
  // are inclusive.
  input.start_custom = start_custom->value_or(input.window.start_of_today);
  input.end_custom = end_custom->value_or(input.window.start_of_today);
  return input;
}

// Builds the window as text comparisons on "remindTimeReturn", which a contact without a reminder
// time never satisfies, so no separate null filter is needed.
Result<Json> list_return_reminders(DbConn& conn, const Session& session, const ReturnListInput& input) {
  const ContactWindowQuery& window = input.window;
  const std::string& today = window.start_of_today;
  const std::string tomorrow = add_seconds_to_time_text(today, kDaySeconds);
  std::vector<StoreFilter> filters = active_of_shop(session);
  // Kept apart from `filters` because window 5 uses it twice, for the page and for the total; it
  // is copied each time rather than moved.
  std::vector<StoreFilter> period = {StoreFilter::Le("remindTimeReturn", input.end_custom),
                                     StoreFilter::Ge("remindTimeReturn", input.start_custom)};
  switch (window.remind_status) {
    case 2:
      filters.push_back(StoreFilter::Ge("remindTimeReturn", tomorrow));
      break;
    case 4:
      filters.push_back(StoreFilter::Lt("remindTimeReturn", today));
      // The lower bound is inclusive: with today at 8 June 00:00, the window runs from 1 June
      // 00:00 up to, but not including, 8 June 00:00. The count of return visits uses the same
      // bound.
      filters.push_back(StoreFilter::Ge("remindTimeReturn", add_seconds_to_time_text(today, -kWeekSeconds)));
      break;
    case 5:
      filters.insert(filters.end(), period.begin(), period.end());
      break;
    default:
      filters.push_back(StoreFilter::Ge("remindTimeReturn", today));
      filters.push_back(StoreFilter::Lt("remindTimeReturn", tomorrow));
  }
  auto rows = select_rows(conn, "Contacts",
                          page_query(std::move(filters), "remindTimeReturn",
                                     {"phone", "address", "extraPhones", "fullName", "contactId", "remindNote",
                                      "remindTimeReturn"},
                                     window.page_index));
  if (!rows) return std::unexpected(std::move(rows.error()));
  Json count = nullptr;
  // The total repeats the page's conditions without its limit and offset. The other windows have
  // no total here and carry null on every page.
  if (window.page_index == 0 && window.remind_status == 5) {
    std::vector<StoreFilter> conditions = active_of_shop(session);
    conditions.insert(conditions.end(), period.begin(), period.end());
    auto total = count_rows_where(conn, "Contacts", std::move(conditions));
    if (!total) return std::unexpected(std::move(total.error()));
    count = *total;
  }
  return Json{{"contacts", Json(std::move(*rows))}, {"count", std::move(count)}};
}

Result<Json> list_debt_reminders(DbConn& conn, const Session& session, const ContactWindowQuery& input) {
  const std::string& today = input.start_of_today;
  const std::string tomorrow = add_seconds_to_time_text(today, kDaySeconds);
  std::vector<StoreFilter> filters = active_of_shop(session);
  filters.push_back(indebted());
  switch (input.remind_status) {
    case 2:
      filters.push_back(StoreFilter::Ge("remindTimeDebt", tomorrow));
      break;
    case 4:
      // Unlike return visits, overdue debts have no lower bound: a debt stays listed however long
      // ago its reminder was due.
      filters.push_back(StoreFilter::Lt("remindTimeDebt", today));
      break;
    case 3:
      // Contacts without a reminder time appear in this window alone, as the time comparisons of
      // the others reject NULL. All their sort times are equal here, so the newest created come
      // first.
      filters.push_back(StoreFilter::IsNull("remindTimeDebt"));
      break;
    default:
      filters.push_back(StoreFilter::Ge("remindTimeDebt", today));
      filters.push_back(StoreFilter::Lt("remindTimeDebt", tomorrow));
  }
  auto rows = select_rows(conn, "Contacts",
                          page_query(std::move(filters), "remindTimeDebt",
                                     {"phone", "fullName", "contactId", "debtFromBuyer", "debtFromSeller",
                                      "remindTimeDebt", "lastTimePayBook"},
                                     input.page_index));
  if (!rows) return std::unexpected(std::move(rows.error()));
  return Json{{"paybooks", Json(std::move(*rows))}};
}

// The SQL cuts off times older than seven days, so "4" means the last week, as in the list, and
// not everything before today. There is no upper bound, so "2" takes in every later time. The
// parameters are the shop, then the week's start.
Result<Json> count_return_reminders(DbConn& conn, const Session& session, const std::string& start_of_today) {
  const std::int64_t start = parse_rfc3339_millis(start_of_today).value_or(0);
  Json data = {{"1", 0}, {"2", 0}, {"4", 0}};
  auto counted = each_stored_time(
      conn,
      R"(SELECT "remindTimeReturn" FROM "Contacts" WHERE "shopId" = ? AND "active" = 1 AND "remindTimeReturn" >= ?)",
      {session.shopId, add_seconds_to_time_text(start_of_today, -kWeekSeconds)},
      [&](std::optional<std::int64_t> t) { count_in(data, contact_window_of(t.value_or(0), start)); });
  if (!counted) return std::unexpected(std::move(counted.error()));
  return Json{{"data", std::move(data)}};
}

// Each indebted contact adds to exactly one counter, so the four add up to the number of rows
// read.
Result<Json> count_debt_reminders(DbConn& conn, const Session& session, const std::string& start_of_today) {
  const std::int64_t start = parse_rfc3339_millis(start_of_today).value_or(0);
  Json data = {{"1", 0}, {"2", 0}, {"3", 0}, {"4", 0}};
  auto counted = each_stored_time(
      conn,
      R"(SELECT "remindTimeDebt" FROM "Contacts" WHERE "shopId" = ? AND "active" = 1 )"
      R"(AND ("debtFromSeller" > 0 OR "debtFromBuyer" > 0))",
      {session.shopId},
      [&](std::optional<std::int64_t> t) { count_in(data, t ? contact_window_of(*t, start) : "3"); });
  if (!counted) return std::unexpected(std::move(counted.error()));
  return Json{{"data", std::move(data)}};
}

}  // namespace mirel
