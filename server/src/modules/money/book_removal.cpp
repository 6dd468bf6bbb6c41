/*
 * Removes the cash-book and pay-book entries that a document produced. Cash entries go one at a
 * time because each also needs its money moved back on its source, while pay-book entries go in a
 * single delete. The combined entry point checks the document's debt first and stops at the first
 * error, leaving the rollback to the caller's transaction.
 */
#include "modules/money/order_books.hpp"

#include <string>

#include "text/json_fields.hpp"
#include "store/records.hpp"

namespace mirel {

namespace {

// Shop, document id and document name must all match, so the same id under another document name
// keeps its entries.
std::vector<StoreFilter> refer_filters(std::string_view shop_id, std::string_view refer_id,
                                       std::string_view refer_name) {
  return {StoreFilter::Eq("shopId", std::string(shop_id)), StoreFilter::Eq("referFromId", std::string(refer_id)),
          StoreFilter::Eq("referFromName", std::string(refer_name))};
}

}  // namespace

Status delete_cash_books_by_refer(DbConn& conn, std::string_view action, std::string_view employee_id,
                                  std::string_view refer_id, std::string_view refer_name, std::string_view shop_id) {
  auto rows = select_cash_books_by_refer(conn, shop_id, refer_id, refer_name);
  if (!rows) return fail(rows.error());
  for (const Json& row : *rows) {
    auto removed =
        delete_rows(conn, "CashBooks", {StoreFilter::Eq("cashBookId", read_string_field(row, "cashBookId"))});
    if (!removed) return fail(removed.error());
    // The reversal is computed from the row read before the delete, so it still has the amount and
    // source although the stored row is gone.
    const MoneySourceMovement movement = cash_book_reversal_amount(row);
    // A row the source writer refuses (no usable type of money) stays
    // deleted; a store error ends the cancel, which then rolls back whole.
    auto moved = record_money_source_movements(conn, shop_id, employee_id, {&movement, 1}, action);
    // Only a database error is passed on; after any other refusal the loop goes on with the next
    // row.
    if (!moved && moved.error().kind() == ApiError::Kind::Db) return moved;
  }
  return {};
}

Status delete_pay_books_by_refer(DbConn& conn, std::string_view shop_id, std::string_view refer_id,
                                 std::string_view refer_name) {
  auto removed = delete_rows(conn, "PayBooks", refer_filters(shop_id, refer_id, refer_name));
  if (!removed) return fail(removed.error());
  return {};
}

Status delete_document_books_unless_paid(DbConn& conn, std::string_view action, std::string_view employee_id,
                                         std::string_view shop_id, std::string_view refer_id,
                                         std::string_view refer_name, const Json& debt) {
  // A debt with paid 50000 leaves both books untouched and still returns success, so the caller
  // can't tell from the status whether entries were removed. No debt entry, or one with paid 0,
  // lets the removal go on.
  if (!debt.is_null() && number_field(debt, "paid") != 0) return {};
  if (auto st = delete_cash_books_by_refer(conn, action, employee_id, refer_id, refer_name, shop_id); !st) return st;
  return delete_pay_books_by_refer(conn, shop_id, refer_id, refer_name);
}

std::vector<Json> collect_cash_book_ids(const std::vector<Json>& rows) {
  std::vector<Json> ids;
  ids.reserve(rows.size());
  for (const Json& row : rows) ids.emplace_back(read_string_field(row, "cashBookId"));
  return ids;
}

}  // namespace mirel
