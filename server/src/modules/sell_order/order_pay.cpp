/*
 * Takes one payment on an order in two phases: everything that can refuse the request runs first,
 * then the rows are written and the event goes out. take_order_payment drives it, passing a
 * PaymentRequest (the body, normalised) and a PayTarget (the order with its kind-specific status
 * already reduced to a flag and a pay type) through the helpers. The target keeps the order as it
 * was read before the writes, and the event payload relies on that. Keeping an excess wraps the
 * payment: a pending record is saved before it and booked after it. The debt entry found during
 * the checks is carried along in DebtLookup and is read again only when it was not looked up or
 * may have changed.
 */
#include "modules/sell_order/order_pay.hpp"

#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

#include "modules/events/import_export.hpp"
#include "modules/events/refer_names.hpp"
#include "modules/money/book_kinds.hpp"
#include "modules/orders/store.hpp"
#include "modules/events/sell_order.hpp"
#include "modules/orders/order_pays.hpp"
#include "modules/orders/order_records.hpp"
#include "modules/sell_order/pay_lookups.hpp"
#include "modules/sell_order/retained_change.hpp"
#include "store/records.hpp"
#include "text/json_fields.hpp"
#include "text/time.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

using K = FieldKind;
// employeeId is the one field that may be null; read_payment_request then puts the session's
// ownerId in its place.
constexpr std::array<FieldRule, 9> kOrderPayBody = {{
    {"keepExcessAsDebt", K::BoolLike, false, false},
    {"expectedDebtPaymentAmount", K::NonNegativeNumber, false, false},
    {"moneyFromCustomer", K::NonNegativeNumber, false, false},
    {"orderId", K::Text, true, false},
    {"employeeId", K::Text, false, true},
    {"typeOfMoneyId", K::Text, true, false},
    {"moneyPay", K::NonNegativeNumber, true, false},
    {"orderName", K::Text, true, false},
    {"time", K::NotFutureTimeWithMessage, false, false},
}};

// What the request asks for, read from the checked body.
struct PaymentRequest {
  std::string kind;  // orderName
  std::string orderId;
  std::string employeeId;
  Json typeOfMoneyId;
  double amount = 0;
  std::string time;  // canonical
  // False when the time was filled in from the clock; the comparisons with the last payment and
  // the debt entry then do not run.
  bool timeGiven = false;
  bool keepExcess = false;  // keepExcessAsDebt: the excess handed over stays as the customer's credit
  // Reaches the order and the payment row only together with keepExcess; on an ordinary payment it
  // is read and not stored.
  double moneyFromCustomer = 0;
};

// The order paid, as this payment sees it.
struct PayTarget {
  Json order;
  std::int64_t payType = 0;
  // The state written on the payment row, which for a return differs from the order's own status.
  std::int64_t orderStatus = 0;
  // Decided while loading but refused in check_payment, so a missing order is reported before a
  // wrong status.
  bool accepted = false;
};

// A value that yields no time counts as 0, the epoch, so an order without a readable time sets no
// lower bound for a present-day payment.
std::int64_t millis_or_zero(const Json& value) { return time_value_to_millis(value).value_or(0); }
// Removes binary floating-point residue before money is compared: 0.1 + 0.2 gives
// 0.30000000000000004, which becomes 0.3 and so no longer exceeds a remain of 0.3. Whole and
// non-finite values come back unchanged.
double round_micros(double value) {
  if (!std::isfinite(value) || value == std::trunc(value)) return value;
  return std::round(value * 1000000.0) / 1000000.0;
}

// Turns the checked body into typed values and makes the two refusals that need no database: an
// unknown orderName, and keepExcessAsDebt on anything but a sale. The later steps depend on both,
// since they branch on the kind without a default case.
Result<PaymentRequest> read_payment_request(const Session& session, const Json& body) {
  PaymentRequest req;
  req.kind = read_string_field(body, "orderName");
  if (req.kind != kReferSellOrder && req.kind != kReferReturnOrder && req.kind != kReferImportOrder)
    return fail_code("validate");
  req.orderId = read_string_field(body, "orderId");
  req.employeeId = read_string_field(body, "employeeId");
  if (req.employeeId.empty()) req.employeeId = session.ownerId;
  req.typeOfMoneyId = field_or_null(body, "typeOfMoneyId");
  req.amount = number_field(body, "moneyPay");
  // timeGiven follows the body, not the outcome of the normalisation: if the given value cannot be
  // normalised, the current time is used and the stricter time checks still apply.
  req.timeGiven = truthy_field(body, "time");
  std::optional<std::string> given = req.timeGiven ? normalize_time_value(body["time"]) : std::nullopt;
  req.time = given ? *given : format_now_iso();
  req.keepExcess = truthy_field(body, "keepExcessAsDebt");
  if (req.keepExcess && req.kind != kReferSellOrder)
    return fail(make_invalid_data_error("Chỉ giữ tiền thừa khi thanh toán đơn bán."));
  req.moneyFromCustomer = number_field(body, "moneyFromCustomer");
  return req;
}

// Hides the differences between the order kinds from the later steps. Imports come from their own
// lookup and use status; sales and returns share the sell-order lookup and use statusOfOrder.
Result<PayTarget> load_target(DbConn& conn, const Session& session, const PaymentRequest& req) {
  PayTarget target;
  if (req.kind == kReferImportOrder) {
    auto order = load_import_order_for_payment(conn, session.shopId, req.orderId);
    if (!order) return fail(order.error());
    if (!*order) return fail_code("NOT_EXIST_ORDER");
    target.order = std::move(**order);
    target.orderStatus = integer_field(target.order, "status");
    target.accepted = target.orderStatus == kImportReceived || target.orderStatus == kImportOrdered;
    // A received import is settled after completion; one that is only ordered is paid in advance.
    // A status outside these two also gets the advance type, but accepted is false then and
    // check_payment refuses it.
    target.payType = target.orderStatus == kImportReceived ? kPayAfterCompletion : kPayBeforeCompletion;
    return target;
  }
  auto order = find_sell_order_by_id(conn, session.shopId, req.orderId);
  if (!order) return fail(order.error());
  if (!*order) return fail_code("NOT_EXIST_ORDER");
  target.order = std::move(**order);
  const std::int64_t status = integer_field(target.order, "statusOfOrder");
  if (req.kind == kReferReturnOrder) {
    // The shared lookup also finds plain sales, so the kind is verified here and a sale passed off
    // as a return is answered like a missing order.
    if (integer_field(target.order, "kindOfOrder") != kOrderKindReturn) return fail_code("NOT_EXIST_ORDER");
    target.accepted = status == kOrderReturned;
    target.payType = kPayAfterCompletion;
    // A return counts as finished once returned, so its payment row records the completed state
    // instead of kOrderReturned.
    target.orderStatus = kOrderCompleted;
    return target;
  }
  target.accepted = status == kOrderConfirmed || status == kOrderDelivering || status == kOrderCompleted;
  // A completed sale (status 5) gets the after-completion type; a confirmed or delivering one (2
  // or 4) gets the before-completion type, for which no debt entry limits the amount.
  target.payType = status == kOrderCompleted ? kPayAfterCompletion : kPayBeforeCompletion;
  target.orderStatus = status;
  return target;
}

// The newest live debt entry (type 1 or 2) of the order's contact for this
// order and kind.
Result<std::optional<Json>> find_contact_order_debt_entry(DbConn& conn, std::string_view shop_id,
                                                          std::string_view contact_id, std::string_view order_id,
                                                          std::string_view kind) {
  // The type filter matters because other pay-book entries, such as payments, are kept in the same
  // table; without it the newest row need not be a debt.
  auto rows = select_rows(conn, "PayBooks",
                          StoreQuery{.limit = 1,
                                     .filters = {StoreFilter::Eq("shopId", std::string(shop_id)),
                                                 StoreFilter::Eq("contactId", std::string(contact_id)),
                                                 StoreFilter::Eq("referFromId", std::string(order_id)),
                                                 StoreFilter::Eq("referFromName", std::string(kind)),
                                                 StoreFilter::Eq("aliveStatus", kAlive),
                                                 StoreFilter::In("type", {kContactOwesShop, kShopOwesContact})},
                                     .order = {{"createdAt", true}}});
  if (!rows) return fail(rows.error());
  if (rows->empty()) return std::optional<Json>();
  return std::optional<Json>(std::move(rows->front()));
}

// The order's debt entry as the checks read it: looked up by the contact for
// a payment after completion, by the order alone when a time was given; not
// looked up (none) otherwise.
struct DebtLookup {
  // Tells "looked up, nothing found" from "not looked up": in the second case take_order_payment
  // does the lookup itself before it emits the event.
  bool done = false;
  std::optional<Json> entry;
};

// The checks of amount, time and debt, in their order; gives the debt lookup
// that the payload reuses.
Result<DebtLookup> check_payment(DbConn& conn, const Session& session, const PaymentRequest& req,
                                 const PayTarget& target) {
  if (!target.accepted) return fail_code("PAY_FOR_INVALID_ORDER_STATUS");
  // The open part of the order: with netAmount 500 and moneyPay 300 it is 200, so a payment of 200
  // passes and 201 is refused.
  const double owed = number_field(target.order, "netAmount") - number_field(target.order, "moneyPay");
  if (req.amount > owed) return fail_code("PAY_INVALID_VALUE");
  const std::int64_t paid_at = millis_or_zero(req.time);
  // Strictly earlier is refused, so a payment at the very instant of the order passes, as when
  // both are made together.
  if (paid_at < millis_or_zero(field_or_null(target.order, "time")))
    return fail_code("TIME_PAY_NEED_AFTER_TIME_CREATE");
  const std::string contact_id = read_string_field(target.order, "contactId");
  DebtLookup debt;
  // With keepExcess this lookup is skipped, because the booking may write the order's entries and
  // the payload needs them as they stand afterwards.
  if (target.payType == kPayAfterCompletion && !req.keepExcess) {
    auto found = find_contact_order_debt_entry(conn, session.shopId, contact_id, req.orderId, req.kind);
    if (!found) return fail(found.error());
    debt = DebtLookup{true, std::move(*found)};
  }
  if (req.timeGiven) {
    auto pays = select_order_pays_by_time(conn, req.orderId);
    if (!pays) return fail(pays.error());
    // The payments come in ascending time, so the last element is the latest. An equal time is
    // refused as well, which keeps the order of payments unambiguous.
    if (!pays->empty() && millis_or_zero(field_or_null(pays->back(), "time")) >= paid_at)
      return fail_code("TIME_NEED_AFTER_LAST_PAY");
    // Reuses the lookup by contact when it ran, even if it found nothing; the search by order
    // alone is for payments before completion and for keepExcess.
    if (!debt.done) {
      auto found = find_order_debt_entry(conn, session.shopId, req.orderId);
      if (!found) return fail(found.error());
      debt = DebtLookup{true, std::move(*found)};
    }
    if (debt.entry && paid_at <= millis_or_zero(field_or_null(*debt.entry, "time")))
      return fail_code("TIME_NEED_AFTER_PAY_BOOK");
  }
  return debt;
}

// The kept excess of a sale, checked and recorded as pending on the order
// before its payment is written: gives the old-debt payment it makes.
Result<DebtPaymentPlan> keep_excess_pending(DbConn& conn, const PaymentRequest& req, const PayTarget& target,
                                            const Json& body, const Json& shop) {
  auto pending =
      validate_keep_excess_as_debt(conn, target.order, body, shop, "payment", Json(req.time), req.employeeId);
  if (!pending) return fail(pending.error());
  // Needs the pending record from the check before it. Saving comes after both checks, so a
  // refusal by either one happens before save_retained_change runs.
  auto debts =
      check_expected_debt_payment(conn, target.order, *pending, field_or_null(body, "expectedDebtPaymentAmount"));
  if (!debts) return fail(debts.error());
  Json order = target.order;  // the payload keeps the order as read
  if (auto saved = save_retained_change(conn, order, *pending); !saved) return fail(saved.error());
  return debts;
}

// The kept excess booked once its payment is stored: gives the order as the
// booking left it.
Result<Json> book_kept_excess(DbConn& conn, const Session& session, const PaymentRequest& req, const Json& customer,
                              const Json& shop, const Json& stored_pay, const DebtPaymentPlan& debts) {
  // Loaded again because the order read earlier lacks the pending record and the raised totals
  // that have been written since.
  auto order = load_sell_order_detail(conn, session.shopId, req.orderId);
  if (!order) return fail(order.error());
  if (!*order) return fail_code("NOT_EXIST_ORDER");
  const std::optional<std::string> pay_id = read_opt_string_field(stored_pay, "orderPayId");
  // The view points into pay_id, which therefore has to outlive the call below; a stored row
  // without an id leaves the reference empty.
  std::optional<std::string_view> pay_ref;
  if (pay_id) pay_ref = *pay_id;
  if (auto booked = apply_retained_change(conn, **order, customer, shop, pay_ref, debts); !booked)
    return fail(booked.error());
  return std::move(**order);
}

// Only a sale can reach the first branch, since read_payment_request refuses keepExcess for other
// kinds, so sell-order columns can be addressed directly. A payment of 200 out of 250 handed over
// adds 200 to moneyPay and 250 to moneyFromCustomer.
Status raise_order_total(DbConn& conn, const PaymentRequest& req) {
  if (req.keepExcess) {
    return increment_sell_order_columns(conn, req.orderId,
                                        {{"moneyPay", req.amount}, {"moneyFromCustomer", req.moneyFromCustomer}});
  }
  return add_order_money_pay(conn, req.kind, req.orderId, req.amount);
}

// Three writes that belong together: the order's total, the payment row and the order's money
// types. A failure is returned at once without undoing the earlier ones; the caller's rollback
// does that.
Result<Json> write_payment(DbConn& conn, const Session& session, const PaymentRequest& req, const PayTarget& target) {
  if (auto raised = raise_order_total(conn, req); !raised) return fail(raised.error());
  auto stored = insert_order_pay(
      conn, OrderPayDraft{.shopId = session.shopId,
                          .orderId = req.orderId,
                          .typeOfMoneyId = req.typeOfMoneyId,
                          .amount = req.amount,
                          .time = req.time,
                          .payType = target.payType,
                          .orderStatus = target.orderStatus,
                          .referName = req.kind,
                          .moneyFromCustomer = req.keepExcess ? std::optional(req.moneyFromCustomer) : std::nullopt,
                          .employeeId = req.employeeId});
  if (!stored) return fail(stored.error());
  if (auto noted = add_order_money_type(conn, req.orderId, req.kind, req.typeOfMoneyId, &target.order); !noted)
    return fail(noted.error());
  return stored;
}

// Describes the payment against the order as it was before it. With netAmount 500 and 300 already
// paid, a payment of 200 gives moneyNeedPay 200 and moneyPay 200, while the enclosed order still
// shows moneyPay 300. Listeners must not take that order for the stored state.
Json pay_order_payload(const Session& session, const PaymentRequest& req, const PayTarget& target, const Json& shop,
                       const Json& customer, const std::optional<Json>& debt_entry) {
  const double owed = number_field(target.order, "netAmount") - number_field(target.order, "moneyPay");
  const Json flags = req.keepExcess ? Json{{"retainedChangeHandled", true}} : Json::object();
  return Json{{"moneyNeedPay", make_json_number(owed)},
              {"typeOfMoneyId", req.typeOfMoneyId},
              {"moneyPay", make_json_number(req.amount)},
              {"time", req.time},
              {"order", target.order},
              {"employeeId", req.employeeId},
              {"shop", shop},
              {"orderName", req.kind},
              {"customer", customer},
              {"contextData", new_shop_record(session, flags)},
              {"payBook", debt_entry ? *debt_entry : Json(nullptr)}};
}

}  // namespace

// A view of the constant array above, which lives as long as the program, so the span stays valid.
const std::span<const FieldRule> kOrderPayRules = kOrderPayBody;

// The order of the steps decides which refusal the client sees when several apply, and it keeps
// the ordinary road free of writes until write_payment. Keep new checks above the first write.
Result<Json> take_order_payment(DbConn& conn, const Session& session, const Json& body,
                                std::span<const EventListener> listeners) {
  auto req = read_payment_request(session, body);
  if (!req) return fail(req.error());
  auto shop = select_row_by_pk(conn, "Shops", session.shopId);
  if (!shop) return fail(shop.error());
  if (!*shop) return fail(ApiError::not_auth());
  auto target = load_target(conn, session, *req);
  if (!target) return fail(target.error());
  auto debt = check_payment(conn, session, *req, *target);
  if (!debt) return fail(debt.error());
  auto customer = find_contact_by_id(conn, session.shopId, read_string_field(target->order, "contactId"), true);
  if (!customer) return fail(customer.error());
  if (!*customer) return fail_code("NOT_EXIST_CUSTOMER");
  // Applies only when the contact has a debt entry for this order; without one, the open part of
  // the order is the only limit. Both sides are rounded so that residue from earlier subtractions
  // does not refuse a payment of exactly the remainder.
  if (target->payType == kPayAfterCompletion && !req->keepExcess && debt->entry &&
      round_micros(req->amount) > round_micros(number_field(*debt->entry, "remain")))
    return fail_code("AMOUNT_INVALID");
  // Holding a value marks the keep-excess road; it carries the planned old-debt payment from the
  // pending step across the payment to the booking.
  std::optional<DebtPaymentPlan> kept;
  if (req->keepExcess) {
    auto pending = keep_excess_pending(conn, *req, *target, body, **shop);
    if (!pending) return fail(pending.error());
    kept = std::move(*pending);
  }
  auto stored = write_payment(conn, session, *req, *target);
  if (!stored) return fail(stored.error());
  Json reply = {{"orderPay", *stored}};
  if (kept) {
    auto order = book_kept_excess(conn, session, *req, **customer, **shop, *stored, *kept);
    if (!order) return fail(order.error());
    reply["order"] = std::move(*order);
    debt->done = false;  // read afresh: the booking may have written the order's entries
  }
  // Reached for a payment before completion without a given time, which needed no entry for its
  // checks, and after a booking. The payload then carries the current entry, or null if there is
  // none.
  if (!debt->done) {
    auto found = find_order_debt_entry(conn, session.shopId, req->orderId);
    if (!found) return fail(found.error());
    debt->entry = std::move(*found);
  }
  // Emitted after the writes on the same connection, so a listener that queries the database finds
  // the raised total and the new payment row.
  emit_event_with(listeners, conn, session, kPayOrder,
                  pay_order_payload(session, *req, *target, **shop, **customer, debt->entry));
  return reply;
}

}  // namespace mirel
