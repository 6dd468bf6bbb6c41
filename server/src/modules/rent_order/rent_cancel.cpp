/*
 * Cancels a rental along one path shared by both routes. Each entry point packs its choices into a
 * RentCancel, and run_rent_cancel then checks the rental, writes the order and its lines, emits
 * the event and, for the clean route, removes the books. The checks on the rental and the shop
 * come before the first write. The loaded order keeps its old status throughout, because the
 * returned stock and the event's payload are built from it.
 */
#include "modules/rent_order/rent_cancel.hpp"

#include <cstdint>
#include <fmt/format.h>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "modules/events/rent_order.hpp"
#include "modules/orders/line_products.hpp"
#include "modules/orders/lines.hpp"
#include "modules/orders/store.hpp"
#include "modules/rent_order/pay_summary.hpp"
#include "modules/rent_order/rent_cancel_books.hpp"
#include "modules/rent_order/rent_cancel_goods.hpp"
#include "modules/rent_order/status_stamps.hpp"
#include "modules/orders/order_records.hpp"
#include "modules/orders/tracking_time.hpp"
#include "shop/shop_record.hpp"
#include "text/json_fields.hpp"
#include "text/number_text.hpp"
#include "text/time.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

// What a cancel route hands its core.
struct RentCancel {
  // Stays 0 on the clean route, so the subtractions from the order's amounts change nothing there.
  double money = 0;  // moneyCancel
  Json source;       // typeOfMoneyId
  Json note;
  Json context;      // contextData of the event
  // Switches two things in the shared path: the ceiling on the money is skipped, and the books are
  // removed after the event.
  bool clean = false;
  // Read from the clock once per request, so that the order, its lines, the event and the answer
  // carry the same instant.
  Json time = {};
  std::string employee = {};
};

// The rental that may be cancelled, its customer and its debt entry.
struct CancelSubject {
  // The row as loaded, with the status from before the cancel; the write step changes nothing in
  // it but changeStatusTime.
  Json order;
  Json contact;
  Json debt;  // null when there is none
};

// A returned rental with a return of its own still standing (status 7, its
// parentId the rental's): a rental's returnLevel also keeps how far its
// deposit is handed back (0, 10, 11) and a cashback writes it over, so the
// returns themselves are read, on the (shopId, parentId) index.
Status ensure_no_live_return(DbConn& conn, std::string_view shop_id, const Json& order) {
  // A rental in another status passes without the query.
  if (integer_field(order, "statusOfOrder") != kRentReturned) return {};
  auto returns = select_return_orders_of_order(conn, read_string_field(order, "orderId"), shop_id, {"orderId"});
  if (!returns) return fail(returns.error());
  if (!returns->empty()) return fail_code("CAN_NOT_CANCEL_WHEN_EXIST_RETURN_ITEM");
  return {};
}

// Gathers the rows the write step needs while it refuses. The order of the checks decides which
// code the client gets when several apply.
Result<CancelSubject> check_rent_order_cancel(DbConn& conn, std::string_view shop_id, std::string_view order_id,
                                              const RentCancel& c) {
  auto order = load_rent_order_detail(conn, shop_id, order_id);
  if (!order) return fail(order.error());
  const std::int64_t status = integer_field(*order, "statusOfOrder");
  if (status == kRentRejected || status == kRentCancelled) return fail_code("NEW_STATUS_NOT_VALID");
  const double paid = number_field(*order, "moneyFromCustomer");
  // The full amount may be handed back: with 500000 paid, 500000 passes and 500001 is refused.
  if (!c.clean && c.money > paid)
    return fail_invalid_data(fmt::format("Số tiền hủy ({}đ) vượt quá số tiền khách đã trả ({}đ)", money_text(c.money),
                                         money_text(paid)));
  if (truthy_field(object_field_or_null(*order, "extraInfo"), "returnOrderId"))
    return fail_code("CAN_NOT_CANCEL_WHEN_EXIST_RETURN_ITEM");
  if (auto st = ensure_no_live_return(conn, shop_id, *order); !st) return fail(st.error());
  auto contact = find_contact_by_id(conn, shop_id, read_string_field(*order, "contactId"), false);
  if (!contact) return fail(contact.error());
  // Two layers: the result above fails on a read error, while an empty value inside it means there
  // is no such contact.
  if (!*contact) return fail_code("NOT_EXIST_CUSTOMER");
  auto debt = find_order_debt_entry(conn, shop_id, read_string_field(*order, "orderId"));
  if (!debt) return fail(debt.error());
  // Both conditions must hold, so a debt entry with a payment goes through when the contact is not
  // active. The clean route can therefore reach the book removal with such an entry.
  if (*debt && number_field(**debt, "paid") > 0 && truthy_field(**contact, "active"))
    return fail_code("CAN_NOT_CANCEL_WHEN_EXIST_PAYBOOK_HISTORY");
  return CancelSubject{std::move(*order), std::move(**contact), *debt ? std::move(**debt) : Json(nullptr)};
}

// Builds the changes without touching the order. With 500000 in moneyFromCustomer and 200000
// handed back, the order keeps 300000 and extraInfo.moneyCancel holds 200000.
Json cancelled_order_changes(const Json& order, const RentCancel& c) {
  // Starts from a copy of the stored extraInfo, so that its other keys stay in the value written
  // back.
  Json extra = clone_object_or_empty(member_of(order, "extraInfo"));
  extra["moneyCancel"] = make_json_number(c.money);
  extra["mapTypeOfMoney"] = merge_object_fields(member_of(extra, "mapTypeOfMoney"), Json{{"moneyCancel", c.source}});
  Json changes = Json::object();
  changes["statusOfOrder"] = kRentCancelled;
  changes["cancelTime"] = c.time;
  changes["changeStatusTime"] = c.time;
  changes["note"] = c.note;
  changes["trackingTime"] = stamp_order_tracking_time(order, c.time, kRentCancelled);
  changes["moneyPay"] = make_json_number(number_field(order, "moneyPay") - c.money);
  changes["moneyFromCustomer"] = make_json_number(number_field(order, "moneyFromCustomer") - c.money);
  changes["metaInfo"] = stamp_status_actor(order, kRentCancelled, c.employee);
  changes["extraInfo"] = std::move(extra);
  return changes;
}

// The writes of the cancel and the payload of its event.
Result<Json> write_rent_order_cancel(DbConn& conn, const RentCancel& c, CancelSubject& s, Json shop) {
  const std::string shop_id = read_string_field(s.order, "shopId");
  const std::string order_id = read_string_field(s.order, "orderId");
  const std::vector<Json> lines = read_order_lines(s.order);
  auto products = load_line_products(conn, shop_id, lines);
  if (!products) return fail(products.error());
  // The stock that comes back depends on the status before the cancel. The order in memory still
  // has it, and the update below sends its changes to the store without altering that copy.
  auto back = rent_cancel_stock_changes(conn, integer_field(s.order, "statusOfOrder"), lines, *products);
  if (!back) return fail(back.error());
  if (auto st = update_sell_order_value(conn, order_id, cancelled_order_changes(s.order, c)); !st)
    return fail(st.error());
  // The lines carry their own copy of the status and its time, so they have to change together
  // with the order.
  if (auto st = update_order_sell_lines(conn, order_id, Json{{"orderStatus", kRentCancelled}, {"changeStatusTime", c.time}});
      !st)
    return fail(st.error());
  Json contact_id = clone_field_value(s.order, "contactId");
  // Only the time is brought forward: listeners get the order with its earlier status and amounts,
  // and find the money handed back in moneyCancel.
  s.order["changeStatusTime"] = c.time;
  // The order and the contact are copied into the payload, not moved, because the caller still
  // reads the order's id after the event.
  return Json{{"inventoryData", std::move(*back)},
              {"moneyCancel", make_json_number(c.money)},
              {"order", s.order},
              {"contactId", std::move(contact_id)},
              {"customer", s.contact},
              {"time", c.time},
              {"typeOfMoneyId", c.source},
              {"employeeId", c.employee},
              {"shopId", shop_id},
              {"shop", std::move(shop)},
              {"mapProducts", std::move(*products)},
              {"contextData", c.context}};
}

Result<Json> run_rent_cancel(DbConn& conn, const Session& session, const RentOrderRequest& request,
                             const RentCancel& c, std::span<const EventListener> listeners) {
  auto subject = check_rent_order_cancel(conn, session.shopId, request.orderId, c);
  if (!subject) return fail(subject.error());
  // Looked up after the rental's own checks, so a refusal about the rental wins over a missing
  // shop, and still before any write.
  auto shop = find_shop_or_not_auth(conn, session.shopId);
  if (!shop) return fail(shop.error());
  auto payload = write_rent_order_cancel(conn, c, *subject, std::move(*shop));
  if (!payload) return fail(payload.error());
  // The payload is moved away here, so nothing below may read it.
  emit_event_with(listeners, conn, session, kProcessCancelRentOrder, std::move(*payload));
  // The plain cancel ends here and leaves the removal of books to the clean route.
  if (!c.clean) return Json{{"time", c.time}};
  // The debt entry passed on is the one read before the writes, or null when the order has none;
  // changes made to it since then do not show in it.
  if (auto st = remove_cancelled_rent_books(conn, session.ownerId, read_string_field(subject->order, "orderId"),
                                            session.shopId, subject->debt);
      !st)
    return fail(st.error());
  return Json{{"time", c.time}};
}

}  // namespace

Result<Json> cancel_rent_order(DbConn& conn, const Session& session, const RentOrderRequest& request,
                               std::span<const EventListener> listeners) {
  const Json& body = request.body;
  // Leaves clean at its default of false, so the money ceiling applies.
  const RentCancel c{.money = number_field(body, "moneyCancel"),
                     .source = clone_field_value(body, "typeOfMoneyId"),
                     .note = clone_field_value(body, "note"),
                     .context = new_shop_record(session, Json::object()),
                     .time = Json(format_now_iso()),
                     .employee = session.ownerId};
  return run_rent_cancel(conn, session, request, c, listeners);
}

Result<Json> cancel_rent_order_clean(DbConn& conn, const Session& session, const RentOrderRequest& request,
                                     std::span<const EventListener> listeners) {
  // The shared path still records the cancel's money: extraInfo.moneyCancel becomes 0, while
  // moneyPay and moneyFromCustomer keep their amounts.
  const RentCancel c{.money = 0,
                     .source = nullptr,
                     .note = pick_truthy_or(member_of(request.body, "note"), Json("")),
                     .context = new_shop_record(session, Json{{"skipRefundOnCancel", true}}),
                     .clean = true,
                     .time = Json(format_now_iso()),
                     .employee = session.ownerId};
  return run_rent_cancel(conn, session, request, c, listeners);
}

}  // namespace mirel
