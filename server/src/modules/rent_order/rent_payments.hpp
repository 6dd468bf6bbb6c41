#pragma once
// Deposit payments (while the deposit holds the dates, status 2) and pickup
// payments (while the goods are out, status 4) of a rental: taking one, with
// its cash-book receipt and its money-source move, and taking the newest
// back. Each runs under the caller's lock and inside its transaction (the
// route's), which a refusal or an error rolls back; nothing is raised.
#include <vector>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "http/field_rules.hpp"
#include "modules/rent_order/pay_summary.hpp"
#include "modules/rent_order/rent_lookup.hpp"
#include "store/db.hpp"

namespace mirel {

// The body of a payment: moneyPay (not negative), typeOfMoneyId, optional
// employeeId and paymentId (texts or null; the paymentId is not used) and
// time (not 10 minutes or more ahead, with its message).
inline constexpr FieldRule kRentPayRules[] = {{"moneyPay", FieldKind::NonNegativeNumber, true, false},
                                              {"typeOfMoneyId", FieldKind::Text, true, false},
                                              {"employeeId", FieldKind::Text, false, true},
                                              {"paymentId", FieldKind::Text, false, true},
                                              {"time", FieldKind::NotFutureTimeWithMessage, false, false}};
// The body of a payment's deletion: an optional paymentId.
inline constexpr FieldRule kRentPayDeleteRules[] = {{"paymentId", FieldKind::Text, false, true}};

// The body's time when truthy, else now as canonical text.
Json read_pay_time_or_now(const Json& body);

// Refuses TIME_NEED_AFTER_LAST_PAY when the payment is not strictly later
// than the list's newest entry, or, for an empty list, than the reference
// time (nullptr or a falsy one: no check). A time that does not read takes
// part in no comparison.
Status check_time_after_last_pay(const Json& pay_time, const std::vector<Json>& list, const Json* reference);

// Takes a payment (the request's body checked against kRentPayRules) onto
// the list. Refuses, in order: validate (moneyPay not above 0),
// NOT_EXIST_ORDER (no rental of the shop), NEW_STATUS_NOT_VALID (not 2 for
// deposits, 4 for pickups), TIME_NEED_AFTER_LAST_PAY, NOT_EXIST_CUSTOMER (the
// order's customer missing or inactive), not auth (no shop row). Writes the
// receipt (its id kept in the entry), moves the source, appends the entry
// and rewrites the order's summary. Gives render_rent_pay_result with the
// new entry as `payment`.
Result<Json> take_rent_payment(DbConn& conn, const Session& session, const RentOrderRequest& request,
                               RentPayList list);

// Takes the newest entry of the list back (the body checked against
// kRentPayDeleteRules; a non-empty paymentId must name the newest entry).
// Refuses NOT_EXIST_ORDER, NEW_STATUS_NOT_VALID, INVALID_DATA with the
// list's empty-list or not-newest message, and the receipt refusals of
// remove_rent_payment_receipt. Removes the receipt and its money, drops the
// entry and rewrites the summary. Gives render_rent_pay_result without a
// payment.
Result<Json> delete_rent_payment(DbConn& conn, const Session& session, const RentOrderRequest& request,
                                 RentPayList list);

}  // namespace mirel
