/*
 * Deletes a rental's cash-book entries, undoes the money move behind each one, then deletes its
 * pay-book entries. The pay books are touched only after the cash-book step has succeeded, so a
 * store error there leaves them as they were.
 */
#include "modules/rent_order/rent_cancel_books.hpp"

#include <cstdio>
#include <fmt/format.h>

#include "base/log_line.hpp"
#include "modules/events/refer_names.hpp"
#include "modules/events/rent_order.hpp"
#include "modules/money/order_books.hpp"
#include "store/records.hpp"
#include "text/json_fields.hpp"

namespace mirel {

Status remove_rent_cash_books(DbConn& conn, std::string_view employee_id, std::string_view order_id,
                              std::string_view shop_id) {
  auto rows = select_cash_books_by_refer(conn, shop_id, order_id, kReferRentOrder);
  if (!rows) return fail(rows.error());
  for (const Json& row : *rows) {
    // The entry goes before its undo, so a failed delete returns with no reversal recorded for
    // that row.
    if (auto removed = delete_document_cash_books(conn, shop_id, {row}); !removed) return removed;
    const MoneySourceMovement undo = cash_book_reversal_amount(row);
    auto moved = with_savepoint(conn, "rent_cancel_undo", [&] {
      return record_money_source_movements(conn, shop_id, employee_id, {&undo, 1}, kProcessCancelRentOrder);
    });
    if (!moved)
      write_log_line(stderr, fmt::format("\tHủy sạch đơn thuê: bỏ qua nguồn tiền: {}", moved.error().text()));
  }
  return {};
}

Status remove_cancelled_rent_books(DbConn& conn, std::string_view employee_id, std::string_view order_id,
                                   std::string_view shop_id, const Json& debt) {
  // A debt with paid 50000 keeps both kinds of books and still returns success; a null debt or
  // paid 0 goes on to the removal.
  if (!debt.is_null() && number_field(debt, "paid") != 0) return {};
  if (auto st = remove_rent_cash_books(conn, employee_id, order_id, shop_id); !st) return st;
  return delete_pay_books_by_refer(conn, shop_id, order_id, kReferRentOrder);
}

}  // namespace mirel
