#pragma once
// When a cancelled import order's money books go: only while its debt entry
// shows no payment. The removal itself is the money books' own
// (delete_import_order_cash_books and delete_import_order_pay_books of
// modules/money/order_books.hpp).
#include "base/api_error.hpp"
#include "base/json.hpp"
#include "modules/money/order_books.hpp"

namespace mirel {

// True when there is no debt entry (null or not an object) or its `paid`
// reads as exactly 0 (missing and unreadable values included); NaN and any
// other number count as a payment.
bool debt_pay_book_has_no_payment(const Json& debt);

}  // namespace mirel
