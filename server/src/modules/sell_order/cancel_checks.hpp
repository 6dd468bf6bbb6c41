#pragma once
// What a sale's status change checks before it cancels an order, and the
// time the change carries. The checks read on the caller's locked
// connection, inside its transaction, and write nothing; store errors come
// back unchanged.
#include <string>
#include <string_view>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "store/db.hpp"

namespace mirel {

// The body's `time` in canonical form when it reads as a time and is truthy
// (the number 0 reads as 1970 but is not truthy); otherwise the current time.
// Never fails.
std::string change_time_from_body(const Json& body);

// TIME_CHANGE_STATUS_INVALID unless the change time lies strictly after the
// order's changeStatusTime (to the millisecond). A missing or unreadable
// changeStatusTime lets any time pass; an unreadable change time counts as
// 1970.
Status ensure_change_after_last_status(const Json& order, std::string_view change_time);

// The order paid old debt with its money: extraInfo.moneyFromDebt is true,
// or a number or numeric text above 0. Such an order's debt may be in use by
// another document's offset.
bool order_takes_money_from_debt(const Json& order);

// The order's kept excess can still be undone: every entry its booking wrote
// is as the booking left it (check_retained_change_reversal; its refusal
// comes back, its plan is dropped).
Status ensure_retained_change_reversible(DbConn& conn, const Json& order);

// CAN_NOT_CANCEL_WHEN_EXIST_RETURN_ITEM unless returnLevel is exactly 0
// (NaN refuses).
Status ensure_no_return_level(const Json& order);

// The order's newest live debt entry (null when none), refused with
// CAN_NOT_CANCEL_WHEN_EXIST_PAYBOOK_HISTORY when it shows a payment (paid
// above 0) and the customer is still active.
Result<Json> check_debt_entry_unpaid(DbConn& conn, std::string_view shop_id, const Json& order);

// The guards of cancelling a completed order, in this order: the recalled
// goods must still be in stock (when extraInfo.needRecallInfo is truthy) and
// the treatment courses it sold unused (CAN_NOT_CANCEL_WHEN_TREATMENT_USED,
// when metaInfo.hasTreatment is truthy).
Status check_completed_order_cancellable(DbConn& conn, std::string_view shop_id, const Json& order);

// CAN_NOT_CANCEL_WHEN_NOT_ENOUGH_RECALL_PRODUCT_TO_REFUND when the goods the
// order recalled from the customer (its live type-22 goods debts, by their
// recall items when they list any, and its type-1 debts that went through the
// warehouse) exceed the stock of a product that tracks stock. Products that
// are gone or do not track stock never refuse.
Status check_recall_stock_for_cancel(DbConn& conn, std::string_view shop_id, std::string_view contact_id,
                                     std::string_view order_id);

// True when no treatment course the order sold has been used beyond what the
// order's own lines used of it; false otherwise. Courses the order only used
// never make it false.
Result<bool> order_treatments_unused(DbConn& conn, const Json& order);

}  // namespace mirel
