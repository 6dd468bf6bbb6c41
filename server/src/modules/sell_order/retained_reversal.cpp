// Undoing a booked kept excess when its order is cleanly cancelled: first a
// check that everything the booking wrote is still as it left it, then the
// writes in a fixed order.
#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "modules/money/book_kinds.hpp"
#include "modules/orders/store.hpp"
#include "modules/money/order_books.hpp"
#include "modules/events/sell_order.hpp"
#include "modules/sell_order/money_row_checks.hpp"
#include "modules/sell_order/order_amounts.hpp"
#include "modules/sell_order/pay_book_payments.hpp"
#include "modules/sell_order/retained_change.hpp"
#include "store/records.hpp"
#include "text/json_fields.hpp"
#include "text/values.hpp"
#include "modules/events/refer_names.hpp"
#include "modules/orders/order_pays.hpp"
#include "shop/shop_record.hpp"

namespace mirel {

namespace {

constexpr const char* kDebtPaymentChangedMessage =
    "Khoản thanh toán nợ cũ đã thay đổi. Vui lòng đối soát trước khi hủy đơn.";
constexpr const char* kPaidDebtChangedMessage = "Khoản nợ cũ đã thay đổi. Vui lòng đối soát trước khi hủy đơn.";
constexpr const char* kCreditUsedMessage =
    "Tiền thừa giữ lại của đơn đã được trả hoặc cấn trừ. Vui lòng hủy các giao dịch sử dụng khoản tiền này trước khi "
    "hủy đơn.";
constexpr const char* kReceiptChangedMessage =
    "Phiếu thu giữ tiền thừa không khớp. Vui lòng đối soát trước khi hủy đơn.";
constexpr const char* kOrderReceiptsMessage = "Các khoản thu của đơn không khớp. Vui lòng đối soát trước khi hủy đơn.";


// The credit the booking recorded: creditAmount read strictly (a text that
// does not read, false, a list or an object is no credit), or retainedAmount
// for a record written before creditAmount existed.
std::optional<double> recorded_credit(const Json& record) {
  // A null creditAmount counts as absent and falls back to retainedAmount. A stored 0, which the
  // booking writes when old debts were paid, is a number and is kept as no credit.
  const Json* credit = member_of(record, "creditAmount");
  if (credit == nullptr || credit->is_null()) return number_field(record, "retainedAmount");
  if (credit->is_number()) return credit->get<double>();
  // True reads as 1, as a loose conversion to a number would give; false gives no credit.
  if (credit->is_boolean()) return credit->get<bool>() ? std::optional<double>(1) : std::nullopt;
  if (credit->is_string()) return parse_decimal_number(trim_unicode_whitespace(credit->get_ref<const std::string&>()));
  return std::nullopt;
}

// The credit to undo; 0 when there is none.
double credit_to_undo(const Json& record) {
  // Unreadable, negative and NaN credits all end as 0. The check and the reversal both take the
  // credit from here, so they agree on whether there is an entry to retire.
  const std::optional<double> credit = recorded_credit(record);
  return credit && *credit > 0 ? *credit : 0;
}

// A share of the record that names a debt the entry did not pay, or that
// differs from the entry's own share of that debt.
bool any_debt_share_mismatch(const Json& shares, const std::vector<std::string>& ids, const Json& row_shares) {
  if (!shares.is_object()) return false;
  // Compares in one direction, from the record's shares to the entry; a debt the entry names
  // beyond them is caught by the caller's comparison of counts.
  for (auto it = shares.begin(); it != shares.end(); ++it) {
    if (std::find(ids.begin(), ids.end(), it.key()) == ids.end()) return true;
    if (!amounts_agree(read_number_or_zero(&it.value()), number_field(row_shares, it.key())))
      return true;
  }
  return false;
}

struct ReversalKeys {
  std::string shopId;
  std::string contactId;
  std::string orderId;
};

// The old-debt payment entry, the debts it paid and the order payments it
// made, all as the booking left them.
Status check_debt_payment(DbConn& conn, const ReversalKeys& k, const Json& record, const std::string& payment_id,
                          RetainedChangeReversalPlan& plan) {
  // Asks for a live entry of the same customer, so an entry retired in the meantime or moved to
  // another contact is reported as changed.
  auto entry = select_first_row(conn, "PayBooks",
                                {StoreFilter::Eq("shopId", k.shopId), StoreFilter::Eq("payBookId", payment_id),
                                 StoreFilter::Eq("contactId", k.contactId), StoreFilter::Eq("aliveStatus", kAlive)});
  if (!entry) return fail(entry.error());
  const Json shares = object_field_or_empty(record, "mapAmount");
  if (!*entry) return fail_invalid_data(kDebtPaymentChangedMessage);
  const Json& payment = **entry;
  const std::vector<std::string> ids = read_string_list(member_of(payment, "payForIds"));
  // The shares have distinct keys, so when the counts are equal and each key is among the ids,
  // both name exactly the same debts. A record with 30000 and 20000 on two debts is refused if the
  // entry lists a third debt or holds 25000 for the second.
  if (read_string_field(payment, "orderId") != k.orderId || integer_field(payment, "type") != kContactPaysShop ||
      !amounts_agree(number_field(payment, "amount"), number_field(record, "debtPaymentAmount")) ||
      ids.size() != shares.size() || any_debt_share_mismatch(shares, ids, field_or_null(payment, "mapAmount")))
    return fail_invalid_data(kDebtPaymentChangedMessage);

  std::vector<Json> keys;
  for (auto it = shares.begin(); it != shares.end(); ++it) keys.emplace_back(it.key());
  // The type and live status are part of the query, so a debt that was retired or changed its type
  // drops out of the rows and shows up as a count below the number of shares.
  auto debts =
      select_rows(conn, "PayBooks",
                  StoreQuery{.filters = {StoreFilter::Eq("shopId", k.shopId), StoreFilter::Eq("contactId", k.contactId),
                                         StoreFilter::In("payBookId", std::move(keys)), StoreFilter::Eq("type", kContactOwesShop),
                                         StoreFilter::Eq("aliveStatus", kAlive)}});
  if (!debts) return fail(debts.error());
  if (debts->size() != shares.size() || find_pay_book_paid_mismatch(*debts, shares))
    return fail_invalid_data(kPaidDebtChangedMessage);
  plan.paidDebtsById = index_pay_books_by_id(*debts);
  auto order_pays = check_order_pays_match_pay_books(conn, payment, plan.paidDebtsById);
  if (!order_pays) return fail(order_pays.error());
  // Filled in after the last check has passed. The reversal takes the presence of debtPayment as
  // the sign that there are debts to reopen.
  plan.debtPayment = payment;
  plan.paidDebts = std::move(*debts);
  plan.orderPaysToCancel = std::move(*order_pays);
  return {};
}

// The credit entry is live, untouched and named by no live entry.
Status check_credit(DbConn& conn, const ReversalKeys& k, const Json& record, double credit) {
  const Json pay_book_id = field_or_null(record, "payBookId");
  auto entry = select_first_row(conn, "PayBooks",
                                {StoreFilter::Eq("shopId", k.shopId), StoreFilter::Eq("payBookId", pay_book_id),
                                 StoreFilter::Eq("aliveStatus", kAlive)});
  if (!entry) return fail(entry.error());
  // Looks for live entries that list the credit in payForIds, so a use of it is noticed even if
  // its paid and remain amounts look untouched.
  auto users = count_rows_where(conn, "PayBooks",
                                {StoreFilter::Eq("shopId", k.shopId), StoreFilter::Eq("aliveStatus", kAlive),
                                 StoreFilter::HasAll("payForIds", {pay_book_id})});
  if (!users) return fail(users.error());
  // A credit of 50000 of which 10000 was used stands at paid 10000 and remain 40000, and either
  // value is enough to refuse the cancellation.
  if (!*entry || !amounts_agree(number_field(**entry, "paid"), 0) ||
      !amounts_agree(number_field(**entry, "remain"), credit) || *users != 0)
    return fail_invalid_data(kCreditUsedMessage);
  return {};
}

// The receipt of the excess, and the order's receipts adding up to all the
// order was paid.
Status check_receipts(DbConn& conn, const ReversalKeys& k, const Json& order, const Json& record) {
  // This receipt holds the sum the shop kept, so it is compared with receivedAmount and not with
  // the tendered cash.
  auto receipt = select_first_row(
      conn, "CashBooks",
      {StoreFilter::Eq("shopId", k.shopId), StoreFilter::Eq("cashBookId", field_or_null(record, "cashBookId"))});
  if (!receipt) return fail(receipt.error());
  const double received = number_field(record, "receivedAmount");
  if (!*receipt || !amounts_agree(number_field(**receipt, "amount"), received)) return fail_invalid_data(kReceiptChangedMessage);
  auto rows = select_sell_order_cash_books(conn, order);
  if (!rows) return fail(rows.error());
  // With 40000 paid before and 130000 received by the booking, the order's receipts must add up to
  // 170000. A receipt added or removed later breaks the sum.
  const double difference = sum_amount_field(*rows) - received - number_field(record, "paidBefore");
  // Written as a negated "at most", so a NaN difference is refused too; the small margin allows
  // for floating-point rounding.
  if (any_money_row_not_type_one(*rows) || !(std::fabs(difference) <= 0.000001)) return fail_invalid_data(kOrderReceiptsMessage);
  return {};
}

}  // namespace

// Runs the guard first, since a record still being booked or cancelled has no settled state to
// compare with. The debt and credit checks depend on what the record says was booked, while the
// receipts are checked in either case.
Result<RetainedChangeReversalPlan> check_retained_change_reversal(DbConn& conn, const Json& order) {
  if (auto finished = ensure_no_pending_retained_change(order); !finished) return fail(finished.error());
  const Json record = read_retained_change(order);
  const ReversalKeys k{read_string_field(order, "shopId"), read_string_field(order, "contactId"),
                       read_string_field(order, "orderId")};
  RetainedChangeReversalPlan plan;
  // The booking stores null here when the excess paid no old debt, and the plan then keeps its
  // empty debt members.
  const std::optional<std::string> payment_id = read_opt_string_field(record, "debtPaymentId");
  if (payment_id && !payment_id->empty())
    if (auto checked = check_debt_payment(conn, k, record, *payment_id, plan); !checked) return fail(checked.error());
  if (const double credit = credit_to_undo(record); credit > 0)
    if (auto checked = check_credit(conn, k, record, credit); !checked) return fail(checked.error());
  if (auto checked = check_receipts(conn, k, order, record); !checked) return fail(checked.error());
  return plan;
}

namespace {

// Gives back the shares the excess paid, cancels the order payments the
// old-debt payment made and retires it. Gives the number of debts reopened.
Result<int> reopen_paid_debts(DbConn& conn, const std::string& shop_id, const Json& record,
                              const RetainedChangeReversalPlan& plan) {
  const Json shares = object_field_or_empty(record, "mapAmount");
  int reopened = 0;
  for (const Json& debt : plan.paidDebts) {
    const std::string id = read_string_field(debt, "payBookId");
    const double share = number_field(shares, id);
    // The negative share reverses the booking's call: 30000 paid from the excess is taken back
    // from paid and is owed again.
    if (auto given_back = pay_debt_share(conn, Json(id), debt, -share); !given_back) return fail(given_back.error());
    // debt is the row as read by the check, before the share was given back, so remain 0 means it
    // was fully settled and now opens again. A debt still showing 20000 was open all along and is
    // not counted.
    if (number_field(debt, "remain") == 0) ++reopened;
  }
  // Dereferences debtPayment, so the caller must have checked that it is set. The rows gathered by
  // the check are passed on, and the order payments are cancelled before the entry they belong to
  // is retired.
  const Json payload = {{"payBook", *plan.debtPayment},
                        {"mapRelatePayBook", plan.paidDebtsById},
                        {"orderPaysToCancel", plan.orderPaysToCancel},
                        {"contextData", Json::object()}};
  if (auto cancelled = cancel_order_pays_of_pay_book(conn, payload); !cancelled) return fail(cancelled.error());
  if (auto retired = set_pay_books_alive(conn, shop_id, {field_or_null(record, "debtPaymentId")}, false); !retired)
    return fail(retired.error());
  return reopened;
}

}  // namespace

// Undoes the booking from data gathered up front: the plan, the receipts and a copy of the record
// are read before the first write. Debts and entries come first, then receipts, shop counters and
// the order's payments, with the contact totals last. An error stops it midway and the caller's
// transaction has to roll back.
Result<ContactDebtTotals> reverse_retained_change(DbConn& conn, Json& order, std::string_view employee_id) {
  auto plan = check_retained_change_reversal(conn, order);
  if (!plan) return fail(plan.error());
  auto rows = select_sell_order_cash_books(conn, order);
  if (!rows) return fail(rows.error());
  const Json record = read_retained_change(order);
  const std::string shop_id = read_string_field(order, "shopId");
  const double credit = credit_to_undo(record);
  // Has to follow the check, because the guard inside it refuses a record that is "canceling". The
  // same guard blocks other work on the order until the caller stores a final status.
  if (auto saved = save_retained_change(conn, order, Json{{"status", "canceling"}}); !saved) return fail(saved.error());

  int reopened = 0;
  if (plan->debtPayment) {
    auto done = reopen_paid_debts(conn, shop_id, record, *plan);
    if (!done) return fail(done.error());
    reopened = *done;
  }
  if (credit > 0) {
    if (auto retired = set_pay_books_alive(conn, shop_id, {field_or_null(record, "payBookId")}, false); !retired)
      return fail(retired.error());
  }
  // Covers the rows selected for the order, including receipts from before the excess, so their
  // amounts leave the money sources as well.
  if (auto removed = remove_document_receipts(conn, shop_id, employee_id, *rows, negated_money_amounts(*rows),
                                              kChangeStatusSellOrder);
      !removed)
    return fail(removed.error());
  const double credits_closed = credit > 0 ? -1 : 0;
  // Mirrors the booking's differences with the signs turned. If 30000 had closed one debt, the
  // buyer side gets +30000 and +1 back; a credit of 50000 gives -50000 and -1 on the seller side.
  if (auto counted = update_shop_fields(conn, shop_id,
                                        {{"debtFromSeller", -credit},
                                         {"noDebtFromSeller", credits_closed},
                                         {"totalNoDebtFromSeller", credits_closed},
                                         {"debtFromBuyer", number_field(record, "debtPaymentAmount")},
                                         {"noDebtFromBuyer", reopened},
                                         {"totalNoDebtFromBuyer", reopened}});
      !counted)
    return fail(counted.error());
  // Deletes the sold order's own payment rows; the payments made on the old debts' orders were
  // cancelled in reopen_paid_debts.
  if (auto pays = delete_pay_rows_of_order(conn, shop_id, read_string_field(order, "orderId")); !pays)
    return fail(pays.error());
  // Comes last, so the contact's totals are written with the debts reopened and the credit
  // retired.
  return write_contact_debt_totals(conn, shop_id, read_string_field(order, "contactId"));
}

// The check and the reversal share this selection, so the receipts removed are picked the same way
// as those whose sum was verified.
Result<std::vector<Json>> select_sell_order_cash_books(DbConn& conn, const Json& order) {
  return select_cash_books_by_refer(conn, read_string_field(order, "shopId"), read_string_field(order, "orderId"),
                                    kReferSellOrder);
}

}  // namespace mirel
