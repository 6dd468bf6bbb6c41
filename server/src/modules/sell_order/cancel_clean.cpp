/*
 * Runs a cancel in phases: load the order, check it, move its status, undo its money. The checks
 * fill a CancelPlan, which then decides how the money is undone: kept excess, counter offset, or
 * plain deletion of the order's books. The same plan sets the flags handed to the status service,
 * so it must be settled before the move. The loaded order is passed by reference through the later
 * steps, while a copy taken before the move feeds the reply. The event is raised after the first
 * two kinds of undoing but before the plain deletion.
 */
#include "modules/sell_order/cancel_clean.hpp"

#include <array>
#include <optional>
#include <string>
#include <utility>

#include "modules/mod/event_bus.hpp"
#include "modules/events/refer_names.hpp"
#include "modules/orders/store.hpp"
#include "modules/money/order_books.hpp"
#include "modules/sell_order/cancel_checks.hpp"
#include "modules/events/sell_order.hpp"
#include "modules/orders/order_records.hpp"
#include "modules/sell_order/order_status_service.hpp"
#include "modules/sell_order/pos_offset.hpp"
#include "modules/sell_order/retained_change.hpp"
#include "store/records.hpp"
#include "text/json_fields.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

constexpr std::array<FieldRule, 2> kCancelCleanBody = {{
    {"orderId", FieldKind::Text, true, false},
    {"time", FieldKind::NotFutureTimeWithMessage, false, false},
}};

// What the order carries and what undoing it needs, from the checks to the
// writes.
struct CancelPlan {
  // Set from the truthiness of extraInfo.retainedChange; it leads to undo_kept_change and keeps
  // the plain deletion from running.
  bool keptChange = false;
  // Filled only for an order that is_pos_debt_offset_version_one accepts, so its presence is
  // itself the test for the offset path.
  std::optional<PosDebtOffsetReversalPlan> offset;
  Json debt = nullptr;  // the order's debt entry, read only for a plain cancel
};

// Confirmed and delivering orders pass as they are, a completed one must clear further checks, and
// every other status is refused. An order already cancelled has its own code, so a repeated cancel
// that passes the earlier checks answers SAME_STATUS_ORDER.
Status check_status_cancellable(DbConn &conn, const Session &session, const Json &order) {
  switch (integer_field(order, "statusOfOrder")) {
    case kOrderConfirmed:
    case kOrderDelivering:
      return {};
    case kOrderCompleted:
      if (auto st = check_completed_order_cancellable(conn, session.shopId, order); !st) return st;
      // The returnLevel check has already run for every order; a completed one is also refused
      // when extraInfo links it to a return, with the same code.
      if (truthy_field(field_or_null(order, "extraInfo"), "returnOrderId"))
        return fail_code("CAN_NOT_CANCEL_WHEN_EXIST_RETURN_ITEM");
      return {};
    case kOrderCancelled:
      return fail_code("SAME_STATUS_ORDER");
    default:
      return fail_code("NEW_STATUS_NOT_VALID");
  }
}

// The checks, in their order, before anything is written. Kept excess and a
// counter offset must still be undoable; they are never refused for the
// payments of the order's debt, which their own undoing checks.
Result<CancelPlan> check_cancellable(DbConn &conn, const Session &session, const Json &order, const std::string &time) {
  // The order of these checks decides which code the caller gets when several refusals apply at
  // once.
  if (auto st = ensure_no_return_level(order); !st) return fail(st.error());
  if (order_takes_money_from_debt(order)) {
    auto free = ensure_order_debt_not_offset_elsewhere(conn, session.shopId, read_string_field(order, "orderId"));
    if (!free) return fail(free.error());
  }
  CancelPlan plan;
  plan.keptChange = truthy_field(field_or_null(order, "extraInfo"), "retainedChange");
  if (plan.keptChange)
    if (auto st = ensure_retained_change_reversible(conn, order); !st) return fail(st.error());
  if (is_pos_debt_offset_version_one(order)) {
    // The reversal is prepared while nothing is written yet and travels in the plan, so
    // undo_offset applies the very plan that was checked here.
    auto offset = prepare_pos_debt_offset_reversal(conn, order);
    if (!offset) return fail(offset.error());
    plan.offset = std::move(*offset);
  }
  if (auto st = ensure_change_after_last_status(order, time); !st) return fail(st.error());
  if (!plan.keptChange && !plan.offset) {
    auto debt = check_debt_entry_unpaid(conn, session.shopId, order);
    if (!debt) return fail(debt.error());
    // Kept for the deletion at the end of the cancel; it stays null when the order has no live
    // debt entry.
    plan.debt = std::move(*debt);
  }
  if (auto st = check_status_cancellable(conn, session, order); !st) return fail(st.error());
  // Only the customer's existence matters here, and the row found is dropped. The debts shown in
  // the reply come from the totals of the undoing, not from this read.
  auto customer = find_contact_by_id(conn, session.shopId, read_string_field(order, "contactId"), false);
  if (!customer) return fail(customer.error());
  if (!*customer) return fail_code("NOT_EXIST_CUSTOMER");
  return plan;
}

// The order as loaded, shown cancelled, with the customer's new debts.
Json cancelled_order_reply(Json loaded, const std::string &time, const ContactDebtTotals &totals) {
  // The parameter is a by-value copy, so these changes shape the reply only and store nothing.
  loaded["statusOfOrder"] = kOrderCancelled;
  loaded["cancelTime"] = time;
  loaded["changeStatusTime"] = time;
  loaded["Contact"] = merge_object_fields(member_of(loaded, "Contact"),
                                          Json{{"debtFromBuyer", make_json_number(totals.debtFromBuyer)},
                                               {"debtFromSeller", make_json_number(totals.debtFromSeller)}});
  return loaded;
}

// Kept excess: its receipts, payments and pay-book entries go, the order is
// paid nothing and its record is marked cancelled.
Result<Json> undo_kept_change(DbConn &conn, const Session &session, Json &order, Json loaded, const std::string &time) {
  // The reversal comes first because it also yields the customer's new debt totals, which the
  // reply needs.
  auto totals = reverse_retained_change(conn, order, session.ownerId);
  if (!totals) return fail(totals.error());
  // Filtering by shopId as well as orderId keeps the update inside the session's shop.
  auto zeroed = update_rows(
      conn, "SellOrders", Json{{"moneyPay", 0}},
      {StoreFilter::Eq("orderId", read_string_field(order, "orderId")), StoreFilter::Eq("shopId", session.shopId)});
  if (!zeroed) return fail(zeroed.error());
  if (auto st = save_retained_change(conn, order, Json{{"status", "canceled"}, {"canceledAt", time}}); !st)
    return fail(st.error());
  Json reply = cancelled_order_reply(std::move(loaded), time, *totals);
  // The copy was taken before the reversal and still shows the old payments, so both fields are
  // cleared by hand.
  reply["moneyPay"] = 0;
  reply["OrderPays"] = Json::array();
  return reply;
}

// Counter offset: its entries are retired and the used debts get their
// shares back, then the order's receipts leave their money sources and go.
Result<Json> undo_offset(DbConn &conn, const Session &session, Json &order, Json loaded, const std::string &time,
                         const PosDebtOffsetReversalPlan &plan) {
  // The receipts are read before the reversal writes anything, and the same list then serves both
  // as the rows to remove and as the source of the negated amounts. A receipt of 100, for
  // instance, counts as -100 towards its money source.
  auto receipts = select_sell_order_cash_books(conn, order);
  if (!receipts) return fail(receipts.error());
  auto totals = apply_pos_debt_offset_reversal(conn, order, Json(time), plan);
  if (!totals) return fail(totals.error());
  if (auto st = remove_document_receipts(conn, session.shopId, session.ownerId, *receipts,
                                         negated_money_amounts(*receipts), kChangeStatusSellOrder);
      !st)
    return fail(st.error());
  return cancelled_order_reply(std::move(loaded), time, *totals);
}

// The refund skip is set for every cancel; the other two flags appear only when this code undoes
// that part of the money itself after the move.
Json context_flags(const CancelPlan &plan) {
  Json flags = {{"skipRefundOnCancel", true}};
  if (plan.keptChange) flags["retainedChangeHandled"] = true;
  if (plan.offset) flags["posDebtOffsetHandled"] = true;
  return flags;
}

}  // namespace

const std::span<const FieldRule> kCancelCleanRules = kCancelCleanBody;

// Returns one of three things: an error, a stock shortage, or the reply. The reply holds only the
// time for a plain cancel, and also the order when kept excess or an offset was undone.
OrderResult cancel_clean_sell_order(DbConn &conn, const Session &session, const Json &body) {
  const std::string order_id = read_string_field(body, "orderId");
  // Read once and reused for the check, the move and the reply, so a time that falls back to the
  // clock is the same everywhere.
  const std::string time = change_time_from_body(body);
  auto loaded = load_sell_order_detail(conn, session.shopId, order_id);
  if (!loaded) return fail(loaded.error());
  if (!*loaded) return fail_code("NOT_EXIST_ORDER");
  Json &order = **loaded;
  auto plan = check_cancellable(conn, session, order, time);
  if (!plan) return fail(plan.error());
  // The copy must be taken before the move, since `order` is handed on to the status change and to
  // the undo steps; the reply is built from the order as it stood here.
  const Json as_loaded = order;
  auto moved = apply_order_status_change(conn, order,
                                         StatusChangeRequest{.context = new_shop_record(session, context_flags(*plan)),
                                                             .target = kOrderCancelled,
                                                             .typeOfMoneyId = nullptr,
                                                             .time = time,
                                                             .employeeId = session.ownerId});
  if (!moved) return fail(moved.error());
  // A shortage comes back as a successful result holding another outcome, so it needs its own
  // test; returning here skips the undoing and the event.
  if (auto *shortage = std::get_if<StockShortage>(&*moved)) return OrderOutcome(std::move(*shortage));
  Json reply = {{"time", time}};
  if (plan->keptChange || plan->offset) {
    auto shown = plan->keptChange ? undo_kept_change(conn, session, order, as_loaded, time)
                                  : undo_offset(conn, session, order, as_loaded, time, *plan->offset);
    if (!shown) return fail(shown.error());
    reply["order"] = std::move(*shown);
  }
  // The listeners still see the order's books; a plain cancel removes them
  // afterwards.
  emit_event(conn, session, kChangeStatusSellOrder, std::get<StatusChangeResult>(*moved).payload);
  if (!plan->keptChange && !plan->offset)
    if (auto st = delete_document_books_unless_paid(conn, kChangeStatusSellOrder, session.ownerId, session.shopId,
                                                    order_id, kReferSellOrder, plan->debt);
        !st)
      return fail(st.error());
  return OrderOutcome(std::move(reply));
}

}  // namespace mirel
