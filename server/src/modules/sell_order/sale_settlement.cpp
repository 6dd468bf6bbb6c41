/*
 * Plans the money a new sale settles beside its payment and books that plan once the order is
 * stored. Planning reads the request keys, strips them from the body and fills a SaleSettlement
 * with kept cash, an offset or nothing. The plan's flags travel with the order insert to mark what
 * is booked here, and booking then carries out one plan at most.
 */
#include "modules/sell_order/sale_settlement.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include "modules/orders/values.hpp"
#include "text/json_fields.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

bool has_treatment(const Json& body) {
  const Json* meta = get_object_field(body, "metaInfo");
  return meta != nullptr && is_json_truthy(member_of(*meta, "hasTreatment"));
}

// The excess kept as credit: the pending record, and the old-debt payment it
// makes checked against what the cashier saw (expectedDebtPaymentAmount).
Status plan_kept_cash(DbConn& conn, const Json& shop, const Json& body, const std::optional<std::string>& request_id,
                      SaleSettlement& settlement, std::optional<Json>& pending) {
  // This view points into request_id, which must therefore stay alive through the validation.
  std::optional<std::string_view> order_ref;
  if (request_id) order_ref = *request_id;
  auto excess = validate_excess_payment(body, order_ref, shop);
  if (!excess) return fail(excess.error());
  // Nothing was overpaid: the settlement stays empty and the order goes on as a plain sale.
  if (!*excess) return {};
  auto debts = check_expected_debt_payment(conn, body, **excess, field_or_null(body, "expectedDebtPaymentAmount"));
  if (!debts) return fail(debts.error());
  settlement.keptCash = std::move(*debts);
  settlement.flags = Json{{"retainedChangeHandled", true}};
  pending = std::move(**excess);
  return {};
}

// The cash a counter offset leaves to pay: the money handed over, but no
// more than what the offset leaves due (a side that is no number is left
// out).
double cash_due_after_offset(const Json& body, double offset) {
  // With a net amount of 100 and an offset of 30, 70 is left: 50 handed over gives 50, and 100
  // handed over gives 70.
  const double handed = read_number_or_nan(member_of(body, "moneyFromCustomer"));
  const double left = read_f64_field(body, "netAmount") - offset;
  if (std::isnan(handed)) return left;
  if (std::isnan(left)) return handed;
  return std::min(handed, left);
}

Status plan_offset(DbConn& conn, std::string_view shop_id, const Json& body, double offset,
                   const std::optional<std::string>& request_id, SaleSettlement& settlement) {
  // The request id is required because it fixes the order id. Without one a repeated request would
  // get a random id, miss the stored order and offset the debt a second time.
  if (!request_id || integer_field(body, "orderType") != 1 || integer_field(body, "kindOfOrder") != 1 ||
      has_treatment(body)) {
    return fail(make_invalid_data_error("Cấn trừ chỉ hỗ trợ đơn bán tại quầy, không kèm liệu trình."));
  }
  const double paid = read_number_or_nan(member_of(body, "moneyPay"));
  // Written as a negated <= so that a moneyPay that is no number is refused too; a plain > would
  // be false for NaN and let it through.
  if (!(std::fabs(paid - cash_due_after_offset(body, offset)) <= 0.000001)) {
    return fail(make_invalid_data_error("Tiền khách trả không khớp với số còn phải thanh toán sau cấn trừ."));
  }
  auto plan = validate_pos_debt_offset(conn, shop_id, read_string_field(body, "contactId"), field_or_null(body, "time"),
                                       read_f64_field(body, "netAmount"), paid, offset, false);
  if (!plan) return fail(plan.error());
  settlement.offset = std::move(*plan);
  settlement.cashPaid = paid;
  settlement.flags = Json{{"posDebtOffsetHandled", true}};
  return {};
}

}  // namespace

bool replay_lacks_offset(const Json& body, const Json& stored_order) {
  // The negated comparison also treats an amount that is no number as no offset asked for.
  if (!(read_f64_field(body, "debtOffsetAmount") > 0)) return false;
  const Json* extra = get_object_field(stored_order, "extraInfo");
  return extra == nullptr || !is_json_truthy(member_of(*extra, "posDebtOffset"));
}

Result<SaleSettlement> plan_sale_settlement(DbConn& conn, std::string_view shop_id, const Json& shop, Json& body,
                                            const std::optional<std::string>& request_id) {
  SaleSettlement settlement;
  std::optional<Json> pending;
  // The text "true" does not ask for keeping the excess. This step must run before the keys are
  // erased, since it reads expectedDebtPaymentAmount from the body.
  if (field_or_null(body, "keepExcessAsDebt") == true) {
    if (auto kept = plan_kept_cash(conn, shop, body, request_id, settlement, pending); !kept) return fail(kept.error());
  }
  // Copied out first because the loop below erases the key.
  const double offset = read_f64_field(body, "debtOffsetAmount");
  for (std::string_view key : kSettlementRequestKeys) body.erase(std::string(key));
  if (pending) {
    // Merged so that the client's other extraInfo entries stay beside the pending record.
    body["extraInfo"] =
        merge_object_fields(member_of(body, "extraInfo"), Json{{"retainedChange", std::move(*pending)}});
  }
  if (offset > 0) {
    if (auto planned = plan_offset(conn, shop_id, body, offset, request_id, settlement); !planned) {
      return fail(planned.error());
    }
  }
  return settlement;
}

Status book_sale_settlement(DbConn& conn, SaleSettlement& settlement, Json& order, const Json& contact,
                            const Json& shop, const Json& time, std::string_view employee_id) {
  if (settlement.keptCash) {
    return apply_retained_change(conn, order, contact, shop, std::nullopt, *settlement.keptCash);
  }
  if (settlement.offset) {
    // The plan takes over the shop row handed in now, so the booking works on the row that came
    // back with the stored order and not on the one used for planning.
    settlement.offset->shop = shop;
    return apply_pos_debt_offset(conn, order, contact, settlement.cashPaid, *settlement.offset, time, employee_id);
  }
  return {};
}

}  // namespace mirel
