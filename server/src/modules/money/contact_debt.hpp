#pragma once
// Shared header (sell_order and rent_order rebuild a contact's debt after an
// order payment through it).
// The running money debt of every contact. Each PayBooks entry carries
// `debtAmount`, the running debt of its side (buyer: types 2, 22, 44; seller:
// every other type, raised by 1 and lowered by 11, 33) right after it, in
// chain order (time, createdAt, payBookId); the contact carries the last
// value of each side (debtFromBuyer, debtFromSeller), the debt start
// (lastTimePayBook) and the reminder (remindTimeDebt). Everything runs under
// the caller's lock and transaction; store errors are returned unchanged.
#include <cstdint>
#include <optional>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "store/db.hpp"

namespace mirel {

// The running debt after one entry: a live entry (aliveStatus truthy) of
// type 1 or 2 adds its amount, of type 11, 22, 33 or 44 takes it off; any
// other entry leaves x as it is. A result with a fraction is rounded to six
// decimals.
double apply_pay_book_to_debt(const Json& entry, double x);

// Rewrites the chain of the changed entry's side from the newest live entry
// strictly before it onward (closed entries are walked too and repeat the
// value before them), sets the contact's side total to the last value, and
// moves the debt start and the reminder. `entry` is the row as stored after
// a write, or as read before it was closed or deleted; it must carry shopId,
// contactId, payBookId, time, createdAt and type. Rows written before an
// error keep their values.
Status recompute_contact_debt(DbConn& conn, const Json& entry);
// The same, never failing: an error is written to standard error as
// "processDebtAmount {shopId} {contactId}: {error}" and the caller goes on.
void process_debt_amount(DbConn& conn, const Json& entry);

// Recomputes one side of a contact (the side of `type`: 2, 22 or 44 the
// buyer side, any other the seller side) from 0 over all its rows of the
// shop, writing only the rows whose stored value is null or off by more than
// 0.000001, and sets the contact's side total to the final running debt,
// which it gives back. Rows written before an error keep their values.
Result<double> rebuild_contact_debt_side(DbConn& conn, const Json& shop_id, const Json& contact_id,
                                         std::int64_t type);

// Both sides rebuilt so (buyer first), then the debt start and the reminder
// moved (find_debt_start_time with no changed entry, a reminder in the past
// kept). For a contact that received moved rows, or whose order payments
// were written wholesale.
Status rebuild_contact_debt(DbConn& conn, const Json& shop_id, const Json& contact_id);

// The side of `entry` (a PayBooks row an order payment has just added,
// raised or removed; it need not exist any more) rebuilt from 0 so, then the
// debt start and the reminder moved as recompute_contact_debt moves them.
Status refresh_contact_debt_after_payment(DbConn& conn, const Json& entry);

// The time the contact's current debt began (one time for both sides), or
// none: the time of the newest live payment or offset when the running debt
// after it is above 0 (or exactly 0 and it is the changed entry or the
// contact's newest live entry); otherwise the time of the oldest live debt
// (type 1 or 2) after that payment (after the epoch when there is none).
Result<std::optional<Json>> find_debt_start_time(DbConn& conn, const Json& contact_id, const Json& shop_id,
                                                 const std::optional<Json>& changed);

// Writes lastTimePayBook = `start` and, following the contact's own delay
// (remindDebtAfterDays) or, when that is null or 0 with no live reminder, the
// shop's configRemindDebt, the new remindTimeDebt = start + days. With
// `skip_expiry` a reminder in the past is kept. A missing contact writes
// nothing and is no error.
Status update_debt_remind_time(DbConn& conn, const Json& start, const Json& contact_id, bool skip_expiry);

}  // namespace mirel
