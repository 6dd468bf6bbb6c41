#pragma once
// Money handed back to the customer of a returned rental (status 5), one
// instalment at a time: a CashbackEntry {typeOfMoneyId, moneyPay,
// employeeId, time when sent} appended to extraInfo.arrayCashback, whose
// running total is extraInfo.cashback. Runs under the caller's lock and
// inside its transaction; the listeners of kCashbackCreate (the pay book and
// the cash book) write inside it too.
#include <span>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "http/field_rules.hpp"
#include "modules/mod/event_bus.hpp"
#include "store/db.hpp"

namespace mirel {

inline constexpr FieldRule kCashbackRules[] = {{"orderId", FieldKind::Text, true, false},
                                               {"typeOfMoneyId", FieldKind::Text, true, false},
                                               {"employeeId", FieldKind::Text, false, true},
                                               {"moneyPay", FieldKind::NonNegativeNumber, true, false},
                                               {"time", FieldKind::Time, false, false}};

// Records one instalment (the body checked against kCashbackRules).
// Refuses, in order: validate (moneyPay not above 0); NOT_EXIST_ORDER (no
// rental of the shop); NEW_STATUS_NOT_VALID (not 5); INVALID_DATA "Số tiền
// thanh toán ({moneyPay}đ) vượt quá số cần thanh toán ({still owed}đ)" when
// the order has no arrayCashback, or what is still owed (needReturnMoney
// less cashback) is not a number ("NaN") or below the amount;
// TIME_NEED_AFTER_LAST_PAY (the time not after the newest instalment's);
// not auth (no shop row). A zero running total starts the list afresh.
// Writes extraInfo, moneyFromCustomer (lower by the amount) and returnLevel
// (0 when the amount settles what was owed, else 11), raises
// kCashbackCreate and gives {extraInfo, moneyFromCustomer}.
Result<Json> create_rent_cashback(DbConn& conn, const Session& session, const Json& body,
                                  std::span<const EventListener> listeners = LISTENERS);

}  // namespace mirel
