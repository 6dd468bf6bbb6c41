#pragma once
// Debt reminders of a contact: the reminder the user sets (a time, or days
// after the contact's latest pay-book entry) and the opening debt "Nợ cũ"
// that a new contact may start with, with its first reminder.
//
// The operations run under the caller's database lock and inside its
// transaction; none takes either.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "store/db.hpp"

namespace mirel {

// The body check of PUT /contact/remindTime: contactId (UUID), time (a time
// or null), remindDebtAfterDays (a number not below 0, optional).
Result<Json> check_remind_time_body(Json& body);

// Sets the contact's reminder: `time` (canonical text, or null), or, when
// remindDebtAfterDays is at least 1 and the contact has a latest pay-book
// time, that time plus the days. Writes remindTimeDebt and
// remindDebtAfterDays (0 when not sent). Gives {remindTimeDebt}. Refuses
// NOT_EXIST_DEBT for an id of no contact of the shop (inactive ones count).
Result<Json> set_remind_time(DbConn& conn, const Session& session, const Json& body);

// Books the opening debt of a new contact: one PayBooks entry "Nợ cũ" of the
// pay-book type (2: the contact owes the shop, 1: the shop owes it), the
// amount (rounded to 6 decimals) on the contact's debt, lastTimePayBook now,
// and the first reminder from the contact's own days or the shop's setting
// configRemindDebt. `contact` is the row as inserted.
Status write_opening_debt(DbConn& conn, const Session& session, const Json& contact, double amount, int pay_book_type);

// The time of a value (normalize_time_value's readings) plus `days` (whole
// milliseconds, cut toward zero) as a time text; none when the value is no
// time. A sum beyond the representable dates gives the current time.
std::optional<std::string> add_days_to_time(const Json& time, double days);

// A change of the shop-wide interval (the shop's configRemindDebt) reaching
// the customers that follow it. With `after_days` (the setting enabled), one
// UPDATE of the shop's active customers whose remindDebtAfterDays is null,
// or 0 with no reminder time: their interval becomes null and remindTimeDebt
// lastTimePayBook plus the days (null without a last pay-book time), with
// updatedAt left as it was. With none, the active customers whose interval
// is null lose their remindTimeDebt. Runs under the caller's lock and
// transaction; gives the store's error unchanged.
Status apply_shop_debt_reminder(DbConn& conn, std::string_view shop_id, std::optional<std::int64_t> after_days);

}  // namespace mirel
