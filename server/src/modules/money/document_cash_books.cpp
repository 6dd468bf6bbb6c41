// The cash-book entries document routes change or take out of the books
// themselves, beside the receipts the order payments write.
#include <string>

#include "modules/money/order_books.hpp"
#include "store/records.hpp"
#include "text/json_fields.hpp"

namespace mirel {

Status update_document_cash_book(DbConn& conn, const Json& entry, const Json& changes) {
  auto written =
      update_rows(conn, "CashBooks", changes, {StoreFilter::Eq("cashBookId", read_string_field(entry, "cashBookId"))});
  if (!written) return fail(written.error());
  return {};
}

Status delete_document_cash_books(DbConn& conn, std::string_view shop_id, const std::vector<Json>& rows) {
  // With no rows there is nothing to match, so the store is not called.
  if (rows.empty()) return {};
  auto deleted = delete_rows(conn, "CashBooks", {StoreFilter::Eq("shopId", std::string(shop_id)),
                                                 StoreFilter::In("cashBookId", collect_cash_book_ids(rows))});
  if (!deleted) return fail(deleted.error());
  return {};
}

// Books the undoing movements before deleting the receipts; if they fail, the error returns and
// the rows are still there. The caller supplies `undo`, which is not derived from `rows` here.
Status remove_document_receipts(DbConn& conn, std::string_view shop_id, std::string_view employee_id,
                                const std::vector<Json>& rows, std::span<const MoneySourceMovement> undo,
                                std::string_view action) {
  if (auto moved = record_money_source_movements(conn, shop_id, employee_id, undo, action); !moved) return moved;
  return delete_document_cash_books(conn, shop_id, rows);
}

// Gives one movement per row with the sign turned, so a receipt of 500 becomes -500 on the same
// typeOfMoneyId. Rows sharing a money source are not merged.
std::vector<MoneySourceMovement> negated_money_amounts(const std::vector<Json>& rows) {
  std::vector<MoneySourceMovement> movements;
  movements.reserve(rows.size());
  for (const Json& row : rows)
    movements.push_back({field_or_null(row, "typeOfMoneyId"), -number_field(row, "amount")});
  return movements;
}

}  // namespace mirel
