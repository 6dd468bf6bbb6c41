// Undoes a booked counter offset when its order is cancelled. The check reads
// everything the booking wrote and refuses while any of it has moved since
// (another payment on the order's debt, cash that no longer adds up, a used
// debt paid back elsewhere, a source order gone); the application then gives
// every amount back on the same rows, in the same transaction.
#include <cmath>
#include <string>

#include "modules/money/book_kinds.hpp"
#include "modules/money/order_books.hpp"
#include "modules/orders/store.hpp"
#include "modules/sell_order/order_amounts.hpp"
#include "modules/sell_order/pos_offset.hpp"
#include "store/records.hpp"
#include "text/json_fields.hpp"
#include "text/time.hpp"
#include "text/values.hpp"
#include "modules/events/refer_names.hpp"
#include "shop/shop_record.hpp"

namespace mirel {

namespace {

constexpr const char* kOffsetGone = "Cấn trừ của đơn không còn hiệu lực.";
constexpr const char* kHasReturns =
    "Đơn hàng đã có phiếu trả hàng. Vui lòng hủy các phiếu trả hàng trước khi hủy đơn này.";
// Sent by unchanged_root for each way the order's debt can differ: the debt is gone, its paid
// amount has moved, or the entries paying it are not the one expected.
constexpr const char* kRootMoved =
    "Đơn đã có thanh toán hoặc cấn trừ khác sau khi tạo. Vui lòng hủy các giao dịch đó trước khi hủy đơn.";
constexpr const char* kCashMismatch = "Phiếu thu/chi không khớp số tiền đã trả. Vui lòng đối soát trước khi hủy đơn.";
// Covers both a used debt that is no longer live and one whose paid amount has fallen below the
// share; a missing source order has its own message in find_offset_source_order.
constexpr const char* kUsedDebtMoved = "Khoản nợ nguồn đã thay đổi, không thể hoàn cấn trừ.";

// The order's identity as the reversal reads it.
struct OffsetOwner {
  std::string shopId;
  std::string orderId;
  std::string contactId;
};

OffsetOwner owner_of(const Json& order) {
  return {read_string_field(order, "shopId"), read_string_field(order, "orderId"),
          read_string_field(order, "contactId")};
}

// A sale cannot drop its offset while returns of it still stand.
Status ensure_no_standing_returns(DbConn& conn, const OffsetOwner& owner) {
  // Returns sit in the same table as sales and point to their sale through parentId, so one count
  // finds them.
  auto standing = count_rows_where(conn, "SellOrders",
                                   {StoreFilter::Eq("shopId", owner.shopId), StoreFilter::Eq("parentId", owner.orderId),
                                    StoreFilter::Eq("statusOfOrder", 7)});
  if (!standing) return fail(standing.error());
  if (*standing > 0) return fail(make_invalid_data_error(kHasReturns));
  return {};
}

// The order's own debt must carry exactly the offset, paid by the offset's own
// clearing entry and nothing else. Gives that debt entry.
Result<Json> unchanged_root(DbConn& conn, const OffsetOwner& owner, const Json& record) {
  const Json& root_id = field_or_null(record, "rootId");
  auto root = select_first_row(conn, "PayBooks",
                               {StoreFilter::Eq("shopId", owner.shopId), StoreFilter::Eq("payBookId", root_id),
                                StoreFilter::Eq("aliveStatus", kAlive)});
  if (!root) return fail(root.error());
  // Collects the contact's live entries that list this debt in payForIds, so that a payment made
  // after the booking shows up as an extra row.
  auto payments = select_rows(
      conn, "PayBooks",
      StoreQuery{.filters = {StoreFilter::Eq("shopId", owner.shopId), StoreFilter::Eq("contactId", owner.contactId),
                             StoreFilter::Eq("aliveStatus", kAlive), StoreFilter::HasAll("payForIds", {root_id})}});
  if (!payments) return fail(payments.error());
  // The clearing entry depends on the direction: a return's debt is paid by the entry stored as
  // sellerId, a sale's by the one stored as buyerId.
  const std::string expected = read_string_field(record, is_return_offset(record) ? "sellerId" : "buyerId");
  // With an offset of 300, the debt must show paid 300 and have one payer. A later payment of 50
  // gives paid 350 and two payers, and either is enough to refuse. The null test has to come first
  // because the next term reads the row.
  const bool unchanged = *root && round6(number_field(**root, "paid")) == round6(number_field(record, "amount")) &&
                         payments->size() == 1 && read_string_field(payments->front(), "payBookId") == expected;
  if (!unchanged) return fail(make_invalid_data_error(kRootMoved));
  return **root;
}

// The order's cash entries must still add up to what it paid besides the offset.
Status ensure_cash_matches(DbConn& conn, const OffsetOwner& owner, const Json& order, const Json& record) {
  const bool is_return = is_return_offset(record);
  auto rows = select_cash_books_by_refer(conn, owner.shopId, owner.orderId, is_return ? kReferReturnOrder : kReferSellOrder);
  if (!rows) return fail(rows.error());
  // moneyPay includes the offset, so cash accounts for the rest: moneyPay 500 with an offset of
  // 300 leaves 200 to be found in the cash entries.
  const double due = round6(number_field(order, "moneyPay") - number_field(record, "amount"));
  // With no cash entries the sum is 0, so an order paid by the offset alone passes when due is 0.
  // One entry of the wrong type, without a positive amount or without a typeOfMoneyId refuses the
  // reversal even if the total agrees.
  const bool matches = std::isfinite(due) && !(due < 0) && !any_money_row_not_of_type(*rows, is_return ? kCashPayment : kCashReceipt) &&
                       round6(sum_amount_field(*rows)) == due;
  if (!matches) return fail(make_invalid_data_error(kCashMismatch));
  return {};
}

// Each used debt must still be live and show at least the share taken from it.
Result<std::vector<Json>> unchanged_used_debts(DbConn& conn, const OffsetOwner& owner, const Json& record) {
  std::vector<Json> used;
  const Json map = object_field_or_empty(record, "mapAmount");
  // mapAmount is keyed by payBookId and holds the share taken from that debt.
  for (auto it = map.begin(); it != map.end(); ++it) {
    auto debt =
        select_first_row(conn, "PayBooks",
                         {StoreFilter::Eq("shopId", owner.shopId), StoreFilter::Eq("contactId", owner.contactId),
                          StoreFilter::Eq("payBookId", it.key()), StoreFilter::Eq("aliveStatus", kAlive)});
    if (!debt) return fail(debt.error());
    const double share = read_number_or_zero(&it.value());
    // A paid amount above the share is accepted, since other payments may have reached the same
    // debt. Paid 100 against a share of 120 means part of the offset is already undone. The
    // negated comparison also refuses NaN.
    if (!*debt || !(number_field(**debt, "paid") >= share)) return fail(make_invalid_data_error(kUsedDebtMoved));
    used.push_back(std::move(**debt));
  }
  // The orders found are dropped here; the lookup is made for its errors, so a missing source
  // stops the reversal before anything is written. A debt without a referFromId passes unless its
  // kept-excess booking is still pending.
  for (const Json& debt : used) {
    if (auto source = find_offset_source_order(conn, debt); !source) return fail(source.error());
  }
  return used;
}

// Gives the used debts their shares back and takes them off the source
// orders; answers how many of the debts had been closed by the offset.
Result<int> give_back_used_debts(DbConn& conn, const OffsetOwner& owner, const Json& record,
                                 const std::vector<Json>& used) {
  const Json map = object_field_or_empty(record, "mapAmount");
  int closed = 0;
  for (const Json& debt : used) {
    const std::string id = read_string_field(debt, "payBookId");
    const double share = number_field(map, id);
    // The negative share runs the booking's payment backwards, starting from the debt as the plan
    // read it, so the plan must still match the stored row.
    if (auto given_back = pay_debt_share(conn, Json(id), debt, -share); !given_back) return fail(given_back.error());
    // Lowers the source order's moneyPay and moneyFromDebt by the share. The order is read again
    // on each call, so two debts from one order subtract one after the other.
    if (auto refunded = apply_offset_to_source_order(conn, debt, -share); !refunded) return fail(refunded.error());
    // This remain was read before the share went back, so 0 marks a debt that was fully paid and
    // now becomes open again.
    if (number_field(debt, "remain") == 0) ++closed;
  }
  return closed;
}

}  // namespace

// Gives a copy, so the record stays usable after the order's extraInfo is replaced. An empty
// object stands for a missing or malformed record at either level.
Json clone_pos_debt_offset(const Json& order) {
  const Json* extra = member_of(order, "extraInfo");
  const Json* record = extra != nullptr && extra->is_object() ? member_of(*extra, "posDebtOffset") : nullptr;
  return record != nullptr && record->is_object() ? *record : Json::object();
}

// A record without a direction, or with another text in it, counts as a sale.
bool is_return_offset(const Json& record) { return read_string_field(record, "direction") == "return"; }

// Runs the checks and hands back the rows they read, which the application needs for its amounts
// and counters. The first failed check decides the message.
Result<PosDebtOffsetReversalPlan> prepare_pos_debt_offset_reversal(DbConn& conn, const Json& order) {
  const Json record = clone_pos_debt_offset(order);
  // The canceledAt mark stops a second reversal, which would give the same shares back twice.
  if (record.empty() || truthy_field(record, "canceledAt")) return fail(make_invalid_data_error(kOffsetGone));
  const OffsetOwner owner = owner_of(order);
  if (!is_return_offset(record)) {
    if (auto none = ensure_no_standing_returns(conn, owner); !none) return fail(none.error());
  }
  auto root = unchanged_root(conn, owner, record);
  if (!root) return fail(root.error());
  if (auto cash = ensure_cash_matches(conn, owner, order, record); !cash) return fail(cash.error());
  auto used = unchanged_used_debts(conn, owner, record);
  if (!used) return fail(used.error());
  return PosDebtOffsetReversalPlan{.root = std::move(*root), .usedDebts = std::move(*used)};
}

// Expects a plan prepared from this same order in the same transaction, because it repeats none of
// the root, cash or returns checks. A failure part way leaves earlier writes in place for the
// caller's transaction to undo.
Result<ContactDebtTotals> apply_pos_debt_offset_reversal(DbConn& conn, Json& order, const Json& time,
                                                         const PosDebtOffsetReversalPlan& plan) {
  const Json record = clone_pos_debt_offset(order);
  const OffsetOwner owner = owner_of(order);
  const double amount = number_field(record, "amount");
  auto closed = give_back_used_debts(conn, owner, record, plan.usedDebts);
  if (!closed) return fail(closed.error());
  // Retires the order's debt and both clearing entries together, before the contact's totals are
  // written at the end.
  if (auto retired = set_pay_books_alive(conn, owner.shopId,
                                         {field_or_null(record, "rootId"), field_or_null(record, "sellerId"),
                                          field_or_null(record, "buyerId")},
                                         false);
      !retired)
    return fail(retired.error());
  // Falls back to the current time when the given one cannot be read, so the cancel mark is not
  // left empty.
  const std::string canceled_at = millis_to_iso_text(time_value_to_millis(time).value_or(get_now_millis()));
  // Merging keeps the other extraInfo fields and the record's ids and amounts; only moneyFromDebt
  // is zeroed and canceledAt added.
  const Json extra = merge_object_fields(
      member_of(order, "extraInfo"),
      Json{{"moneyFromDebt", 0}, {"posDebtOffset", merge_object_fields(&record, Json{{"canceledAt", canceled_at}})}});
  const Json new_pay = make_json_number(round6(number_field(order, "moneyPay") - amount));
  auto stored = update_rows(conn, "SellOrders", Json{{"extraInfo", extra}, {"moneyPay", new_pay}},
                            {StoreFilter::Eq("shopId", owner.shopId), StoreFilter::Eq("orderId", owner.orderId)});
  if (!stored) return fail(stored.error());
  const double root_remain = number_field(plan.root, "remain");
  // The own debt leaves the counters with what was still open on it: a remain of 50 gives ownDebt
  // -50 and ownOpen -1, while a remain of 0 changes neither. The used debts regain the whole
  // amount, and otherOpen adds those that had reached 0.
  const OffsetCounterMoves moves{.ownDebt = -root_remain,
                                 .otherDebt = amount,
                                 .ownOpen = root_remain > 0 ? -1.0 : 0.0,
                                 .ownTotal = -1,
                                 .otherOpen = static_cast<double>(*closed)};
  if (auto counted = update_shop_fields(conn, owner.shopId, offset_shop_counter_moves(is_return_offset(record), moves));
      !counted) {
    return fail(counted.error());
  }
  // The caller's order is changed only after its row and the shop counters have been written, so
  // an earlier failure leaves it as it was.
  order["extraInfo"] = extra;
  order["moneyPay"] = new_pay;
  return write_contact_debt_totals(conn, owner.shopId, owner.contactId);
}

}  // namespace mirel
