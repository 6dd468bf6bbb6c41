#pragma once
// Which order payments a pay-book payment made. A payment through the pay
// book settles one or more debt entries at once (payForIds, with the share of
// each in mapAmount); for every debt that an order caused it left one
// OrderPays row on that order, at the payment's time and with the debt's
// share. Before such a payment is undone, the rows to take back are found
// here, and a book that no longer agrees with the orders' payments is
// refused. Reads only, on the caller's locked connection.
#include "base/api_error.hpp"
#include "base/json.hpp"
#include "store/db.hpp"

namespace mirel {

// The order payment that one settled debt made: the matched OrderPays row,
// and every payment of that order by time, then in insertion order (the
// matched one included). As JSON: {"payment": ..., "payments": [...]}.
struct OrderPayMatch {
  Json payment;
  Json payments;

  Json to_json() const;
};

// Refusals of the check; the cancellations of pay-book payments answer them.
inline constexpr const char* kMissingRelatedDebtMessage =
    "Thiếu khoản nợ liên quan. Vui lòng đối soát trước khi hủy thanh toán.";
inline constexpr const char* kOrderPayMismatchMessage =
    "Thanh toán của đơn không khớp sổ nợ. Vui lòng đối soát trước khi hủy giao dịch.";

// `payment` is the pay-book payment (time, payForIds, mapAmount read);
// `related` holds the settled debts keyed by payBookId. Gives, in payForIds
// order, one OrderPayMatch (as JSON) per debt of a "Sell_Order",
// "Return_Order", "Import_Order" or "Return_Import" document, keyed by the
// debt's id; debts of other documents are passed over. The match is the
// order payment with the payment's time (compared as instants; two missing
// times are equal) and the debt's share (both rounded to six decimals); of
// several, the one with the single latest createdAt. Refuses INVALID_DATA
// kMissingRelatedDebtMessage when a settled debt is not in `related` (or
// `related` is no object), and kOrderPayMismatchMessage when no payment, or
// no single one, matches; store errors come back unchanged. A payment that is
// no object, or settles nothing, gives an empty object.
Result<Json> check_order_pays_match_pay_books(DbConn& conn, const Json& payment, const Json& related);

}  // namespace mirel
