/*
 * Turns money events into signed deltas and adds them to the shop's row, so the debt totals keep
 * up without a recount of the debts. An event about one entry or payment has a handler that reads
 * the payload, picks the buyer or seller side and sets the signs. A document event brings lists of
 * created, deleted and closed debts instead, which are walked row by row. Both roads end in
 * add_shop_debt_totals, which alone touches the table here. Nothing is kept between calls, so the
 * deltas rest on the remain and amount values the payload carries.
 */
#include "modules/money/shop_debt.hpp"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "modules/events/import_export.hpp"
#include "modules/events/money.hpp"
#include "modules/events/refer_names.hpp"
#include "modules/events/rent_order.hpp"
#include "modules/events/sell_order.hpp"
#include "modules/money/book_kinds.hpp"
#include "text/json_fields.hpp"
#include "store/records.hpp"
#include "text/values.hpp"

namespace mirel {

Status add_shop_debt_totals(DbConn& conn, const Json& shop_id, const ShopDebtTotals& d, bool with_totals) {
  std::vector<std::pair<std::string, double>> columns = {{"debtFromBuyer", d.debtFromBuyer},
                                                         {"debtFromSeller", d.debtFromSeller},
                                                         {"noDebtFromSeller", d.noDebtFromSeller},
                                                         {"noDebtFromBuyer", d.noDebtFromBuyer}};
  // Without the flag the two total-count columns stay out of the statement altogether, so values
  // set for them in `d` are ignored.
  if (with_totals) {
    columns.emplace_back("totalNoDebtFromBuyer", d.totalNoDebtFromBuyer);
    columns.emplace_back("totalNoDebtFromSeller", d.totalNoDebtFromSeller);
  }
  auto moved = increment_columns(conn, "Shops", columns, {StoreFilter::Eq("shopId", shop_id)});
  if (!moved) return fail(moved.error());
  return {};
}

namespace {

// `amount` and `count` on the buyer side (sign applied by the caller); the
// total count moves by `total`, by `count` when not given.
ShopDebtTotals buyer_side(double amount, double count, std::optional<double> total = std::nullopt) {
  // Members not named here keep their default 0, so a buyer move leaves the seller columns as they
  // are, and seller_side mirrors it.
  return ShopDebtTotals{
      .debtFromBuyer = amount, .noDebtFromBuyer = count, .totalNoDebtFromBuyer = total.value_or(count)};
}
ShopDebtTotals seller_side(double amount, double count, std::optional<double> total = std::nullopt) {
  return ShopDebtTotals{
      .debtFromSeller = amount, .noDebtFromSeller = count, .totalNoDebtFromSeller = total.value_or(count)};
}

// For events whose payload is not asked for a shop. Handlers that work on a whole pay-book entry
// use that entry's own shopId instead.
Json session_shop(const Session& session) { return Json(session.shopId); }

// 1 when the payload's moneyPay equals its moneyNeedPay exactly, else 0.
double paid_in_full(const Json& payload) {
  // The result is used as a count of debts closed: 300 paid of 500 needed gives 0, so the debt
  // stays counted as open, and 500 of 500 gives 1.
  return number_field(payload, "moneyPay") == number_field(payload, "moneyNeedPay") ? 1.0 : 0.0;
}

}  // namespace

double open_debt_count(const Json& pay_book) {
  const Json& remain = field_or_null(pay_book, "remain");
  // A null remain means the entry does not say what is left, so its full amount stands in: amount
  // 500 without remain counts as 1. Rounding keeps residue of double arithmetic from holding a
  // debt open: a remain of 0.0000001 counts as 0.
  const double left = remain.is_null() ? number_field(pay_book, "amount") : read_json_f64(remain);
  return round6(left) > 0 ? 1.0 : 0.0;
}

Status apply_pay_book_amount_to_shop_totals(DbConn& conn, const Json& pay_book) {
  const double amount = number_field(pay_book, "amount");
  const double open = open_debt_count(pay_book);
  // The explicit 1 separates the total count from the open count: an entry already paid off
  // (remain 0) adds 0 to the open count but still 1 to the total.
  const auto deltas =
      integer_field(pay_book, "type") == kContactOwesShop ? buyer_side(amount, open, 1) : seller_side(amount, open, 1);
  return add_shop_debt_totals(conn, field_or_null(pay_book, "shopId"), deltas, true);
}

Status apply_pay_book_remain_to_shop_totals(DbConn& conn, const Json& pay_book) {
  const double remain = number_field(pay_book, "remain");
  // A debt paid off was taken off the open count by the payment that ended it.
  const double open = open_debt_count(pay_book);
  // Starts as all zeros, which is what an entry of any type not listed below sends on.
  ShopDebtTotals deltas;
  switch (integer_field(pay_book, "type")) {
    case kShopOwesContact:
      // With remain 200 this moves the seller side by -200, open count -1 and total count -1; with
      // remain 0 it moves 0, 0 and -1.
      deltas = seller_side(-remain, -open, -1);
      break;
    case kContactOwesShop:
      deltas = buyer_side(-remain, -open, -1);
      break;
    default:
      break;
  }
  return add_shop_debt_totals(conn, field_or_null(pay_book, "shopId"), deltas, true);
}

double count_debts_settled_by_payment(const Json& payload, const Json& amounts) {
  if (!amounts.is_object()) return 0;
  const Json& debts = field_or_null(payload, "mapPayBooks");
  double count = 0;
  for (const auto& [id, paid] : amounts.items()) {
    // A debt id that the payload's map does not hold is skipped, so it adds nothing to the count.
    const Json& debt = field_or_null(debts, id);
    if (!debt.is_object()) continue;
    // Both tests are needed: a debt with something left was not closed, and a share of 0 closed
    // nothing. For shares a: 100 and b: 50, with a at remain 0 and b at remain 20, the count is 1.
    if (number_field(debt, "remain") == 0 && read_json_f64(paid) > 0) count += 1;
  }
  return count;
}

Status apply_pay_book_change_to_shop_totals(DbConn& conn, const PayBookChanges& changes) {
  // The three lists differ in shape: created and closed hold the entries themselves, while a
  // deleted removal wraps its entry in "payBook". Every row makes its own update on its own shop,
  // so rows before a failing one have already moved the totals when the error is returned.
  for (const Json& row : changes.created)
    if (auto st = apply_pay_book_amount_to_shop_totals(conn, row); !st) return st;
  for (const Json& removal : changes.deleted)
    if (auto st = apply_pay_book_remain_to_shop_totals(conn, field_or_null(removal, "payBook")); !st) return st;
  for (const Json& summary : changes.closed)
    if (auto st = apply_pay_book_remain_to_shop_totals(conn, summary); !st) return st;
  return {};
}

Status on_create_pay_book_shop_totals(DbConn& conn, const Session&, const Json& payload) {
  return apply_pay_book_amount_to_shop_totals(conn, field_or_null(payload, "payBook"));
}

Status on_update_pay_book_shop_totals(DbConn& conn, const Session&, const Json& payload) {
  const Json& body = field_or_null(payload, "body");
  // Only an edit of the amount concerns the totals; other edits return before either of the two
  // moves below.
  if (!truthy_field(body, "amount")) return {};
  const Json& before = field_or_null(payload, "payBook");
  // An edit is the old entry taken out and the new one counted in. Going from amount 500, remain
  // 500 to amount 700 moves the debt by -500 and then +700, while the open and total counts go
  // down one and up one again.
  if (auto st = apply_pay_book_remain_to_shop_totals(conn, before); !st) return st;
  // The body holds just the edited fields, so it is laid over the stored entry; type, shopId and
  // remain come from the stored entry unless the body gives them. The copy keeps the payload
  // unchanged.
  Json after = before.is_object() ? before : Json::object();
  if (body.is_object())
    for (const auto& [key, value] : body.items()) after[key] = value;
  return apply_pay_book_amount_to_shop_totals(conn, after);
}

Status on_delete_pay_book_shop_totals(DbConn& conn, const Session&, const Json& payload) {
  return apply_pay_book_remain_to_shop_totals(conn, field_or_null(payload, "payBook"));
}

Status on_pay_order_shop_totals(DbConn& conn, const Session& session, const Json& payload) {
  const Json& name = field_or_null(payload, "orderName");
  // The string test has to come before get_ref below, which throws on a JSON value of another
  // type.
  if (!truthy_field(payload, "payBook") || !name.is_string()) return {};
  const Json& order = field_or_null(payload, "order");
  const double paid = number_field(payload, "moneyPay");
  const double c = paid_in_full(payload);
  const std::string& kind = name.get_ref<const std::string&>();
  // The order's state decides whether the payment touches a total: a sell order counts only once
  // completed, an import only once received, a return order in any state. Anything else falls
  // through and moves nothing.
  if (kind == kReferSellOrder && integer_field(order, "statusOfOrder") == kOrderCompleted)
    return add_shop_debt_totals(conn, session_shop(session), buyer_side(-paid, -c), true);
  if ((kind == kReferImportOrder && integer_field(order, "status") == kImportReceived) || kind == kReferReturnOrder)
    return add_shop_debt_totals(conn, session_shop(session), seller_side(-paid, -c), true);
  return {};
}

Status on_cashback_shop_totals(DbConn& conn, const Session& session, const Json& payload) {
  if (!truthy_field(payload, "payBook")) return {};
  // Cashback is something the shop owes the customer, hence the seller side below although the
  // order is a sale.
  if (integer_field(field_or_null(payload, "order"), "statusOfOrder") != kOrderCompleted) return {};
  return add_shop_debt_totals(conn, session_shop(session),
                              seller_side(-number_field(payload, "moneyPay"), -paid_in_full(payload)), true);
}

Status on_pay_pay_book_v2_shop_totals(DbConn& conn, const Session& session, const Json& payload) {
  const double amount = number_field(payload, "amount");
  const double completed = number_field(payload, "countCompleted");
  // Any type other than kContactPaysShop lands on the seller side. No separate total is passed, so
  // both counts move together: amount 300 with countCompleted 2 gives -300, -2 and -2.
  const auto deltas = integer_field(payload, "type") == kContactPaysShop ? buyer_side(-amount, -completed)
                                                                          : seller_side(-amount, -completed);
  return add_shop_debt_totals(conn, session_shop(session), deltas, true);
}

Status on_cancel_pay_data_shop_totals(DbConn& conn, const Session&, const Json& payload) {
  // Here "payBook" is the payment being cancelled, and the debts it paid are in mapRelatePayBook.
  // Their remain must still be the one from before the cancellation, since a remain of 0 is how a
  // debt that will open again is recognised.
  const Json& payment = field_or_null(payload, "payBook");
  const Json& related = field_or_null(payload, "mapRelatePayBook");
  const Json& shares = field_or_null(payment, "mapAmount");
  double settled = 0;
  const Json& ids = field_or_null(payment, "payForIds");
  if (ids.is_array())
    for (const Json& id : ids) {
      const std::string key = id.is_string() ? id.get<std::string>() : std::string();
      const Json& debt = field_or_null(related, key);
      // A debt with something left was open already, so cancelling the payment must not count it
      // as opened a second time.
      if (!debt.is_object() || number_field(debt, "remain") != 0) continue;
      if (number_field(shares, key) > 0) settled += 1;
    }
  // The signs are positive because cancelling puts the debt back. A payment of 300, split as 200
  // on a debt at remain 0 and 100 on one at remain 50, gives +300 and a count of +1.
  const double amount = number_field(payment, "amount");
  ShopDebtTotals deltas;
  switch (integer_field(payment, "type")) {
    case kShopPaysContact:
      deltas = seller_side(amount, settled);
      break;
    case kContactPaysShop:
      deltas = buyer_side(amount, settled);
      break;
    default:
      break;
  }
  return add_shop_debt_totals(conn, field_or_null(payment, "shopId"), deltas, true);
}

Status on_clearing_debt_shop_totals(DbConn& conn, const Session& session, const Json& payload) {
  // Clearing sets what the contact owes against what the shop owes, so one amount comes off both
  // sides, while the closed debts are counted per side.
  const double amount = number_field(payload, "totalAmount");
  return add_shop_debt_totals(conn, session_shop(session),
                              ShopDebtTotals{.debtFromBuyer = -amount,
                                             .debtFromSeller = -amount,
                                             .noDebtFromSeller = -number_field(payload, "countFromSellerCompleted"),
                                             .noDebtFromBuyer = -number_field(payload, "countFromBuyerCompleted")},
                              false);
}

Status on_cancel_clearing_debt_shop_totals(DbConn& conn, const Session& session, const Json& payload) {
  const double amount = number_field(payload, "amount");
  // This payload brings no ready counts, so each side's are worked out from its own map of shares
  // against the shared mapPayBooks.
  const double seller = count_debts_settled_by_payment(payload, field_or_null(payload, "mapSellerAmount"));
  const double buyer = count_debts_settled_by_payment(payload, field_or_null(payload, "mapBuyerAmount"));
  return add_shop_debt_totals(conn, session_shop(session),
                              ShopDebtTotals{.debtFromBuyer = amount,
                                             .debtFromSeller = amount,
                                             .noDebtFromSeller = seller,
                                             .noDebtFromBuyer = buyer,
                                             .totalNoDebtFromBuyer = buyer,
                                             .totalNoDebtFromSeller = seller},
                              true);
}

Status on_pay_book_changes_shop_totals(DbConn& conn, const PayBookChanges& changes) {
  return apply_pay_book_change_to_shop_totals(conn, changes);
}

namespace {

// Gives the document events the signature the table needs. Session and payload are dropped because
// each changed row names its own shop.
Status changes_step(DbConn& conn, const Session&, const Json&, PayBookChanges& changes) {
  return on_pay_book_changes_shop_totals(conn, changes);
}

// The first nine events are worked out from their payload alone; the rest go through changes_step
// and depend on the pay-book changes collected for the event. An event moved from one group to the
// other must not be counted both ways.
constexpr MoneyStep kShopDebtSteps[] = {
    {kCreatePayBook, kShopStep, payload_only_step<on_create_pay_book_shop_totals>},
    {kUpdatePayBook, kShopStep, payload_only_step<on_update_pay_book_shop_totals>},
    {kDeletePayBook, kShopStep, payload_only_step<on_delete_pay_book_shop_totals>},
    {kPayOrder, kShopStep, payload_only_step<on_pay_order_shop_totals>},
    {kCashbackCreate, kShopStep, payload_only_step<on_cashback_shop_totals>},
    {kPayPayBookV2, kShopStep, payload_only_step<on_pay_pay_book_v2_shop_totals>},
    {kCancelPayData, kShopStep, payload_only_step<on_cancel_pay_data_shop_totals>},
    {kClearingDebt, kShopStep, payload_only_step<on_clearing_debt_shop_totals>},
    {kCancelClearingDebt, kShopStep, payload_only_step<on_cancel_clearing_debt_shop_totals>},
    {kCreateSellOrder, kShopStep, changes_step},
    {kUpdateSellOrder, kShopStep, changes_step},
    {kChangeStatusSellOrder, kShopStep, changes_step},
    {kCreateReturnOrder, kShopStep, changes_step},
    {kCreateReturnImport, kShopStep, changes_step},
    {kProcessCancelRentOrder, kShopStep, changes_step},
    {kProcessCompleteRentOrder, kShopStep, changes_step},
    {kChangeStatusImportOrder, kShopStep, changes_step},
    {kCancelReturnOrder, kShopStep, changes_step},
    {kChangePriceImport, kShopStep, changes_step},
    {kUpdateImportOrder, kShopStep, changes_step},
    {kCancelReturnImport, kShopStep, changes_step},
};

}  // namespace

std::span<const MoneyStep> shop_debt_steps() { return kShopDebtSteps; }

}  // namespace mirel
