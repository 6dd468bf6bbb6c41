/*
 * Carries out one requested status change on a sell order. read_status_update_body reduces and
 * checks the raw body; update_sell_order_status then reads it into a StatusUpdate, loads the order
 * and runs the money guards and move checks, and the first refusal is the answer. For a completion
 * with recalls it stores a return order before the move, because the move is handed that order.
 * Extras are prepared before the move and booked after it, and the events go out last. A failure
 * after the return order is stored relies on the caller's transaction to undo it.
 */
#include "modules/sell_order/status_update.hpp"

#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <utility>

#include "modules/mod/event_bus.hpp"
#include "modules/events/refer_names.hpp"
#include "modules/money/book_kinds.hpp"
#include "http/field_rules.hpp"
#include "modules/orders/store.hpp"
#include "modules/sell_order/cancel_checks.hpp"
#include "modules/sell_order/completion_extras.hpp"
#include "modules/events/sell_order.hpp"
#include "modules/orders/meta_info.hpp"
#include "modules/orders/order_records.hpp"
#include "modules/sell_order/order_status_service.hpp"
#include "modules/sell_order/pos_offset.hpp"
#include "modules/sell_order/recall_return.hpp"
#include "store/records.hpp"
#include "text/json_fields.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

using K = FieldKind;
// A null value is never tested; employeeId and typeOfMoneyId are kept
// untested.
constexpr std::array<FieldRule, 9> kStatusUpdateBody = {{
    {"keepExcessAsDebt", K::BoolLike, false, true},
    {"expectedDebtPaymentAmount", K::NonNegativeNumber, false, true},
    {"debtOffsetAmount", K::NonNegativeNumber, false, true},
    {"orderId", K::Text, true, true},
    {"statusOfOrder", K::WholeNumber, true, true},
    {"time", K::NotFutureTimeWithMessage, false, true},
    {"moneyPay", K::NonNegativeNumber, false, true},
    {"moneyFromCustomer", K::NonNegativeNumber, false, true},
    {"recalls", K::List, false, true},
}};
constexpr std::array<std::string_view, 2> kUntested = {"employeeId", "typeOfMoneyId"};

std::int64_t target_of(const Json& body) { return integer_field(body, "statusOfOrder"); }

// A completion with no change of money: the only move an order whose excess
// was kept as credit may make here.
bool is_retained_order_completed_as_is(const Json& order, const Json& body) {
  const Json& retained = field_or_null(field_or_null(order, "extraInfo"), "retainedChange");
  const Json* recalls = member_of(body, "recalls");
  // Every condition must hold at once. The 0.000001 tolerance absorbs rounding, so 100000.0000005
  // paid on a net of 100000 counts as fully paid while a difference of 1 does not. Recalls that
  // are missing, not a list or empty all count as none.
  return read_string_field(retained, "status") == "complete" &&
         integer_field(order, "statusOfOrder") == kOrderDelivering &&
         target_of(body) == kOrderCompleted &&
         std::abs(number_field(order, "moneyPay") - number_field(order, "netAmount")) <= 0.000001 &&
         number_field(body, "moneyPay") == 0 && number_field(body, "moneyFromCustomer") == 0 &&
         number_field(body, "debtOffsetAmount") == 0 && !truthy_field(body, "keepExcessAsDebt") &&
         (recalls == nullptr || !recalls->is_array() || recalls->empty());
}

// What the request asks, read from the checked body.
struct StatusUpdate {
  std::int64_t target = 0;
  std::string orderId;
  std::string employeeId;
  double moneyPay = 0;
  double moneyFromCustomer = 0;
  Json typeOfMoneyId;
  std::string time;
  bool keepExcess = false;
  double offset = 0;
  Json recalls = Json::array();
};

// Expects the body that read_status_update_body has checked: the values are read here without
// being refused, and gaps are filled with defaults.
StatusUpdate read_status_update(const Session& session, const Json& body) {
  StatusUpdate r;
  r.target = target_of(body);
  r.orderId = read_string_field(body, "orderId");
  r.employeeId = read_string_field(body, "employeeId");
  // A change sent without an employee is put under the shop owner's id.
  if (r.employeeId.empty()) r.employeeId = session.ownerId;
  r.moneyPay = number_field(body, "moneyPay");
  r.moneyFromCustomer = number_field(body, "moneyFromCustomer");
  const Json* source = member_of(body, "typeOfMoneyId");
  // The truth test comes first, so the pointer is followed only when it holds a usable value;
  // otherwise the cash source stands in.
  r.typeOfMoneyId = is_json_truthy(source) ? *source : Json(kCashSource);
  r.time = change_time_from_body(body);
  const Json* keep = member_of(body, "keepExcessAsDebt");
  // Only a JSON boolean true turns this on; the text "true" or the number 1 reads as false here.
  r.keepExcess = keep != nullptr && keep->is_boolean() && keep->get<bool>();
  r.offset = number_field(body, "debtOffsetAmount");
  if (const Json* recalls = member_of(body, "recalls"); recalls != nullptr && recalls->is_array()) r.recalls = *recalls;
  return r;
}

// The money the change takes may not exceed what is still owed (or, for a
// cancel, what was paid).
Status check_amount_bounds(const StatusUpdate& r, const Json& order) {
  // Nothing to bound when no money moves; a NaN also leaves here, as it is not greater than 0.
  if (!(r.moneyPay > 0)) return {};
  // For a cancel, moneyPay is money going back to the customer, so the cap is what the order has
  // been paid.
  if (r.target == kOrderCancelled) {
    if (r.moneyPay > number_field(order, "moneyPay")) return fail_code("MONEY_RETURN_NEED_SMALL_THAN_MONEY_PAY");
    return {};
  }
  // With a net of 500, 200 already paid and recalls worth 100, 200 is still owed: a moneyPay of
  // 200 passes and 250 is refused.
  const double owed =
      number_field(order, "netAmount") - number_field(order, "moneyPay") - sum_recall_value(r.recalls);
  if (owed < r.moneyPay) return fail_code("MONEY_PAY_NEED_SMALL_THAN_NET_AMOUNT");
  return {};
}

// Steps that protect money already booked, before the move is checked.
Status check_money_guards(DbConn& conn, const Session& session, const StatusUpdate& r, const Json& order,
                          const Json& body) {
  // The order of these guards decides which refusal the caller sees when several apply.
  if (r.target == kOrderCancelled)
    if (auto st = ensure_no_return_level(order); !st) return st;
  if (order_takes_money_from_debt(order))
    if (auto st = ensure_order_debt_not_offset_elsewhere(conn, session.shopId, r.orderId); !st) return st;
  // The target is not looked at, so such an order can make no move through this operation, a
  // cancel included.
  if (is_pos_debt_offset_version_one(order))
    return fail(make_invalid_data_error("Đơn có cấn trừ chỉ được hủy qua chức năng Hủy đơn (cancelClean)."));
  // A truthy retainedChange stops every move except the unchanged completion; a cancel fails that
  // test because its target is not kOrderCompleted.
  if (truthy_field(field_or_null(order, "extraInfo"), "retainedChange") &&
      !is_retained_order_completed_as_is(order, body)) {
    return fail(make_invalid_data_error(
        "Đơn có tiền thừa giữ vào công nợ chỉ được hoàn thành nguyên trạng hoặc hủy qua chức năng Hủy đơn."));
  }
  if (auto st = check_amount_bounds(r, order); !st) return st;
  return ensure_change_after_last_status(order, r.time);
}

// The cancel guards, the move itself, then the customer; gives the customer.
Result<Json> check_move(DbConn& conn, const Session& session, const StatusUpdate& r, const Json& order) {
  const std::int64_t current = integer_field(order, "statusOfOrder");
  // The cancel guards run before the transition check, so an order still waiting can be refused
  // for its debt entry before it is told that 1->6 is not a valid move.
  if (r.target == kOrderCancelled) {
    if (auto debt = check_debt_entry_unpaid(conn, session.shopId, order); !debt) return fail(debt.error());
    if (current == kOrderCompleted)
      if (auto st = check_completed_order_cancellable(conn, session.shopId, order); !st) return fail(st.error());
  }
  if (auto st = check_status_transition(current, r.target); !st) return fail(st.error());
  // Applies only to a cancel from completed; a delivering order with a returnOrderId is not
  // stopped by this test.
  if (current == kOrderCompleted && r.target == kOrderCancelled &&
      truthy_field(field_or_null(order, "extraInfo"), "returnOrderId"))
    return fail_code("CAN_NOT_CANCEL_WHEN_EXIST_RETURN_ITEM");
  auto customer = find_contact_by_id(conn, session.shopId, read_string_field(order, "contactId"), false);
  // Two layers: a failed result is a store error passed on, an empty optional inside a good result
  // means the contact was not found.
  if (!customer) return fail(customer.error());
  if (!*customer) return fail_code("NOT_EXIST_CUSTOMER");
  const bool completion = r.target == kOrderCompleted;
  // Both options belong to completion alone. They are tested last, so a missing customer is
  // reported before a misplaced option.
  if (r.keepExcess && !completion) return fail(make_invalid_data_error("Chỉ giữ tiền thừa khi hoàn thành đơn."));
  if (r.offset > 0 && !completion) return fail(make_invalid_data_error("Chỉ được cấn trừ khi hoàn thành đơn."));
  return std::move(**customer);
}

// The stored return order's link back to the order it was recalled from.
Status link_return_to_order(DbConn& conn, const Json& return_order, const std::string& order_id) {
  // The link is merged over the extraInfo the return order already has, so the value sent to the
  // store still holds its other keys.
  Json extra = merge_object_fields(member_of(return_order, "extraInfo"),
                                   Json{{"referId", order_id}, {"referName", kReferSellOrder}});
  return update_sell_order_value(conn, read_string_field(return_order, "orderId"), Json{{"extraInfo", extra}});
}

Json reply_of(const StatusUpdate& r, const StatusChangeResult& done, std::optional<Json> booked) {
  Json reply = {{"time", r.time}, {"orderPay", done.orderPay}};
  if (r.target == kOrderCompleted) reply["rewardPoint"] = field_or_null(done.payload, "rewardPoint");
  if (booked) reply["order"] = std::move(*booked);
  return reply;
}

// The same ask serves prepare_completion_extras before the move and book_completion_extras after
// it, so both work from the same figures.
CompletionAsk completion_ask_of(const StatusUpdate& r) {
  return CompletionAsk{.keepExcess = r.keepExcess,
                       .offsetAmount = r.offset,
                       .moneyPay = r.moneyPay,
                       .time = Json(r.time),
                       .employeeId = r.employeeId,
                       .typeOfMoneyId = r.typeOfMoneyId,
                       .recallCount = r.recalls.size()};
}

// What the order status service is told the request books itself, and what
// it skips for an order imported from a workbook.
Json context_flags(const StatusUpdate& r, const Json& order) {
  Json flags = Json::object();
  if (r.keepExcess) flags["retainedChangeHandled"] = true;
  // Keeping the excess takes precedence: when a request asks for both, only retainedChangeHandled
  // is set.
  if (!r.keepExcess && r.offset > 0) flags["posDebtOffsetHandled"] = true;
  if (r.target == kOrderCancelled && is_imported_from_excel(order)) flags["skipRefundOnCancel"] = true;
  return flags;
}

}  // namespace

OrderResult update_sell_order_status(DbConn& conn, const Session& session, const Json& body) {
  const StatusUpdate r = read_status_update(session, body);
  auto loaded = load_sell_order_detail(conn, session.shopId, r.orderId);
  if (!loaded) return fail(loaded.error());
  if (!*loaded) return fail_code("NOT_EXIST_ORDER");
  Json& order = **loaded;
  if (auto st = check_money_guards(conn, session, r, order, body); !st) return fail(st.error());
  auto customer = check_move(conn, session, r, order);
  if (!customer) return fail(customer.error());
  auto shop = select_row_by_pk(conn, "Shops", session.shopId);
  if (!shop) return fail(shop.error());
  if (!*shop) return fail(ApiError::not_auth());
  const CompletionAsk ask = completion_ask_of(r);
  // Prepared ahead of the return order and the move, so a refusal here ends the request before
  // either happens.
  auto extras = prepare_completion_extras(conn, order, body, **shop, ask);
  if (!extras) return fail(extras.error());
  std::optional<StoredReturnOrder> recall_return;
  // The presence of the key is enough, so an empty recalls list gets here too. When the extras are
  // booked no return order is stored at this step.
  if (r.target == kOrderCompleted && body.contains("recalls") && !extras->booked()) {
    auto stored = store_recall_return_order(
        conn, session,
        RecallReturnInput{order, r.recalls, r.employeeId, r.typeOfMoneyId, Json(r.time), **shop, *customer});
    if (!stored) return fail(stored.error());
    recall_return = std::move(*stored);
  }
  // Must follow the return order, which it receives as returnOrder; without one it gets nullopt.
  auto moved = apply_order_status_change(
      conn, order,
      StatusChangeRequest{
          .context = new_shop_record(session, context_flags(r, order)),
          .target = r.target,
          .moneyPay = r.moneyPay,
          .moneyFromCustomer = r.moneyFromCustomer,
          .typeOfMoneyId = r.typeOfMoneyId,
          .time = r.time,
          .employeeId = r.employeeId,
          .recalls = r.recalls,
          .returnOrder = recall_return ? std::optional<Json>(recall_return->returnOrder) : std::nullopt});
  if (!moved) return fail(moved.error());
  // A stock shortage is an ordinary outcome and not an error. It leaves before extras are booked
  // or events raised.
  if (auto* shortage = std::get_if<StockShortage>(&*moved)) return OrderOutcome(std::move(*shortage));
  const auto& done = std::get<StatusChangeResult>(*moved);
  // Needs done.orderPay, which exists only once the move has been applied.
  auto booked = book_completion_extras(conn, session.shopId, r.orderId, *extras, ask, **shop, *customer, done.orderPay);
  if (!booked) return fail(booked.error());
  // The link and the event for the return wait until the move and the extras have succeeded, so a
  // refused move raises neither event.
  if (recall_return) {
    if (auto st = link_return_to_order(conn, recall_return->returnOrder, r.orderId); !st) return fail(st.error());
    emit_event(conn, session, kCreateReturnOrder, recall_return->payload);
  }
  emit_event(conn, session, kChangeStatusSellOrder, done.payload);
  return OrderOutcome(reply_of(r, done, std::move(*booked)));
}

Result<Json> read_status_update_body(Json& body) {
  // Copied out before the check, which keeps only the keys that have a rule. The nine ruled keys
  // and these two make up the eleven the body may end with.
  Json untested = Json::object();
  for (std::string_view key : kUntested)
    if (const Json* value = member_of(body, key)) untested[std::string(key)] = *value;
  if (auto ok = trim_and_check_fields(body, kStatusUpdateBody); !ok) return fail(ok.error());
  // Only keys that were sent are put back, so an absent employeeId stays absent.
  for (auto it = untested.begin(); it != untested.end(); ++it) body[it.key()] = std::move(it.value());
  const std::int64_t target = target_of(body);
  if (target < kOrderWaiting || target > kOrderCancelled) return fail_code("validate");
  // Presence is tested and not the amount, so a completion that takes no money must still send 0
  // for both.
  if (target == kOrderCompleted && !(body.contains("moneyPay") && body.contains("moneyFromCustomer")))
    return fail_code("validate");
  // The checked content is moved out, so on success the caller must go on with the result and not
  // with its own body object.
  return std::move(body);
}

// Sameness is tested first, so 6->6 gives SAME_STATUS_ORDER while 1->6 gives NEW_STATUS_NOT_VALID.
// Rejected and cancelled appear nowhere as a starting status, which makes them final.
Status check_status_transition(std::int64_t current, std::int64_t target) {
  if (current == target) return fail_code("SAME_STATUS_ORDER");
  const bool allowed = (current == kOrderWaiting && (target == kOrderConfirmed || target == kOrderRejected)) ||
                       (current == kOrderConfirmed && (target == kOrderDelivering || target == kOrderCancelled)) ||
                       (current == kOrderDelivering && (target == kOrderCompleted || target == kOrderCancelled)) ||
                       (current == kOrderCompleted && target == kOrderCancelled);
  if (!allowed) return fail_code("NEW_STATUS_NOT_VALID");
  return {};
}

}  // namespace mirel
