#pragma once
// The reminder lists and their counts: products near or past expiry,
// birthdays, return visits and debts to remind. The windows are placed around
// a time the client sends (the end or start of its day); the server adds no
// clock or zone of its own. A list compares times in SQL (canonical texts),
// its count reads the same rows' times with one statement and classifies
// them in memory by milliseconds; for stored canonical times both give the
// same windows, and a stored time that does not read counts as 0 (before
// every window).
//
// Each is an operation of the read road: run under the database lock its
// route holds, without a transaction, and give the payload of the success
// body or the database error. Lists are 20 rows a page.
#include <cstdint>
#include <optional>
#include <string>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "http/readers.hpp"
#include "store/db.hpp"

namespace mirel {

inline constexpr std::int64_t kReminderPageSize = 20;

// GET /notify/product/listRemindExpire: page, endOfToday (required), endTime,
// remindStatus (required) in this order. {"products": the page} of the
// window: 2 after endOfToday (up to endTime when given), 4 before it, any
// other number equal to it; soonest expiry first, then newest created.
struct ExpiryListInput {
  std::int64_t page_index = 0;
  std::string end_of_today;
  std::optional<std::string> end_time;
  std::int64_t remind_status = 1;
};
Result<ExpiryListInput> read_expiry_list_query(const QueryParams& query);
Result<Json> list_expiry_reminders(DbConn& conn, const Session& session, const ExpiryListInput& input);

// GET /notify/product/countRemindExpire: endOfToday (required), endTime.
// {"data": {"1", "2", "4"}}: the active products with an expiry in each
// window of the list.
struct ExpiryCountInput {
  std::string end_of_today;
  std::optional<std::string> end_time;
};
Result<ExpiryCountInput> read_expiry_count_query(const QueryParams& query);
Result<Json> count_expiry_reminders(DbConn& conn, const Session& session, const ExpiryCountInput& input);

// GET /notify/contact/listRemindBirthdays: page, startMonth, startDay,
// endMonth, endDay (all four required). {"results": the page of birthday
// rows with their Contact, "count": the rows of the range on the first page,
// else null}. A range whose start month is after its end month runs over the
// year end.
struct BirthdayListInput {
  std::int64_t page_index = 0;
  std::int64_t start_month = 0, start_day = 0, end_month = 0, end_day = 0;
};
Result<BirthdayListInput> read_birthday_list_query(const QueryParams& query);
Result<Json> list_birthday_reminders(DbConn& conn, const Session& session, const BirthdayListInput& input);

// The page, startOfToday and remindStatus of a contact reminder list, read
// in this order (startOfToday and remindStatus required).
struct ContactWindowQuery {
  std::int64_t page_index = 0;
  std::string start_of_today;
  std::int64_t remind_status = 1;
};

// GET /notify/contact/listRemindReturns: the window query, then
// startCustomTime and endCustomTime (both default to startOfToday).
// {"contacts": the page, "count": the contacts of window 5 on its first page,
// else null}. Windows: 2 from tomorrow on, 4 the last seven days before
// today, 5 the chosen period, any other number today.
struct ReturnListInput {
  ContactWindowQuery window;
  std::string start_custom = {};
  std::string end_custom = {};
};
Result<ReturnListInput> read_return_list_query(const QueryParams& query);
Result<Json> list_return_reminders(DbConn& conn, const Session& session, const ReturnListInput& input);

// GET /notify/contact/listRemindPayBooks: the window query. {"paybooks": the
// page of indebted contacts}. Windows: 2 from tomorrow on, 3 no reminder
// time, 4 before today, any other number today.
Result<ContactWindowQuery> read_contact_window_query(const QueryParams& query);
Result<Json> list_debt_reminders(DbConn& conn, const Session& session, const ContactWindowQuery& input);

// startOfToday (required) of the two contact counts.
Result<std::string> read_start_of_today(const QueryParams& query);
// GET /notify/contact/countRemindReturn: {"data": {"1", "2", "4"}}.
Result<Json> count_return_reminders(DbConn& conn, const Session& session, const std::string& start_of_today);
// GET /notify/contact/countRemind: {"data": {"1", "2", "3", "4"}}.
Result<Json> count_debt_reminders(DbConn& conn, const Session& session, const std::string& start_of_today);

}  // namespace mirel
