#pragma once
// The books a clean cancel of a rental removes: every "Rent_Order" cash-book
// and pay-book entry of the order, those the cancel's own listeners just
// wrote included. Runs on the caller's connection, under its lock and inside
// its transaction, after the cancel's event.
#include <string_view>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "store/db.hpp"

namespace mirel {

// Deletes the order's cash-book entries one by one, each followed by the
// move that undoes it on its money source (a receipt's amount out, a
// payment's back in), recorded in the employee's open shift under
// Process_Cancel_Rent_Order. Each undo runs in its own savepoint: one the
// source writer refuses (no usable source) or that fails changes nothing,
// and the removal goes on. A store error of the select or a delete comes
// back, and the caller's transaction rolls everything back.
Status remove_rent_cash_books(DbConn& conn, std::string_view employee_id, std::string_view order_id,
                              std::string_view shop_id);

// The clean removal: unless the order's debt entry (`debt`, null when it has
// none) shows a payment (paid not 0), its cash-book entries as above and
// then its pay-book entries. Errors as remove_rent_cash_books.
Status remove_cancelled_rent_books(DbConn& conn, std::string_view employee_id, std::string_view order_id,
                                   std::string_view shop_id, const Json& debt);

}  // namespace mirel
