// Booking a pending kept excess: old debts paid or a credit entry, the
// receipt, the money source, the shop's counters and the customer's totals.
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "modules/money/book_kinds.hpp"
#include "modules/money/order_books.hpp"
#include "modules/orders/store.hpp"
#include "modules/events/sell_order.hpp"
#include "modules/sell_order/pay_book_payments.hpp"
#include "modules/sell_order/retained_change.hpp"
#include "shop/shop_record.hpp"
#include "store/records.hpp"
#include "text/json_fields.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

constexpr const char* kAlreadyBookedMessage = "Nhóm giữ tiền thừa đã được xử lý hoặc cần đối soát, không được ghi lại.";
// Refused by find_applied_payment both when the order has no matching payment row and when the
// row's amount differs from the record's appliedAmount.
constexpr const char* kPaymentMissingMessage = "Không tìm thấy thanh toán của nhóm giữ tiền thừa.";

// Who, when and from which money source: the record's own values for a
// payment or a completion, the order's at creation.
struct BookingValues {
  std::string shopId = {};
  std::string orderId = {};
  std::string contactId = {};
  std::string employeeId = {};
  Json time = nullptr;
  Json typeOfMoneyId = nullptr;
};

// The three ids come from the order alone. Time, employee and money source are looked up in the
// record first, each on its own, so a record that holds just a time still gets its employee and
// money source from the order.
BookingValues booking_values(const Json& order, const Json& record) {
  BookingValues values{.shopId = read_string_field(order, "shopId"),
                       .orderId = read_string_field(order, "orderId"),
                       .contactId = read_string_field(order, "contactId")};
  const Json* time = truthy_member_of(record, "time");
  values.time = time != nullptr ? *time : field_or_null(order, "time");
  // A record employeeId that is null, a number or an empty text falls back to the order's
  // employee, so the entries are not booked under a blank name.
  const Json* employee = member_of(record, "employeeId");
  values.employeeId = employee != nullptr && employee->is_string() && !employee->get_ref<const std::string&>().empty()
                          ? employee->get<std::string>()
                          : read_string_field(order, "employeeId");
  const Json* money = truthy_member_of(record, "typeOfMoneyId");
  values.typeOfMoneyId = money != nullptr ? *money : field_or_null(order, "typeOfMoneyId");
  return values;
}

// The order payment that carries appliedAmount; its row.
Result<Json> find_applied_payment(DbConn& conn, const BookingValues& v, std::optional<std::string_view> order_pay_id,
                                  const Json& record) {
  // Without order_pay_id, as at creation, the order's first payment row is taken, and the amount
  // check below is then what ties it to the record.
  std::vector<StoreFilter> filters = {StoreFilter::Eq("shopId", v.shopId), StoreFilter::Eq("orderId", v.orderId)};
  if (order_pay_id) filters.push_back(StoreFilter::Eq("orderPayId", std::string(*order_pay_id)));
  auto pay = select_first_row(conn, "OrderPays", std::move(filters));
  if (!pay) return fail(pay.error());
  // The row must hold the part that pays for the sale, not the cash handed over: with
  // appliedAmount 100000 and 50000 kept on top, a row of 150000 is refused.
  if (!*pay || !amounts_agree(number_field(**pay, "amount"), number_field(record, "appliedAmount")))
    return fail(make_invalid_data_error(kPaymentMissingMessage));
  return std::move(**pay);
}

// Pays the planned debts, writes the payment entry (type 22) and the order
// payments it makes on the debts' orders. Gives the number of debts now
// fully paid.
Result<int> pay_old_debts(DbConn& conn, const Json& order, const Json& contact, const Json& shop,
                          const BookingValues& v, const DebtPaymentPlan& plan, const std::string& payment_id) {
  int completed = 0;
  Json ids = Json::array();
  // The plan's mapAmount drives the loop, so the debts paid are exactly the ones named there. A
  // positive share lowers what is left on the debt; the reversal later calls pay_debt_share with
  // the same share negated.
  for (auto it = plan.mapAmount.begin(); it != plan.mapAmount.end(); ++it) {
    const Json* row = get_object_field(plan.mapPayBooks, it.key());
    const Json debt = row != nullptr ? *row : Json::object();
    auto after = pay_debt_share(conn, Json(it.key()), debt, read_number_or_zero(&it.value()));
    if (!after) return fail(after.error());
    // Counts debts this share closes, not debts touched: two debts of which one is paid in part
    // give 1. The caller takes this count off the shop's open-debt counters.
    if (after->settled()) ++completed;
    ids.push_back(it.key());
  }
  const Json amount = make_json_number(plan.debtPaymentAmount);
  // The reversal compares this entry's orderId, type, amount, payForIds and mapAmount with the
  // record before it undoes anything, so these fields have to keep matching what the booked record
  // stores.
  Json entry = {{"payBookId", payment_id},
                {"orderId", v.orderId},
                {"contactId", v.contactId},
                {"type", kContactPaysShop},
                {"amount", amount},
                {"payForIds", ids},
                {"mapAmount", plan.mapAmount},
                {"typeOfMoneyId", v.typeOfMoneyId},
                {"time", v.time},
                {"note", "Thanh toán nợ cũ từ tiền thừa đơn " + pick_order_code(order)}};
  if (auto inserted = insert_pay_book(conn, std::move(entry), contact, v.shopId, v.employeeId); !inserted)
    return fail(inserted.error());
  // Repeats the entry's id, amount, shares and time, so that the payments made on the debts'
  // orders belong to the entry just inserted.
  const Json payload = {{"payForIds", ids},
                        {"mapPayBooks", plan.mapPayBooks},
                        {"mapAmount", plan.mapAmount},
                        {"contactId", v.contactId},
                        {"type", kContactPaysShop},
                        {"payId", payment_id},
                        {"amount", amount},
                        {"countCompleted", completed},
                        {"time", v.time},
                        {"typeOfMoneyId", v.typeOfMoneyId},
                        {"shop", shop},
                        {"employeeId", v.employeeId}};
  if (auto paid = pay_orders_from_pay_book(conn, payload); !paid) return fail(paid.error());
  return completed;
}

// The credit entry (type 1): stored retired, made live once the booking has
// moved the money.
Status write_credit_entry(DbConn& conn, const Json& order, const Json& contact, const BookingValues& v,
                          const Json& pay_book_id, double credit) {
  const Json amount = make_json_number(credit);
  // Starts with remain equal to amount and paid 0. The reversal demands the same two values, which
  // is how it tells that the credit has not been used since.
  Json entry = {{"payBookId", pay_book_id},
                {"orderId", v.orderId},
                {"referFromId", nullptr},
                {"referFromName", nullptr},
                {"contactId", v.contactId},
                {"type", kShopOwesContact},
                {"amount", amount},
                {"remain", amount},
                {"paid", 0},
                {"aliveStatus", kClosed},
                {"time", v.time},
                {"note", "Tiền thừa giữ lại từ đơn " + pick_order_code(order)}};
  auto inserted = insert_pay_book(conn, std::move(entry), contact, v.shopId, v.employeeId);
  if (!inserted) return fail(inserted.error());
  return {};
}

// Maps the record's action to the action logged with the money movement. A record without an
// action, or with another text, counts as a sale being created.
std::string_view movement_action(const Json& record) {
  const std::optional<std::string> action = read_opt_string_field(record, "action");
  if (action == "completion") return kChangeStatusSellOrder;
  if (action == "payment") return kPayOrder;
  return kCreateSellOrder;
}

}  // namespace

// Takes the record from "pending" through "applyingBalances" to "complete", saving it at each
// stage. The payment row is checked before the first write; after that the new amounts and ids are
// stored, then the entries, the receipt, the money source, the shop counters and the contact
// totals follow. An error returns at once and leaves the writes already made to the caller's
// transaction.
Status apply_retained_change(DbConn& conn, Json& order, const Json& contact, const Json& shop,
                             std::optional<std::string_view> order_pay_id, const DebtPaymentPlan& plan) {
  // A copy taken before the saves below, so later reads of action and cashBookId still see the
  // pending record's values.
  const Json record = read_retained_change(order);
  if (read_opt_string_field(record, "status") != "pending")
    return fail(make_invalid_data_error(kAlreadyBookedMessage));
  const BookingValues v = booking_values(order, record);
  auto pay = find_applied_payment(conn, v, order_pay_id, record);
  if (!pay) return fail(pay.error());

  const double debt_paid = plan.debtPaymentAmount;
  // Debt payment and credit exclude each other. With 50000 retained and 30000 of old debts,
  // debt_paid is 30000, credit is 0 and the other 20000 goes back as change. With no old debt
  // paid, the whole 50000 becomes credit.
  const double credit = debt_paid > 0 ? 0 : round6(number_field(record, "retainedAmount"));
  // What stays with the shop, without the change handed back: for a sale of 100000 that is 130000
  // in the first case above and 150000 in the second.
  const double kept = round6(number_field(record, "appliedAmount") + debt_paid + credit);
  // The id is made here, not at the insert, because the record has to name the payment entry under
  // debtPaymentId for the reversal to find it.
  const Json payment_id = debt_paid > 0 ? Json(generate_uuid()) : Json(nullptr);
  const Json credit_id = credit > 0 ? field_or_null(record, "payBookId") : Json(nullptr);
  // The pending receivedAmount, the cash handed over, moves to tenderedAmount, and receivedAmount
  // now means the sum kept: 150000 tendered, 130000 received, 20000 change. The patch carries no
  // status, so the record is still pending after this save.
  const Json booked = {{"version", 3},
                       {"orderPayId", field_or_null(*pay, "orderPayId")},
                       {"tenderedAmount", field_or_null(record, "receivedAmount")},
                       {"receivedAmount", make_json_number(kept)},
                       {"changeAmount", make_json_number(debt_paid > 0 ? plan.remainingAmount : 0)},
                       {"retainedAmount", make_json_number(round6(debt_paid + credit))},
                       {"creditAmount", make_json_number(credit)},
                       {"payBookId", credit_id},
                       {"debtPaymentAmount", make_json_number(debt_paid)},
                       {"debtPaymentId", payment_id},
                       {"mapAmount", plan.mapAmount}};
  if (auto saved = save_retained_change(conn, order, booked); !saved) return saved;

  int completed = 0;
  if (debt_paid > 0) {
    auto paid = pay_old_debts(conn, order, contact, shop, v, plan, payment_id.get<std::string>());
    if (!paid) return fail(paid.error());
    completed = *paid;
  } else if (credit > 0) {
    if (auto written = write_credit_entry(conn, order, contact, v, credit_id, credit); !written) return written;
  }
  // One receipt covers the sale's part and the excess together. It uses the cashBookId already in
  // the record, under which the reversal looks it up and compares its amount with receivedAmount.
  if (auto receipt = insert_order_payment_cash_book(conn, shop, order, kept, 0, v.typeOfMoneyId, v.time, v.employeeId,
                                                    field_or_null(record, "cashBookId"));
      !receipt)
    return receipt;
  // From here on a second call is refused, since the status is no longer "pending", and
  // ensure_no_pending_retained_change blocks the order until the booking reaches "complete".
  if (auto saved = save_retained_change(conn, order, Json{{"status", "applyingBalances"}}); !saved) return saved;
  // The money source grows by the same sum as the receipt, so change handed back does not count as
  // income.
  const MoneySourceMovement movement{v.typeOfMoneyId, kept};
  if (auto moved = record_money_source_movements(conn, v.shopId, v.employeeId, {&movement, 1}, movement_action(record));
      !moved)
    return moved;
  const double new_credits = credit > 0 ? 1 : 0;
  // The amounts are differences, not new totals. Paying 30000 that closes one debt gives -30000
  // and -1 on the buyer side and zeros on the seller side; a credit of 50000 gives +50000 and +1
  // on the seller side.
  if (auto counted = update_shop_fields(conn, v.shopId,
                                        {{"debtFromBuyer", -debt_paid},
                                         {"noDebtFromBuyer", -completed},
                                         {"totalNoDebtFromBuyer", -completed},
                                         {"debtFromSeller", credit},
                                         {"noDebtFromSeller", new_credits},
                                         {"totalNoDebtFromSeller", new_credits}});
      !counted)
    return counted;
  // The entry was stored closed, so it turns live here, after the receipt, the money source and
  // the counters have been written.
  if (credit > 0) {
    if (auto live = set_pay_books_alive(conn, v.shopId, {credit_id}, true); !live) return live;
  }
  // Runs after the debts are paid and the credit is live, so that the totals are written with the
  // booking's entries in their final state.
  auto totals = write_contact_debt_totals(conn, v.shopId, v.contactId);
  if (!totals) return fail(totals.error());
  if (auto saved = save_retained_change(conn, order, Json{{"status", "complete"}}); !saved) return saved;
  // Merged into the Contact member so its other fields stay, while the caller sees the two new
  // totals without reading the contact again.
  order["Contact"] = merge_object_fields(member_of(order, "Contact"),
                                         Json{{"debtFromBuyer", make_json_number(totals->debtFromBuyer)},
                                              {"debtFromSeller", make_json_number(totals->debtFromSeller)}});
  return {};
}

}  // namespace mirel
