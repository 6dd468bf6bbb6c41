#pragma once
// A contact's money debt rebuilt from the pay book after the order-payment
// code has added, raised or removed an entry. One side of the debt at a time:
// the contact owes the shop (PayBooks types 2, 22, 44; Contacts.debtFromBuyer)
// or the shop owes the contact (types 1, 11, 33; Contacts.debtFromSeller).
// Runs under the caller's lock, inside its transaction, after its own writes
// to PayBooks; store errors come back unchanged and what was written before
// them stays for the caller's transaction to decide.
#include "base/api_error.hpp"
#include "base/json.hpp"
#include "store/db.hpp"

namespace mirel {

// Walks every entry of the side of `row` (its type: 2, 22 or 44 the buyer
// side, any other the seller side) of the row's shop and contact from a
// balance of 0, in chain order (time, createdAt, payBookId), writing each
// entry's debtAmount where it is null or off by more than 0.000001, then sets
// the contact's side column to the final balance. The row need not exist any
// more (a caller may pass a row it has just deleted).
Status recompute_contact_debt_from_pay_books(DbConn& conn, const Json& row);

// recompute_contact_debt_from_pay_books, then moves the contact's debt start
// and reminder (the money books' find_debt_start_time and
// update_debt_remind_time) when the debt has a start.
Status refresh_contact_debt_after_payment(DbConn& conn, const Json& row);

}  // namespace mirel
