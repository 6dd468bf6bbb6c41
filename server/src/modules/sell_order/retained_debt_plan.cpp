// Which of the customer's open debts a kept excess pays, oldest first, and
// whether that is what the cashier confirmed. Reads only.
#include <algorithm>
#include <cmath>

#include "modules/money/book_kinds.hpp"
#include "modules/sell_order/retained_change.hpp"
#include "store/records.hpp"
#include "text/json_fields.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

constexpr const char* kConfirmDebtPaymentMessage = "Vui lòng mở lại thanh toán và xác nhận số tiền trừ vào nợ cũ.";
constexpr const char* kDebtsChangedMessage =
    "Công nợ đã thay đổi. Vui lòng tải lại khách hàng và mở lại thanh toán để kiểm tra tiền trả lại.";

// The customer's live buyer-side debts with something left, up to the
// cut-off time, except those the order itself caused; oldest first.
Result<std::vector<Json>> select_open_debts(DbConn& conn, const Json& order, const Json& cut_off) {
  std::vector<StoreFilter> filters = {StoreFilter::Eq("shopId", read_string_field(order, "shopId")),
                                      StoreFilter::Eq("contactId", read_string_field(order, "contactId")),
                                      StoreFilter::Eq("type", kContactOwesShop),
                                      StoreFilter::Eq("aliveStatus", kAlive),
                                      StoreFilter::Gt("remain", 0),
                                      StoreFilter::Le("time", cut_off)};
  // An SQL comparison with null is not true, so debts without a referFromId need their own branch
  // or they would be left out. An order without an id has caused no debt yet, and nothing is
  // excluded.
  const std::string order_id = read_string_field(order, "orderId");
  if (!order_id.empty())
    filters.push_back(StoreFilter::Or({StoreFilter::IsNull("referFromId"), StoreFilter::Ne("referFromId", order_id)}));
  return select_rows(conn, "PayBooks",
                     StoreQuery{.filters = std::move(filters),
                                .order = {{"time", false}, {"createdAt", false}, {"payBookId", false}}});
}

}  // namespace

Result<DebtPaymentPlan> check_expected_debt_payment(DbConn& conn, const Json& order, const Json& pending,
                                                    const Json& expected_amount) {
  // Null, text, NaN, infinite and negative amounts are refused before the debts are read. Zero is
  // a valid confirmation and agrees with a plan that finds no open debt.
  if (!expected_amount.is_number() || !std::isfinite(expected_amount.get<double>()) ||
      expected_amount.get<double>() < 0)
    return fail(make_invalid_data_error(kConfirmDebtPaymentMessage));
  const Json* pending_time = truthy_member_of(pending, "time");
  // The cut-off includes its own moment; a debt dated after the pending record's time is not paid
  // by it.
  auto debts = select_open_debts(conn, order, pending_time != nullptr ? *pending_time : field_or_null(order, "time"));
  if (!debts) return fail(debts.error());

  DebtPaymentPlan plan;
  const double retained = number_field(pending, "retainedAmount");
  double left = retained;
  // With 50000 retained and debts of 30000 and 40000, the first takes 30000, the second 20000, and
  // the loop stops with 0 left. With the 30000 debt alone, 20000 is left over as change.
  for (const Json& debt : *debts) {
    if (!(left > 0)) break;
    const double amount = round6(std::min(left, number_field(debt, "remain")));
    const std::string id = read_string_field(debt, "payBookId");
    plan.mapAmount[id] = make_json_number(amount);
    plan.mapPayBooks[id] = debt;
    left = round6(left - amount);
  }
  // Taken from what is left, not by adding up the shares, so debtPaymentAmount and remainingAmount
  // together give the retained amount again.
  plan.debtPaymentAmount = round6(retained - left);
  plan.remainingAmount = left;
  // A debt added, paid or changed since the cashier confirmed can shift the sum, and the change to
  // hand back with it, so the booking is refused instead of adjusted.
  if (!amounts_agree(plan.debtPaymentAmount, expected_amount.get<double>()))
    return fail(make_invalid_data_error(kDebtsChangedMessage));
  return plan;
}

}  // namespace mirel
