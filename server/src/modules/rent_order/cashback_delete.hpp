#pragma once
// Taking back the newest instalment of money handed back on a returned
// rental (status 5), with the shop's debt to the customer put back in the
// pay book. How depends on the book of the order:
//   no live debt entry of the order:  re-open, a new debt entry (type 1) of
//                                     the amount when it is exactly
//                                     needReturnMoney, else nothing;
//   a debt entry no payment names:    grow, the entry's amount and remain
//                                     rise by the amount;
//   a debt entry with payments:       cancel payment, the newest payment must
//                                     be this instalment's; it is deleted,
//                                     the debts it paid get their shares back
//                                     and kCancelPayData lets the listeners
//                                     take the instalment off the order and
//                                     remove its voucher.
// The first two take the instalment off the order and remove its cash-book
// voucher here. Runs under the caller's lock and inside its transaction,
// which any refusal rolls back.
#include <span>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "http/field_rules.hpp"
#include "modules/mod/event_bus.hpp"
#include "store/db.hpp"

namespace mirel {

inline constexpr FieldRule kDeleteCashbackRules[] = {{"orderId", FieldKind::Text, true, false},
                                                     {"time", FieldKind::Time, true, false}};

// Takes back the newest instalment, named by its time (the body checked
// against kDeleteCashbackRules). Refuses, in order: NOT_EXIST_ORDER (no
// rental of the shop); NEW_STATUS_NOT_VALID (not 5); INVALID_DATA "Chỉ có
// thể hủy khoản cashback mới nhất. Khoản cashback truyền lên không trùng
// khoản gần nhất." (no instalment, or the newest is not at that instant);
// NOT_EXIST_CUSTOMER; DELETE_YOUNG_PAYMENT (the debt's newest payment is not
// this instalment's: another amount, more than one debt paid, another
// time); the INVALID_DATA of check_order_pays_match_pay_books. The contact's
// running debt is rebuilt after each way. Gives {}.
Result<Json> delete_rent_cashback(DbConn& conn, const Session& session, const Json& body,
                                  std::span<const EventListener> listeners = LISTENERS);

}  // namespace mirel
