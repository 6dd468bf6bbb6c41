/*
 * Moves the cash receipts of a split order over to the two orders that replace it. The work has
 * two phases: place_payment first shares the receipts out in memory, and repoint_receipt writes
 * only after every payment is placed and every receipt is used up. The ReceiptShare list carries
 * the plan from one phase to the other. That order is what lets a mismatch be refused before any
 * row has changed.
 */
#include "modules/money/order_books.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "modules/money/book_shop.hpp"
#include "modules/money/cashbook.hpp"
#include "modules/money/display_text.hpp"
#include "modules/events/refer_names.hpp"
#include "modules/events/sell_order.hpp"
#include "modules/money/book_kinds.hpp"
#include "modules/money/order_cash.hpp"
#include "text/json_fields.hpp"
#include "store/records.hpp"
#include "text/time.hpp"
#include "text/values.hpp"

namespace mirel {

ApiError split_payment_mismatch_error() {
  return make_invalid_data_error("Khoản thanh toán và phiếu thu của đơn không khớp. Vui lòng kiểm tra trước khi tách đơn.");
}

bool split_payment_matches_receipt(const Json& payment, const Json& receipt) {
  return field_or_null(receipt, "typeOfMoneyId") == field_or_null(payment, "typeOfMoneyId") &&
         same_instant(field_or_null(receipt, "time"), field_or_null(payment, "time"));
}

namespace {

// One receipt of the parent order and what the new orders drew from it.
struct ReceiptShare {
  // The row as loaded, kept whole because further shares are written as copies of it.
  Json row;
  // Starts at the receipt's amount and falls with each draw; the split is accepted only if it ends
  // at exactly 0.
  double remaining = 0;
  std::vector<std::pair<std::string, double>> shares;  // order id -> amount, one per order
};

// Draws one payment of `order_id` from the receipts; false when it cannot be
// placed whole.
bool place_payment(std::vector<ReceiptShare>& receipts, const std::string& order_id, const Json& payment) {
  // A payment that is not an object counts as 0 and is placed without drawing on anything.
  double left = payment.is_object() ? number_field(payment, "amount") : 0.0;
  for (ReceiptShare& receipt : receipts) {
    if (!(left > 0)) break;
    if (!(receipt.remaining > 0) || !split_payment_matches_receipt(payment, receipt.row)) continue;
    // One payment may span several receipts. A payment of 500 against matching receipts of 300 and
    // 400 takes 300, then 200, and leaves 200 on the second for later payments.
    const double take = std::min(left, receipt.remaining);
    // Repeated draws by one order add up in a single share, so an order gets at most one row from
    // each receipt.
    auto share =
        std::find_if(receipt.shares.begin(), receipt.shares.end(), [&](const auto& s) { return s.first == order_id; });
    if (share == receipt.shares.end())
      receipt.shares.emplace_back(order_id, take);
    else
      share->second += take;
    receipt.remaining -= take;
    left -= take;
  }
  return left == 0;
}

// Points the receipt at its first share and writes a copy per further share.
Status repoint_receipt(DbConn& conn, const Session& session, const Json& shop, const ReceiptShare& receipt,
                       const std::string& note) {
  const Json label = find_classify_label(shop, field_or_null(receipt.row, "classifyId"));
  for (std::size_t i = 0; i < receipt.shares.size(); ++i) {
    const auto& [order_id, amount] = receipt.shares[i];
    const Json money = make_json_number(amount);
    const Json changes = {{"amount", money},
                          {"referFromId", order_id},
                          {"note", note},
                          {"textSearch", search_text_of_values({label, money, Json(note)})}};
    // The first share reuses the stored row, so the receipt keeps its cashBookId. A receipt of 400
    // shared 300 and 100 becomes this row at 300 plus one new row at 100.
    if (i == 0) {
      auto updated = update_rows(conn, "CashBooks", changes,
                                 {StoreFilter::Eq("cashBookId", field_or_null(receipt.row, "cashBookId"))});
      if (!updated) return fail(updated.error());
      continue;
    }
    Json copy = merge_object_fields(&receipt.row, changes);
    // The copy is a row of its own and must not carry the original's key or timestamps into the
    // insert.
    for (const char* key : {"cashBookId", "createdAt", "updatedAt"}) copy.erase(key);
    auto inserted =
        insert_cash_book_row(conn, std::move(copy), session.shopId, text_member(receipt.row, "employeeId"));
    if (!inserted) return fail(inserted.error());
  }
  return {};
}

}  // namespace

Status split_order_cash_books(DbConn& conn, const Session& session, const Json& payload) {
  auto shop = load_book_shop(conn, session.shopId);
  if (!shop) return fail(shop.error());
  const Json& parent = field_or_null(payload, "order");
  auto rows = find_document_cash_books(conn, session.shopId, field_or_null(parent, "orderId"), kReferSellOrder);
  if (!rows) return fail(rows.error());
  std::vector<ReceiptShare> receipts;
  for (Json& row : *rows)
    if (integer_field(row, "type") == kCashReceipt) {
      // Read before the row is moved into the list, because `row` no longer holds its fields
      // afterwards.
      const double amount = number_field(row, "amount");
      receipts.push_back(ReceiptShare{std::move(row), amount, {}});
    }
  // order1 draws first, so where both orders share a receipt, order1 keeps the original row and
  // order2 gets the copy.
  for (const auto& [order_key, list_key] :
       {std::pair{"order1", "arrayPay1Info"}, std::pair{"order2", "arrayPay2Info"}}) {
    const std::string order_id = text_member(field_or_null(payload, order_key), "orderId");
    const Json& payments = field_or_null(payload, list_key);
    if (!payments.is_array()) continue;
    for (const Json& payment : payments)
      if (!place_payment(receipts, order_id, payment)) return fail(split_payment_mismatch_error());
  }
  // Money left over means the new orders' payments do not explain the whole receipt. This must
  // stay ahead of the write loop below.
  for (const ReceiptShare& receipt : receipts)
    if (receipt.remaining != 0) return fail(split_payment_mismatch_error());
  const std::string note =
      fmt::format("Chuyển khoản thu từ đơn {} vào đơn được tách", order_code_for_cash_book(parent));
  for (const ReceiptShare& receipt : receipts)
    if (auto st = repoint_receipt(conn, session, *shop, receipt, note); !st) return st;
  return {};
}

namespace {

constexpr MoneyStep kSplitCashSteps[] = {
    {kSplitPreOrder, kCashBookStep, payload_only_step<split_order_cash_books>},
};

}  // namespace

std::span<const MoneyStep> split_cash_steps() { return kSplitCashSteps; }

}  // namespace mirel
