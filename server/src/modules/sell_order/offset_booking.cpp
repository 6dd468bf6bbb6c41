// Books a planned counter offset: the order's own debt (row 1 at T), the used
// debts paid oldest first, the seller-side and buyer-side clearing entries
// (rows 2 and 3 at T + 1 ms, so a book listed by time shows the debt before
// what clears it), the cash of this step, the order's record, the shop's
// counters and the contact's totals. A return swaps the two sides.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "modules/orders/store.hpp"
#include "modules/events/sell_order.hpp"
#include "modules/money/book_kinds.hpp"
#include "modules/money/order_books.hpp"
#include "modules/sell_order/pos_offset.hpp"
#include "store/records.hpp"
#include "text/json_fields.hpp"
#include "text/search_text.hpp"
#include "text/time.hpp"
#include "text/values.hpp"
#include "modules/events/refer_names.hpp"
#include "shop/shop_record.hpp"

namespace mirel {

namespace {

// What every row of one booking shares.
struct OffsetBooking {
  std::string shopId;
  std::string orderId;
  std::string code;
  // The three row ids are drawn before any insert, because the clearing rows and the order's
  // record name the root row by id, and the record names all three.
  std::string rootId = generate_uuid();
  std::string sellerId = generate_uuid();
  std::string buyerId = generate_uuid();
  std::string time;       // T
  std::string laterTime;  // T + 1 ms
  // Columns copied into each of the three PayBooks rows; a row's own fields are laid over them.
  Json shared = Json::object();
};

OffsetBooking start_booking(const Json& order, const Json& contact, const Json& time, std::string_view employee_id) {
  OffsetBooking b;
  b.shopId = read_string_field(order, "shopId");
  b.orderId = read_string_field(order, "orderId");
  b.code = pick_order_code(order);
  // A time that doesn't read becomes the current time. Both texts come from the one number `t`, so
  // they stay exactly 1 ms apart even then.
  const std::int64_t t = time_value_to_millis(time).value_or(get_now_millis());
  b.time = millis_to_iso_text(t);
  b.laterTime = millis_to_iso_text(t + 1);
  const std::optional<std::string> name = read_opt_string_field(contact, "fullName");
  const std::optional<std::string> phone = read_opt_string_field(contact, "phone");
  b.shared["shopId"] = b.shopId;
  b.shared["contactId"] = clone_field_value(order, "contactId");
  b.shared["employeeId"] = std::string(employee_id);
  b.shared["time"] = b.time;
  b.shared["contactName"] = clone_field_value(contact, "fullName");
  b.shared["contactPhone"] = clone_field_value(contact, "phone");
  b.shared["aliveStatus"] = kAlive;
  b.shared["textSearch"] = normalize_search_text({name, phone, std::optional<std::string_view>(b.code)});
  b.shared["orderId"] = b.orderId;
  return b;
}

// The row's own values win over shared ones. The clearing rows depend on this to replace the
// shared T with T + 1 ms.
Json with_shared(const OffsetBooking& b, const Json& own) {
  Json row = b.shared;
  for (auto it = own.begin(); it != own.end(); ++it) row[it.key()] = it.value();
  return row;
}

// Row 1: what the order itself leaves owed, already paid by the offset.
Json own_debt_row(const OffsetBooking& b, const PosDebtOffsetPlan& plan) {
  // Inserted with `paid` and `remain` already reduced by the offset, so no later step pays this
  // row; pay_used_debts touches just the debts of the plan. On a return the shop is the one that
  // owes.
  return with_shared(b, Json{{"payBookId", b.rootId},
                             {"type", plan.isReturn ? kShopOwesContact : kContactOwesShop},
                             {"amount", make_json_number(plan.amountDue)},
                             {"paid", make_json_number(plan.offsetAmount)},
                             {"remain", make_json_number(plan.remainingDue)},
                             {"referFromId", b.orderId},
                             {"referFromName", plan.isReturn ? kReferReturnOrder : kReferSellOrder},
                             {"note", std::string("Ghi nợ ") + (plan.isReturn ? "trả hàng " : "đơn ") + b.code}});
}

Json allocation_ids(const std::vector<OffsetAllocation>& allocations) {
  Json ids = Json::array();
  for (const OffsetAllocation& a : allocations) ids.push_back(a.payBookId);
  return ids;
}

// Rows 2 (type 33) and 3 (type 44). The side that owes the order's own debt
// pays the root; the other side pays the old debts used.
std::array<Json, 2> clearing_rows(const OffsetBooking& b, const PosDebtOffsetPlan& plan) {
  // For an offset of 300 taken from debts A (200) and B (100), pays_root maps the root to 300 and
  // pays_old maps A to 200 and B to 100. Both clearing rows carry the full 300 as their amount.
  const Json pays_root = {{"payForIds", Json::array({b.rootId})},
                          {"mapAmount", Json{{b.rootId, make_json_number(plan.offsetAmount)}}}};
  const Json pays_old = {{"payForIds", allocation_ids(plan.allocations)},
                         {"mapAmount", build_offset_map_amount(plan.allocations)}};
  const auto row = [&](const std::string& id, std::int64_t type, const Json& pays, std::string note) {
    Json own = {{"time", b.laterTime}, {"payBookId", id},
                {"type", type},        {"amount", make_json_number(plan.offsetAmount)},
                {"paid", 0},           {"typeOfMoneyId", nullptr}};
    // Adds payForIds and mapAmount, the two fields in which the clearing rows differ by what they
    // pay.
    own.update(pays);
    own["note"] = std::move(note);
    return with_shared(b, own);
  };
  // In a sale the contact owes the root, so the buyer row pays it and the seller row pays the
  // shop's old debts. In a return the shop owes the root, so the two sets change places while the
  // row types stay with their ids.
  if (plan.isReturn) {
    return {row(b.sellerId, kSellerOffset, pays_root, "Hoàn tiền phiếu trả hàng " + b.code + " bằng cấn trừ nợ"),
            row(b.buyerId, kBuyerOffset, pays_old, "Giảm nợ khách bằng tiền trả hàng " + b.code)};
  }
  return {row(b.sellerId, kSellerOffset, pays_old, "Cấn trừ khoản shop nợ khách cho đơn " + b.code),
          row(b.buyerId, kBuyerOffset, pays_root, "Thanh toán đơn " + b.code + " bằng cấn trừ nợ")};
}

// Gives 0 for a debt the plan lists without a share, which the caller takes as a sign to leave it
// alone.
double allocated_to(const PosDebtOffsetPlan& plan, const std::string& pay_book_id) {
  for (const OffsetAllocation& a : plan.allocations) {
    if (a.payBookId == pay_book_id) return a.amount;
  }
  return 0;
}

// Pays the used debts and charges their source orders; gives how many closed.
Result<int> pay_used_debts(DbConn& conn, const OffsetBooking& b, const PosDebtOffsetPlan& plan) {
  int closed = 0;
  for (const Json& debt : plan.debts) {
    const std::string id = read_string_field(debt, "payBookId");
    const double share = allocated_to(plan, id);
    // A debt without a share must not be paid, charged to its source order or counted as closed.
    if (share == 0) continue;
    auto after = pay_debt_share(conn, Json(id), debt, share);
    if (!after) return fail(after.error());
    // The source order is charged the same share as its debt, and after it, so a failed debt
    // payment leaves that order untouched.
    if (auto charged = apply_offset_to_source_order(conn, debt, share); !charged) return fail(charged.error());
    // The count later lowers the shop's number of open debts on the other side, so a debt that is
    // only partly paid doesn't count.
    if (after->settled()) ++closed;
  }
  return closed;
}

// The money paid back in cash on a return (a payment, the return-fee
// classify); the writer adds the shop and the employee.
Json return_cash_row(const OffsetBooking& b, const Json& order, const PosDebtOffsetPlan& plan, double cash,
                     const Json& type_of_money, const Json& time) {
  // The offset counts towards the refund: for a net amount of 500 and an offset of 300, cash of
  // 200 is a full payment and 150 a partial one. This decides just the wording of the note.
  const bool whole = number_field(order, "netAmount") <= plan.offsetAmount + cash;
  const std::string note = std::string(whole ? "Thanh toán đơn trả hàng " : "Thanh toán một phần đơn trả hàng ") +
                           b.code + " của " + order_customer_name(order);
  Json row = Json::object();
  row["contactId"] = clone_field_value(order, "contactId");
  row["referFromId"] = clone_field_value(order, "orderId");
  row["referFromName"] = kReferReturnOrder;
  row["time"] = time;
  row["amount"] = make_json_number(cash);
  row["type"] = kCashPayment;
  row["note"] = note;
  row["classifyId"] = kReturnFeeClassifyId;
  row["typeOfMoneyId"] = type_of_money;
  // The search text is built from the note and the cash amount, so the note must be complete by
  // now.
  row["textSearch"] = cash_book_search_text(plan.shop, kReturnFeeClassifyId, cash, note);
  return row;
}

// The cash of this step: a sale's receipt or a return's refund, and its move
// in the money sources. Nothing when no cash was paid with this step.
Status book_step_cash(DbConn& conn, const OffsetBooking& b, const Json& order, double money_pay,
                      const PosDebtOffsetPlan& plan, const Json& time, std::string_view employee_id) {
  const double earlier = plan.previousPaid.value_or(0);
  // money_pay is the running total of cash, not this step's share: with 100 paid earlier and 250
  // now, 150 is booked. Rounding to six decimals keeps floating-point residue from becoming a tiny
  // cash row.
  const double cash = round6(money_pay - earlier);
  // Written as a negation so that NaN also books nothing, as do zero and a negative difference.
  if (!(cash > 0)) return {};
  // The plan's money type comes first; the order's own is used when the plan has none.
  const Json type_of_money =
      is_value_truthy(plan.typeOfMoneyId) ? plan.typeOfMoneyId : field_or_null(order, "typeOfMoneyId");
  if (plan.isReturn) {
    auto row = insert_cash_book_row(conn, return_cash_row(b, order, plan, cash, type_of_money, time),
                                    read_string_field(plan.shop, "shopId"), employee_id);
    if (!row) return fail(row.error());
    // A refund leaves the money source, hence the minus sign; the cash row itself keeps a positive
    // amount.
    const MoneySourceMovement move{type_of_money, -cash};
    return record_money_source_movements(conn, b.shopId, employee_id, {&move, 1}, kCreateReturnOrder);
  }
  // The receipt is told what was covered before this cash: the earlier payments plus the offset.
  // With 100 paid earlier and an offset of 300, that is 400.
  if (auto receipt = insert_order_payment_cash_book(conn, plan.shop, order, cash, earlier + plan.offsetAmount,
                                                    type_of_money, time, employee_id, nullptr);
      !receipt) {
    return receipt;
  }
  const MoneySourceMovement move{type_of_money, cash};
  // previousPaid is set when the order was paid on before this step, so its presence, even with
  // the value 0, selects the status-change action over the creation one.
  return record_money_source_movements(conn, b.shopId, employee_id, {&move, 1},
                                       plan.previousPaid ? kChangeStatusSellOrder : kCreateSellOrder);
}

Json offset_record(const OffsetBooking& b, const PosDebtOffsetPlan& plan, std::string_view employee_id) {
  Json record = Json::object();
  record["version"] = 1;
  // Written for returns only; a record without `direction` belongs to a sale.
  if (plan.isReturn) record["direction"] = "return";
  record["time"] = b.time;
  record["employeeId"] = std::string(employee_id);
  record["amount"] = make_json_number(plan.offsetAmount);
  record["rootId"] = b.rootId;
  record["sellerId"] = b.sellerId;
  record["buyerId"] = b.buyerId;
  // Holds the same shares as the clearing row that pays the old debts, since both are built from
  // the plan's allocations.
  record["mapAmount"] = build_offset_map_amount(plan.allocations);
  record["canceledAt"] = nullptr;
  return record;
}

}  // namespace

Json build_offset_map_amount(const std::vector<OffsetAllocation>& allocations) {
  Json map = Json::object();
  for (const OffsetAllocation& a : allocations) map[a.payBookId] = make_json_number(a.amount);
  return map;
}

// Turns moves named by role into counter names. "Own" is the side owing the order's debt: the
// buyer in a sale, the seller in a return. For a sale with 200 left owed, an offset of 300 and one
// debt closed, debtFromBuyer moves by 200, debtFromSeller by -300, noDebtFromBuyer and
// totalNoDebtFromBuyer by 1, and noDebtFromSeller by -1.
std::vector<std::pair<std::string, double>> offset_shop_counter_moves(bool is_return, const OffsetCounterMoves& m) {
  const char* own = is_return ? "Seller" : "Buyer";
  const char* other = is_return ? "Buyer" : "Seller";
  return {{std::string("debtFrom") + own, m.ownDebt},
          {std::string("debtFrom") + other, m.otherDebt},
          {std::string("noDebtFrom") + own, m.ownOpen},
          {std::string("totalNoDebtFrom") + own, m.ownTotal},
          {std::string("noDebtFrom") + other, m.otherOpen}};
}

// Writes the books first, then the order, the counters and the contact's totals, returning at the
// first failure. It opens no transaction, so undoing the earlier writes is up to the caller's. The
// plan is taken as given; nothing here checks its amounts against the stored debts.
Status apply_pos_debt_offset(DbConn& conn, Json& order, const Json& contact, double money_pay,
                             const PosDebtOffsetPlan& plan, const Json& time, std::string_view employee_id) {
  const OffsetBooking b = start_booking(order, contact, time, employee_id);
  if (auto root = insert_pay_book_row(conn, own_debt_row(b, plan)); !root) return fail(root.error());
  auto closed = pay_used_debts(conn, b, plan);
  if (!closed) return fail(closed.error());
  for (const Json& row : clearing_rows(b, plan)) {
    if (auto inserted = insert_pay_book_row(conn, row); !inserted) return fail(inserted.error());
  }
  if (auto cash = book_step_cash(conn, b, order, money_pay, plan, time, employee_id); !cash) return cash;
  // Merged over the existing extraInfo, so its other keys survive the update.
  const Json extra =
      merge_object_fields(member_of(order, "extraInfo"), Json{{"moneyFromDebt", make_json_number(plan.offsetAmount)},
                                                              {"posDebtOffset", offset_record(b, plan, employee_id)}});
  // The stored moneyPay counts the offset as paid: cash of 200 and an offset of 300 give 500. The
  // cash step above needs money_pay without the offset, or it would book the offset as cash.
  const Json new_pay = make_json_number(round6(money_pay + plan.offsetAmount));
  auto stored = update_rows(conn, "SellOrders", Json{{"extraInfo", extra}, {"moneyPay", new_pay}},
                            {StoreFilter::Eq("shopId", b.shopId), StoreFilter::Eq("orderId", b.orderId)});
  if (!stored) return fail(stored.error());
  // The order's debt adds to the total count even when the offset clears it fully, but to the open
  // count just when something remains. The other side's debt falls by the whole offset.
  const OffsetCounterMoves moves{.ownDebt = plan.remainingDue,
                                 .otherDebt = -plan.offsetAmount,
                                 .ownOpen = plan.remainingDue > 0 ? 1.0 : 0.0,
                                 .ownTotal = 1,
                                 .otherOpen = -static_cast<double>(*closed)};
  if (auto counted = update_shop_fields(conn, b.shopId, offset_shop_counter_moves(plan.isReturn, moves)); !counted) {
    return counted;
  }
  // Runs after the order's debt is inserted and the used debts are paid, so that the totals can
  // reflect both.
  auto totals = write_contact_debt_totals(conn, b.shopId, read_string_field(order, "contactId"));
  if (!totals) return fail(totals.error());
  // The caller's order is changed only after every write has succeeded; on a failure it still
  // holds its old values.
  order["moneyPay"] = new_pay;
  order["extraInfo"] = extra;
  // Starts from the order's Contact, or an empty object without one, so the other contact fields
  // shown are kept.
  Json shown = clone_object_or_empty(member_of(order, "Contact"));
  shown["debtFromBuyer"] = make_json_number(totals->debtFromBuyer);
  shown["debtFromSeller"] = make_json_number(totals->debtFromSeller);
  order["Contact"] = std::move(shown);
  return {};
}

}  // namespace mirel
