/*
 * Keeps the cash-book rows of a rental in step with the money sources. Inserts go through
 * insert_rent_cash_book and deletions through delete_receipt_and_move_back; both change the row
 * first and then meet in move_rent_money_source, which decides whether a refused move may be
 * passed over. Handing a deposit receipt to another customer changes contact and text only, so it
 * moves no money. An error from the move arrives when the row is already changed, so callers must
 * pass it on for the transaction to be undone.
 */
#include "modules/rent_order/rent_receipts.hpp"

#include <cmath>
#include <cstdio>
#include <vector>

#include <fmt/format.h>

#include "base/log_line.hpp"
#include "modules/events/refer_names.hpp"
#include "modules/events/rent_order.hpp"
#include "modules/events/sell_order.hpp"
#include "modules/money/book_kinds.hpp"
#include "modules/orders/store.hpp"
#include "store/records.hpp"
#include "text/json_fields.hpp"
#include "text/time.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

using F = StoreFilter;

// This one answers an entry that names its row by cashBookId; the next one answers an entry that
// has to be matched by its content.
const char* const kReceiptNotFound = "Không tìm thấy phiếu thu tương ứng giao dịch cần xóa.";
const char* const kReceiptUnclear = "Không xác định được phiếu thu tương ứng giao dịch cần xóa.";

// Deletes the row and takes back what it did to its source.
Status delete_receipt_and_move_back(DbConn& conn, const Json& row, std::string_view shop_id,
                                    std::string_view employee_id, std::string_view action) {
  // The reversal below is worked out from the copy in `row`, so it does not need the deleted
  // record. A failed deletion returns before any money is moved.
  if (auto removed = delete_document_cash_books(conn, shop_id, {row}); !removed) return removed;
  return move_rent_money_source(conn, shop_id, employee_id, cash_book_reversal_amount(row), action);
}

// Needed because a row fetched by primary key alone could belong to another shop, another order or
// another kind of document.
bool is_rent_receipt_of(const Json& row, std::string_view shop_id, std::string_view order_id) {
  return read_string_field(row, "shopId") == shop_id && read_string_field(row, "referFromId") == order_id &&
         read_string_field(row, "referFromName") == kReferRentOrder;
}

// Shared by the first writing of the receipt and by move_deposit_receipt, so a note made again for
// a new customer keeps the same wording.
std::string deposit_receipt_note(const Json& order, std::string_view name) {
  return fmt::format("Cọc giữ ngày đơn thuê {} của {}", pick_order_code(order), name);
}

}  // namespace

std::string customer_display_name(const std::optional<Json>& customer) {
  return format_js_text(customer ? member_of(*customer, "fullName") : nullptr);
}

Status move_rent_money_source(DbConn& conn, std::string_view shop_id, std::string_view employee_id,
                              const MoneySourceMovement& movement, std::string_view action) {
  auto moved = record_money_source_movements(conn, shop_id, employee_id, {&movement, 1}, action);
  // Success is tested first, so error() is read only on a failure. Returning `moved` covers both a
  // recorded move and an error that must stop the request; only INVALID_DATA goes on to the log
  // line.
  if (moved || moved.error().code() != "INVALID_DATA") return moved;
  write_log_line(stderr, fmt::format("\tThuê: bỏ qua nguồn tiền ({}): {}", action, moved.error().text()));
  return {};
}

Result<Json> insert_rent_cash_book(DbConn& conn, const Json& shop, const Json& order, const Json& time, double amount,
                                   const Json& type_of_money_id, std::string_view note, std::string_view employee_id,
                                   std::string_view action) {
  const std::string shop_id = read_string_field(shop, "shopId");
  Json row = Json::object();
  row["contactId"] = clone_field_value(order, "contactId");
  row["referFromId"] = clone_field_value(order, "orderId");
  row["referFromName"] = std::string(kReferRentOrder);
  row["time"] = time;
  row["amount"] = make_json_number(amount);
  row["type"] = kCashReceipt;
  row["note"] = std::string(note);
  row["classifyId"] = std::string(kRentIncomeClassifyId);
  row["typeOfMoneyId"] = type_of_money_id;
  // Built from the same amount and note as the row. Whoever changes either of them later must
  // rebuild this text as well, as move_deposit_receipt does.
  row["textSearch"] = cash_book_search_text(shop, kRentIncomeClassifyId, amount, note);
  auto inserted = insert_cash_book_row(conn, std::move(row), shop_id, employee_id);
  if (!inserted) return fail(inserted.error());
  // The source is moved by the amount just booked, and only after the insert succeeded, so a
  // failed insert leaves the balances alone.
  const MoneySourceMovement movement{type_of_money_id, amount};
  if (auto moved = move_rent_money_source(conn, shop_id, employee_id, movement, action); !moved)
    return fail(moved.error());
  return inserted;
}

// Has no test for an amount of 0, unlike the pickup receipt: the caller decides whether there is a
// deposit to book.
Result<Json> insert_deposit_receipt(DbConn& conn, const Json& shop, const Json& order, const std::string& name,
                                    const Json& time, double amount, const Json& type_of_money_id,
                                    std::string_view employee_id) {
  const std::string note = deposit_receipt_note(order, name);
  return insert_rent_cash_book(conn, shop, order, time, amount, type_of_money_id, note, employee_id,
                               kCreateRentOrder);
}

Result<std::optional<Json>> insert_pickup_pay_receipt(DbConn& conn, const Json& shop, const Json& order,
                                                      const std::string& name, const Json& time, double amount,
                                                      const Json& type_of_money_id, std::string_view employee_id) {
  // An empty optional is a success without a row; a failure comes back through the outer Result.
  // Callers have to test both before using a row.
  if (amount == 0 || std::isnan(amount)) return std::optional<Json>();
  const std::string note =
      fmt::format("Thu tiền khi khách nhận đồ thuê của đơn {} của {}", pick_order_code(order), name);
  auto row = insert_rent_cash_book(conn, shop, order, time, amount, type_of_money_id, note, employee_id,
                                   kProcessPickupRentOrder);
  if (!row) return fail(row.error());
  return std::optional<Json>(std::move(*row));
}

Status move_deposit_receipt(DbConn& conn, const Json& shop, std::string_view order_id, std::string_view contact_id,
                            const Json& full_name, const Json& stored_order) {
  const std::string shop_id = read_string_field(shop, "shopId");
  auto receipt = select_first_row(conn, "CashBooks",
                                  {F::Eq("shopId", shop_id), F::Eq("referFromId", std::string(order_id)),
                                   F::Eq("referFromName", std::string(kReferRentOrder)), F::Eq("type", kCashReceipt),
                                   F::Eq("classifyId", std::string(kRentIncomeClassifyId))});
  if (!receipt) return fail(receipt.error());
  if (!*receipt) return {};
  const std::string note = deposit_receipt_note(stored_order, format_js_text(&full_name));
  // The amount is read back from the stored receipt because the search text contains it. Only
  // these three keys are sent, and no money source is moved.
  const Json changes = {
      {"contactId", std::string(contact_id)},
      {"note", note},
      {"textSearch", cash_book_search_text(shop, kRentIncomeClassifyId, number_field(**receipt, "amount"), note)}};
  return update_document_cash_book(conn, **receipt, changes);
}

Status remove_rent_payment_receipt(DbConn& conn, const Json& entry, std::string_view order_id,
                                   std::string_view shop_id, std::string_view employee_id) {
  if (!entry.is_object() || !truthy_field(entry, "moneyPay")) return {};
  Json receipt;
  if (truthy_field(entry, "cashBookId")) {
    auto row = select_row_by_pk(conn, "CashBooks", read_string_field(entry, "cashBookId"));
    if (!row) return fail(row.error());
    if (!*row || !is_rent_receipt_of(**row, shop_id, order_id)) return fail(make_invalid_data_error(kReceiptNotFound));
    receipt = std::move(**row);
  } else {
    // Without an id the row must be recognised by type, amount, source and instant together, since
    // one order can hold several receipts.
    auto rows = select_cash_books_by_refer(conn, shop_id, order_id, kReferRentOrder);
    if (!rows) return fail(rows.error());
    const auto paid_at = instant_field(entry, "time");
    // Points into `rows`, which must stay unchanged until the chosen row is copied out below.
    std::vector<const Json*> found;
    for (const Json& row : *rows) {
      if (integer_field(row, "type") != kCashReceipt) continue;
      if (!compare_loose_values(member_of(row, "amount"), member_of(entry, "moneyPay"))) continue;
      if (!compare_loose_values(member_of(row, "typeOfMoneyId"), member_of(entry, "typeOfMoneyId"))) continue;
      const auto at = instant_field(row, "time");
      // An entry without a readable time matches no row and so ends in the refusal below, even if
      // amount and source agree.
      if (paid_at && at && *paid_at == *at) found.push_back(&row);
    }
    // Guessing is refused in both directions: no match, or for example two receipts of 200000 from
    // one source at the same instant, where `found` holds 2 rows and nothing is deleted.
    if (found.size() != 1) return fail(make_invalid_data_error(kReceiptUnclear));
    receipt = *found.front();
  }
  return delete_receipt_and_move_back(conn, receipt, shop_id, employee_id, kCancelPayData);
}

Status remove_cashback_receipt(DbConn& conn, std::string_view employee_id, std::string_view order_id,
                               std::string_view shop_id, const Json& time, double amount) {
  auto rows = select_cash_books_by_refer(conn, shop_id, order_id, kReferRentOrder);
  if (!rows) return fail(rows.error());
  const auto paid_at = time_value_to_millis(time);
  // An unreadable time cannot identify a voucher, so this ends as a success with nothing deleted,
  // where remove_rent_payment_receipt would refuse.
  if (!paid_at) return {};
  for (const Json& row : *rows) {
    if (integer_field(row, "type") != kCashPayment || number_field(row, "amount") != amount) continue;
    // `paid_at` is known to hold a value here, so a row without a readable time never compares
    // equal.
    if (instant_field(row, "time") != paid_at) continue;
    // Returns from inside the loop, so of two identical vouchers one call removes just the first.
    return delete_receipt_and_move_back(conn, row, shop_id, employee_id, kCashbackDelete);
  }
  return {};
}

}  // namespace mirel
