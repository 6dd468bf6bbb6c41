#include "modules/sell_order/cancel_clean.hpp"

#include <array>
#include <string>
#include <utility>

#include "modules/mod/event_bus.hpp"
#include "modules/money/events.hpp"
#include "modules/rent_order/store.hpp"
#include "modules/rent_order/values.hpp"
#include "modules/sell_order/book_removal.hpp"
#include "modules/sell_order/cancel_checks.hpp"
#include "modules/sell_order/events.hpp"
#include "modules/sell_order/order_records.hpp"
#include "modules/sell_order/order_status_service.hpp"
#include "modules/sell_order/pos_offset.hpp"
#include "text/json_fields.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

constexpr std::array<OrderFieldRule, 2> kRules = {{
    {"orderId", OrderFieldKind::Text, true, false},
    {"time", OrderFieldKind::NotFutureTime, false, false},
}};

// The checks of steps that only read, in their order; gives the order's
// debt entry (null when none).
Result<Json> check_cancellable(DbConn &conn, const Session &session, const Json &order, const std::string &time) {
  if (auto st = ensure_no_return_level(order); !st) return fail(st.error());
  if (order_takes_money_from_debt(order)) {
    auto free = ensure_order_debt_not_offset_elsewhere(conn, session.shopId, read_string_field(order, "orderId"));
    if (!free) return fail(free.error());
  }
  // Kept excess and counter offsets cannot be undone here yet.
  if (truthy_field(field_or_null(order, "extraInfo"), "retainedChange") || is_pos_debt_offset_version_one(order))
    return fail_code("validate");
  if (auto st = ensure_change_after_last_status(order, time); !st) return fail(st.error());
  auto debt = check_debt_entry_unpaid(conn, session.shopId, order);
  if (!debt) return debt;
  switch (saturating_trunc_to_i64(read_f64_field(order, "statusOfOrder"))) {
    case kOrderConfirmed:
    case kOrderDelivering:
      break;
    case kOrderCompleted:
      if (auto st = check_completed_order_cancellable(conn, session.shopId, order); !st) return fail(st.error());
      if (truthy_field(field_or_null(order, "extraInfo"), "returnOrderId"))
        return fail_code("CAN_NOT_CANCEL_WHEN_EXIST_RETURN_ITEM");
      break;
    case kOrderCancelled:
      return fail_code("SAME_STATUS_ORDER");
    default:
      return fail_code("NEW_STATUS_NOT_VALID");
  }
  auto customer = find_contact_by_id(conn, session.shopId, read_string_field(order, "contactId"), false);
  if (!customer) return fail(customer.error());
  if (!*customer) return fail_code("NOT_EXIST_CUSTOMER");
  return debt;
}

// The order's books go unless its debt entry shows anything paid (a payment
// by a customer who is gone, or a paid amount that does not read as 0).
Status remove_order_books(DbConn &conn, const Session &session, const std::string &order_id, const Json &debt) {
  if (!debt.is_null() && read_f64_field(debt, "paid") != 0) return {};
  if (auto st = delete_cash_books_by_refer(conn, kChangeStatusSellOrder, session.ownerId, order_id, kSellOrderKind,
                                           session.shopId);
      !st)
    return st;
  return delete_pay_books_by_refer(conn, session.shopId, order_id, kSellOrderKind);
}

}  // namespace

const std::span<const OrderFieldRule> kCancelCleanRules = kRules;

OrderResult cancel_clean_sell_order(DbConn &conn, const Session &session, const Json &body) {
  const std::string order_id = read_string_field(body, "orderId");
  const std::string time = change_time_from_body(body);
  auto loaded = load_sell_order_detail(conn, session.shopId, order_id);
  if (!loaded) return fail(loaded.error());
  if (!*loaded) return fail_code("NOT_EXIST_ORDER");
  Json &order = **loaded;
  auto debt = check_cancellable(conn, session, order, time);
  if (!debt) return fail(debt.error());
  auto moved = apply_order_status_change(
      conn, order,
      StatusChangeRequest{.context = new_shop_record(session, Json{{"skipRefundOnCancel", true}}),
                          .target = kOrderCancelled,
                          .typeOfMoneyId = nullptr,
                          .time = time,
                          .employeeId = session.ownerId});
  if (!moved) return fail(moved.error());
  if (auto *shortage = std::get_if<StockShortage>(&*moved)) return OrderOutcome(std::move(*shortage));
  // The listeners still see the order's books; they go afterwards.
  emit_event(conn, session, kChangeStatusSellOrder, std::get<StatusChangeResult>(*moved).payload);
  if (auto st = remove_order_books(conn, session, order_id, *debt); !st) return fail(st.error());
  return OrderOutcome(Json{{"time", time}});
}

}  // namespace mirel
