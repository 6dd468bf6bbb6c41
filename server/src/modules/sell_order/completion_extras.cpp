/*
 * Splits the extras of a completion into a checking half that runs before the status move and a
 * booking half that runs after it. The two halves are joined by CompletionExtras, which carries
 * the plans and the amount paid before the move. Call prepare_completion_extras first and pass its
 * result to book_completion_extras, which writes into the offset plan.
 */
#include "modules/sell_order/completion_extras.hpp"

#include <utility>

#include "modules/sell_order/completion_offset.hpp"
#include "modules/orders/order_records.hpp"
#include "text/json_fields.hpp"

namespace mirel {

namespace {

constexpr std::string_view kCompletionAction = "completion";

// Validates the excess, then the debt payment the cashier expected, and only then saves the
// pending record, so a refusal by either check stores nothing.
Result<DebtPaymentPlan> plan_kept_excess(DbConn& conn, Json& order, const Json& body, const Json& shop,
                                         const CompletionAsk& ask) {
  auto pending = validate_keep_excess_as_debt(conn, order, body, shop, kCompletionAction, ask.time, ask.employeeId);
  if (!pending) return fail(pending.error());
  auto debt_payment =
      check_expected_debt_payment(conn, order, *pending, field_or_null(body, "expectedDebtPaymentAmount"));
  if (!debt_payment) return fail(debt_payment.error());
  if (auto saved = save_retained_change(conn, order, *pending); !saved) return fail(saved.error());
  return std::move(*debt_payment);
}

// Gives none for a null payment, because the field is read only from an object.
std::optional<std::string> order_pay_id_of(const Json& order_pay) {
  if (!order_pay.is_object()) return std::nullopt;
  return read_opt_string_field(order_pay, "orderPayId");
}

}  // namespace

Result<CompletionExtras> prepare_completion_extras(DbConn& conn, Json& order, const Json& body, const Json& shop,
                                                   const CompletionAsk& ask) {
  CompletionExtras extras;
  // Captured now because the booking half works on a reloaded order, read after the move.
  extras.paidBefore = number_field(order, "moneyPay");
  if (ask.keepExcess) {
    auto retained = plan_kept_excess(conn, order, body, shop, ask);
    if (!retained) return fail(retained.error());
    extras.retained = std::move(*retained);
  }
  if (ask.offsetAmount > 0) {
    auto offset = check_pos_offset_at_completion(
        conn, order,
        CompletionOffsetRequest{.moneyPay = ask.moneyPay,
                                .moneyFromCustomer = member_of(body, "moneyFromCustomer"),
                                .offsetAmount = ask.offsetAmount,
                                .time = ask.time,
                                .recallCount = ask.recallCount});
    if (!offset) return fail(offset.error());
    extras.offset = std::move(*offset);
  }
  return extras;
}

Result<std::optional<Json>> book_completion_extras(DbConn& conn, std::string_view shop_id, std::string_view order_id,
                                                   CompletionExtras& extras, const CompletionAsk& ask, const Json& shop,
                                                   const Json& contact, const Json& order_pay) {
  // With nothing planned the order is not even reloaded.
  if (!extras.booked()) return std::nullopt;
  auto reloaded = load_sell_order_detail(conn, shop_id, order_id);
  if (!reloaded) return fail(reloaded.error());
  if (!*reloaded) return fail_code("NOT_EXIST_ORDER");
  Json& order = **reloaded;
  if (extras.retained) {
    // The string is held in a local because the view passed below points into it and must stay
    // valid during the call.
    const std::optional<std::string> pay_id = order_pay_id_of(order_pay);
    auto applied = apply_retained_change(
        conn, order, contact, shop, pay_id ? std::optional<std::string_view>(*pay_id) : std::nullopt, *extras.retained);
    if (!applied) return fail(applied.error());
  }
  if (extras.offset) {
    PosDebtOffsetPlan& plan = *extras.offset;
    // check_pos_offset_at_completion leaves these three fields to its caller, so they are filled
    // before the plan is applied.
    plan.previousPaid = extras.paidBefore;
    plan.shop = shop;
    plan.typeOfMoneyId = ask.typeOfMoneyId;
    // The amount passed is the total paid: 50 taken now on top of 30 paid before gives 80.
    auto applied =
        apply_pos_debt_offset(conn, order, contact, ask.moneyPay + extras.paidBefore, plan, ask.time, ask.employeeId);
    if (!applied) return fail(applied.error());
  }
  // `order` is a reference into the loaded result, so without the move the whole document would be
  // copied.
  return std::move(order);
}

}  // namespace mirel
