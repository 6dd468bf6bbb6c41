#pragma once
// Cash-book entries of orders: the receipt of a sale's payment, the payment
// vouchers of an import order's and a return's payments, the refund voucher
// of an order made smaller or cancelled, and the lookups of one document's
// entries. The builders write through write_cash_book (the refund through
// insert_cash_book_row, unlinked from its order) and give the stored row or
// none; the caller moves the money source afterwards. Under the caller's
// lock and transaction; store errors are returned unchanged.
#include <optional>
#include <string_view>
#include <vector>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "store/db.hpp"

namespace mirel {

// What every builder is given besides its document: the shop row, the
// contact's name (null shows as "undefined"), the money source, the time and
// the acting employee.
struct CashEntryContext {
  const Json& shop;
  const Json& contact_name;
  const Json& type_of_money_id;
  const Json& time;
  std::string_view employee_id;
};

// Receipt (type 1, "Bán hàng") for `amount` paid on a sale; none for 0 or
// NaN. The note says paid in full when paid_before + amount reaches the
// order's netAmount, a prepayment unless the order is completed (5), and
// lists the retained change of extraInfo.retainedChange when there is one.
Result<std::optional<Json>> write_sell_order_payment_cash_book(DbConn& conn, const CashEntryContext& ctx,
                                                               const Json& order, double amount, double paid_before);
// Payment voucher (type 2, "Nhập hàng") for money paid to a supplier; none
// when the order's netAmount does not read as a number or is 0.
Result<std::optional<Json>> write_import_order_payment_cash_book(DbConn& conn, const CashEntryContext& ctx,
                                                                 const Json& import_order, double amount,
                                                                 double paid_before);
// Payment voucher (type 2, "Trả hàng") for money paid back on a return; none
// for 0.
Result<std::optional<Json>> write_return_order_payment_cash_book(DbConn& conn, const CashEntryContext& ctx,
                                                                 const Json& return_order, double amount,
                                                                 double paid_before);
// Refund entry of an order updated to a smaller amount (`is_update`) or
// cancelled, by document kind; none for 0. Carries no referFromId.
Result<std::optional<Json>> write_refund_cash_book(DbConn& conn, const CashEntryContext& ctx, bool is_update,
                                                   double amount, std::string_view refer_from_name,
                                                   std::string_view order_code, const Json& contact_id);

// Every CashBooks row of the document, in the store's order.
Result<std::vector<Json>> find_document_cash_books(DbConn& conn, std::string_view shop_id, const Json& refer_from_id,
                                                   std::string_view refer_from_name);
// Deletes the first entry of the document (at that normalised time when
// `time` is truthy) and moves its money source back; nothing when there is
// none. Money-source failures are only logged.
Status delete_document_cash_book(DbConn& conn, std::string_view shop_id, const Json& refer_from_id,
                                 std::string_view refer_from_name, const Json& time, std::string_view employee_id,
                                 std::string_view action);

}  // namespace mirel
