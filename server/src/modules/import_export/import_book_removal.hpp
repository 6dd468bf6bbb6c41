#pragma once
// Removal of an import order's money books when the order is cancelled:
// its CashBooks rows with their money-source effect undone, and its
// PayBooks rows. Runs under the caller's lock and transaction; the first
// store error is returned and the caller rolls back.
#include <cstdint>
#include <string_view>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "store/db.hpp"

namespace mirel {

// Action of the shift lines written when a cancelled import's cash rows go.
inline constexpr std::string_view kDeleteImportOrderAction = "Delete_Import_Order";

// True when there is no debt entry (null or not an object) or its `paid`
// reads as exactly 0 (missing and unreadable values included); NaN and any
// other number count as a payment.
bool debt_pay_book_has_no_payment(const Json& debt);

// Deletes, one by one, the shop's CashBooks rows of the order (referFromName
// "Import_Order") and moves each one's money source back: a type 1 row
// (money in) takes its amount out, any other type puts it back. The balance
// key is the row's typeOfMoneyId without double quotes, stored as a float;
// one "Delete_Import_Order" shift line per row in the employee's open shift.
// A row without a text money type is deleted with no money move.
Status delete_import_order_cash_books(DbConn& conn, const Session& session, std::string_view order_id);

// Deletes the shop's PayBooks rows of the order; gives how many went.
Result<std::int64_t> delete_import_order_pay_books(DbConn& conn, std::string_view shop_id, std::string_view order_id);

}  // namespace mirel
