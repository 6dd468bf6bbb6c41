/*
 * Builds and stores the cash-book rows that record money moving for sales, import orders and
 * returns. The three payment builders word their note from the sums paid, and for sales and import
 * orders also from the status, then share write_document_entry, which links the row to its
 * document. Refunds take another path: refund_kind picks direction, category and note, and the row
 * is inserted without that link. The link, referFromId plus referFromName, is what the lookup and
 * the delete at the end search by, within one shop.
 */
#include "modules/money/order_cash.hpp"

#include <fmt/format.h>

#include <cmath>
#include <string>

#include "modules/money/book_shop.hpp"
#include "modules/money/cash_book_sources.hpp"
#include "modules/money/cashbook.hpp"
#include "modules/money/display_text.hpp"
#include "modules/events/import_export.hpp"
#include "modules/events/refer_names.hpp"
#include "modules/events/sell_order.hpp"
#include "modules/money/book_kinds.hpp"
#include "text/json_fields.hpp"
#include "store/records.hpp"
#include "text/time.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

// A missing field reads as null and is shown as "undefined", so a gap in the data ends up visible
// in the note instead of stopping the entry.
std::string show(const Json& object, std::string_view key) {
  return value_to_display_text(field_or_null(object, key));
}

// The retained-change part of a sale receipt's note.
std::string retained_change_note(const Json& change) {
  // These sums only steer which clauses appear; the printed text comes from the raw fields through
  // show. A version that cannot be read as a number falls to the second layout, the same as a
  // version below 3.
  const auto version = number_if_readable(field_or_null(change, "version"));
  const auto credit = number_if_readable(field_or_null(change, "creditAmount"));
  const auto debt_payment = number_if_readable(field_or_null(change, "debtPaymentAmount"));
  if (version && *version >= 3) {
    std::string note = fmt::format("; Thanh toán hàng: {}", show(change, "appliedAmount"));
    // From version 3 the note has two exclusive endings. A creditAmount of 50 ends it with the
    // kept credit; with 0 or an unreadable credit it gives the old-debt payment and the returned
    // change, even if those are zero.
    if (credit && *credit > 0)
      return note + fmt::format("; Tiền thừa giữ vào công nợ: {}", show(change, "creditAmount"));
    return note + fmt::format("; Trừ tiền thừa vào nợ cũ: {}; Tiền trả lại: {}", show(change, "debtPaymentAmount"),
                              show(change, "changeAmount"));
  }
  // Below version 3 the kept sum is read from retainedAmount, and creditAmount has a different
  // role: it is printed as what the shop owes the customer, and only beside a positive debt
  // payment.
  std::string note = fmt::format("; Thanh toán hàng: {}; Tiền thừa giữ vào công nợ: {}", show(change, "appliedAmount"),
                                 show(change, "retainedAmount"));
  if (debt_payment && *debt_payment > 0)
    note += fmt::format("; Thanh toán nợ cũ: {}; Shop nợ khách: {}", show(change, "debtPaymentAmount"),
                        show(change, "creditAmount"));
  return note;
}

// Common last step of the three payment builders. The referFromId is the document's orderId for
// all three kinds, so kind has to go with it when the row is searched for later.
Result<std::optional<Json>> write_document_entry(DbConn& conn, const CashEntryContext& ctx, const Json& document,
                                                 double amount, std::int64_t type, std::string note,
                                                 std::string_view category, std::string_view kind) {
  CashBookDraft draft{.note = std::move(note),
                      .contactId = field_or_null(document, "contactId"),
                      .time = ctx.time,
                      .typeOfMoneyId = ctx.type_of_money_id,
                      .classifyId = std::string(category),
                      .referFromId = field_or_null(document, "orderId"),
                      .referFromName = std::string(kind),
                      .amount = amount,
                      .type = type};
  auto row = write_cash_book(conn, ctx.shop, draft, ctx.employee_id);
  if (!row) return fail(row.error());
  return std::optional<Json>(std::move(*row));
}

}  // namespace

Result<std::optional<Json>> write_sell_order_payment_cash_book(DbConn& conn, const CashEntryContext& ctx,
                                                               const Json& order, double amount, double paid_before) {
  // NaN needs its own test because it never compares equal to 0; past this point it would also
  // make the full-payment comparison false and be booked as a partial payment.
  if (amount == 0 || std::isnan(amount)) return std::optional<Json>();
  const std::string code = order_code_for_cash_book(order);
  const std::string name = value_to_display_text(ctx.contact_name);
  // With a netAmount of 500 and 200 paid before, an amount of 300 reaches 500 and counts as full,
  // while 100 gives 300 and counts as partial. Overpayment counts as full too.
  const bool full = paid_before + amount >= number_field(order, "netAmount");
  std::string note;
  if (integer_field(order, "statusOfOrder") == kOrderCompleted)
    note = full ? fmt::format("Thanh toán đơn hàng {} của {}", code, name)
                : fmt::format("Thanh toán một phần đơn hàng {} của {}", code, name);
  else
    note = full ? fmt::format("Thanh toán trước cho đơn hàng {} của {}", code, name)
                : fmt::format("Thanh toán trước một phần cho đơn hàng {} của {}", code, name);
  const Json& change = field_or_null(field_or_null(order, "extraInfo"), "retainedChange");
  if (is_value_truthy(change)) note += retained_change_note(change);
  return write_document_entry(conn, ctx, order, amount, kCashReceipt, std::move(note), kSaleCategory, kReferSellOrder);
}

Result<std::optional<Json>> write_import_order_payment_cash_book(DbConn& conn, const CashEntryContext& ctx,
                                                                 const Json& import_order, double amount,
                                                                 double paid_before) {
  // The test is on the order's total, not on the amount. A zero amount passes through, so a caller
  // that must not book one checks first, as on_pay_order_cash_book does.
  const auto net = number_if_readable(field_or_null(import_order, "netAmount"));
  if (!net || *net == 0) return std::optional<Json>();
  const double paid = paid_before + amount;
  const double recall = number_field(field_or_null(import_order, "extraInfo"), "moneyFromRecall");
  const std::string code = show(import_order, "warehouseCode");
  const std::string name = value_to_display_text(ctx.contact_name);
  std::string note;
  // Money from a recall counts towards the total only once the goods are received. With a net of
  // 1000, 700 paid and 300 from recall, a received order reads as paid in full, while any other
  // status compares 700 alone and reads as a partial prepayment.
  if (integer_field(import_order, "status") == kImportReceived)
    note = paid + recall >= *net ? fmt::format("Thanh toán đơn nhập hàng {} của {}", code, name)
                                 : fmt::format("Thanh toán một phần đơn nhập hàng {} của {}", code, name);
  else
    note = paid >= *net ? fmt::format("Thanh toán trước cho đơn nhập hàng {} của {}", code, name)
                        : fmt::format("Thanh toán trước một phần cho đơn nhập hàng {} của {}", code, name);
  return write_document_entry(conn, ctx, import_order, amount, kCashPayment, std::move(note), kImportCategory,
                              kReferImportOrder);
}

Result<std::optional<Json>> write_return_order_payment_cash_book(DbConn& conn, const CashEntryContext& ctx,
                                                                 const Json& return_order, double amount,
                                                                 double paid_before) {
  if (amount == 0) return std::optional<Json>();
  const std::string code = order_code_for_cash_book(return_order);
  const std::string name = value_to_display_text(ctx.contact_name);
  // An unreadable netAmount counts as 0 here, so any positive payment then reads as full.
  const bool full = paid_before + amount >= number_if_readable(field_or_null(return_order, "netAmount")).value_or(0);
  std::string note = full ? fmt::format("Thanh toán đơn trả hàng {} của {}", code, name)
                          : fmt::format("Thanh toán một phần đơn trả hàng {} của {}", code, name);
  return write_document_entry(conn, ctx, return_order, amount, kCashPayment, std::move(note), kReturnCategory,
                              kReferReturnOrder);
}

namespace {

// The parts of a refund row that depend on the case. The category stays a Json so that it can be
// null when no case matches.
struct RefundKind {
  std::int64_t type = kCashPayment;
  Json category;
  std::string note;
};

// The money runs opposite to the document's own payment: refunding a sale is a payment, while
// refunds of import orders and returns are receipts. The kind has to match one of the refer-name
// constants exactly.
RefundKind refund_kind(bool is_update, std::string_view kind, std::string_view code) {
  if (is_update && kind == kReferSellOrder)
    return {kCashPayment, std::string(kRepayCategory),
            fmt::format("Hoàn tiền thừa đã trả khi cập nhật đơn hàng {}", code)};
  if (is_update && kind == kReferImportOrder)
    return {kCashReceipt, std::string(kRecoverCategory),
            fmt::format("Nhà cung cấp hoàn tiền thừa đã trả khi cập nhật đơn nhập hàng {}", code)};
  if (!is_update && kind == kReferSellOrder)
    return {kCashPayment, std::string(kRepayCategory), fmt::format("Hoàn tiền khi hủy đơn hàng {}", code)};
  if (!is_update && kind == kReferImportOrder)
    return {kCashReceipt, std::string(kRecoverCategory), fmt::format("Nhà cung cấp hoàn tiền khi hủy đơn {}", code)};
  if (!is_update && kind == kReferReturnOrder)
    return {kCashReceipt, std::string(kRecoverCategory),
            fmt::format("Khách gửi lại tiền khi hủy đơn trả hàng {}", code)};
  // Reached for an updated return order or an unknown kind. The defaults are a payment with a null
  // category and an empty note, and write_refund_cash_book inserts them without a check, so
  // callers should pass one of the five pairs above.
  return {};
}

}  // namespace

Result<std::optional<Json>> write_refund_cash_book(DbConn& conn, const CashEntryContext& ctx, bool is_update,
                                                   double amount, std::string_view refer_from_name,
                                                   std::string_view order_code, const Json& contact_id) {
  if (amount == 0) return std::optional<Json>();
  const RefundKind kind = refund_kind(is_update, refer_from_name, order_code);
  // The row is put together by hand because it does not go through write_cash_book. Having no
  // referFromId, it is not matched when find_document_cash_books or delete_document_cash_book is
  // given the order's id.
  Json row = Json::object();
  row["contactId"] = contact_id;
  row["time"] = ctx.time;
  row["amount"] = make_json_number(amount);
  row["type"] = kind.type;
  row["note"] = kind.note;
  row["classifyId"] = kind.category;
  row["typeOfMoneyId"] = ctx.type_of_money_id;
  // Reads amount and note back from the row, so both must be set before this line. The category
  // goes in as its label, looked up in the shop row, not as its id.
  row["textSearch"] = search_text_of_values({find_classify_label(ctx.shop, kind.category), row["amount"], row["note"]});
  auto stored = insert_cash_book_row(conn, std::move(row), text_member(ctx.shop, "shopId"), ctx.employee_id);
  if (!stored) return fail(stored.error());
  return std::optional<Json>(std::move(*stored));
}

Result<std::vector<Json>> find_document_cash_books(DbConn& conn, std::string_view shop_id, const Json& refer_from_id,
                                                   std::string_view refer_from_name) {
  return select_rows(conn, "CashBooks",
                     StoreQuery{.filters = {StoreFilter::Eq("shopId", std::string(shop_id)),
                                            StoreFilter::Eq("referFromId", refer_from_id),
                                            StoreFilter::Eq("referFromName", std::string(refer_from_name))}});
}

Status delete_document_cash_book(DbConn& conn, std::string_view shop_id, const Json& refer_from_id,
                                 std::string_view refer_from_name, const Json& time, std::string_view employee_id,
                                 std::string_view action) {
  std::vector<StoreFilter> filters = {StoreFilter::Eq("shopId", std::string(shop_id)),
                                      StoreFilter::Eq("referFromId", refer_from_id),
                                      StoreFilter::Eq("referFromName", std::string(refer_from_name))};
  // A document paid in several parts has several rows, and the time tells them apart. Without it,
  // whichever matching row the store returns first is taken.
  if (is_value_truthy(time)) filters.push_back(StoreFilter::Eq("time", normalize_time_or_keep(time)));
  auto row = select_first_row(conn, "CashBooks", std::move(filters));
  if (!row) return fail(row.error());
  // The outer result carries a store error, the inner optional says whether a row was found.
  // Finding none is success, so repeating the delete does no harm.
  if (!*row) return {};
  // Deleting by cashBookId removes the one row that was read, even when other rows match the same
  // filters.
  auto deleted = delete_rows(conn, "CashBooks", {StoreFilter::Eq("cashBookId", field_or_null(**row, "cashBookId"))});
  if (!deleted) return fail(deleted.error());
  // Works from the copy read before the delete, since the stored row is gone by now. It runs only
  // after the delete succeeded, so a failed delete leaves the money source as it was.
  apply_cash_book_delete_to_sources(conn, **row, shop_id, employee_id, action);
  return {};
}

}  // namespace mirel
