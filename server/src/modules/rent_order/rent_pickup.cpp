/*
 * Runs a pickup in three stages: refusals that need only the order, the body and the customer,
 * then costing and stock figures worked out in memory, then the writes. The order row is updated
 * first, the line rows after it, and the event goes out last with the computed stock changes and
 * payment figures for the listeners. One RentStatusMove is shared by the stages: its lines are
 * costed in place and later written from there. A failure after the first update leaves rows
 * changed, so the caller must not commit on an error.
 */
#include "modules/rent_order/rent_pickup.hpp"

#include <algorithm>
#include <fmt/format.h>
#include <utility>

#include "modules/events/rent_order.hpp"
#include "modules/orders/line_products.hpp"
#include "modules/orders/order_profit.hpp"
#include "modules/orders/stock_changes.hpp"
#include "modules/orders/stock_limits.hpp"
#include "modules/orders/store.hpp"
#include "modules/rent_order/pay_summary.hpp"
#include "modules/rent_order/rent_amounts.hpp"
#include "modules/rent_order/rent_status_move.hpp"
#include "modules/rent_order/status_stamps.hpp"
#include "modules/orders/line_costs.hpp"
#include "modules/orders/tracking_time.hpp"
#include "text/json_fields.hpp"
#include "text/number_text.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

// What may be paid at pickup: the order and the warrant less the deposits
// (earlier pickup payments are not taken off).
Status check_pickup_payment(double pay, double warrant, double net, double deposits) {
  // With a net of 500000, a warrant of 200000 and deposits of 300000 the limit is 400000. With
  // deposits of 800000 the sum would be -100000; the floor of 0 keeps a payment of 0 acceptable
  // and keeps a negative amount out of the message.
  const double limit = std::max(warrant + net - deposits, 0.0);
  // A payment equal to the limit passes; only a larger one is refused.
  if (!(pay > limit)) return {};
  return fail_invalid_data(fmt::format(
      "Số tiền khách trả ({}đ) vượt quá số cần thu thêm ({}đ). Cần thu = tiền đơn ({}đ) + cọc đảm bảo ({}đ) "
      "\u2212 cọc giữ ngày ({}đ).",
      money_text(pay), money_text(limit), money_text(net), money_text(warrant), money_text(deposits)));
}

// The payment summary once the pickup payment (if any) is on its list.
RentPaySummary summary_after_payment(const RentStatusMove& move, const Json& body, const Session& session) {
  RentPaySummary before = rebuild_rent_pay_summary(move.order);
  std::vector<Json> pickups = before.pickupPays;
  // A pickup without money adds no entry, so the list keeps its length and the summary is rebuilt
  // from the stored payments alone.
  if (number_field(body, "moneyFromCustomer") > 0)
    pickups.push_back(make_rent_payment_entry(field_or_null(body, "moneyFromCustomer"),
                                              field_or_null(body, "typeOfMoneyId"), &move.time, Json(session.ownerId)));
  // The totals are not added up here. The longer list goes into a copy of the order and the
  // summary is rebuilt from that, so the figures after the payment come from the same function as
  // those before it, and move.order keeps its loaded payments.
  Json paid = move.order;
  paid["extraInfo"] = std::move(before.extraInfo);
  paid["extraInfo"]["pickupPays"] = Json(std::move(pickups));
  return rebuild_rent_pay_summary(paid);
}

Json pickup_changes(const RentStatusMove& move, const Json& costed, const RentPaySummary& after, const Json& body,
                    const Session& session) {
  // Profit and cost must come from `costed`, the copy on which set_order_profit ran; move.order
  // still holds the figures as loaded.
  Json changes = Json::object();
  changes["moneyProfit"] = clone_field_value(costed, "moneyProfit");
  changes["moneyCost"] = clone_field_value(costed, "moneyCost");
  changes["statusOfOrder"] = kRentRenting;
  changes["changeStatusTime"] = move.time;
  changes["note"] = clone_field_value(body, "note");
  changes["trackingTime"] = stamp_order_tracking_time(move.order, move.time, kRentRenting);
  changes["moneyPay"] = make_json_number(after.moneyPay);
  changes["moneyFromCustomer"] = make_json_number(after.moneyFromCustomer);
  changes["typeOfMoneyIds"] = after.typeOfMoneyIds;
  changes["metaInfo"] = stamp_status_actor(move.order, kRentRenting, session.ownerId);
  changes["extraInfo"] = after.extraInfo;
  // Images are written only when the body has the key, so a request without it leaves the stored
  // ones alone. The note has no such test and is overwritten by each pickup.
  if (const Json* images = member_of(body, "noteImages")) changes["noteImages"] = *images;
  return changes;
}

}  // namespace

OrderResult process_rent_pickup(DbConn& conn, const Session& session, const RentOrderRequest& request,
                                std::span<const EventListener> listeners) {
  const Json& body = request.body;
  auto opened = open_rent_status_move(conn, session, request, kRentDepositHeld);
  if (!opened) return fail(opened.error());
  RentStatusMove& move = *opened;
  if (auto st = check_rent_move_time(move, "TIME_PICKUP_RENT_NOT_VALID"); !st) return fail(st.error());
  const double pay = number_field(body, "moneyFromCustomer");
  const double net = number_field(move.order, "netAmount");
  // Taken from the order as loaded, before this payment is put on any list, so the limit does not
  // depend on the amount being tested.
  const double deposits = rebuild_rent_pay_summary(move.order).depositTotal;
  if (auto st = check_pickup_payment(pay, number_field(body, "depositWarrant"), net, deposits); !st)
    return fail(st.error());
  auto customer = find_contact_by_id(conn, session.shopId, read_string_field(move.order, "contactId"), true);
  if (!customer) return fail(customer.error());
  // The test above catches a failed lookup, this one a lookup that found no row. Both must pass
  // before `**customer` is read for the event.
  if (!*customer) return fail_code("NOT_EXIST_CUSTOMER");
  const std::int64_t old_status = integer_field(move.order, "statusOfOrder");
  if (auto st = load_rent_move_goods(conn, session, move); !st) return fail(st.error());

  // Costing changes move.lines in place, and write_rent_move_lines later copies moneyCost and
  // moneyProfit out of those lines, so it has to be finished before the line rows are written.
  set_line_cost_prices(move.lines, move.products);
  Json costed = move.order;
  set_order_profit(costed, allocate_rent_amounts_to_lines(move.lines, move.products, costed));
  if (auto st = fill_lines_from_products(move.lines, move.products); !st) return fail(st.error());
  const Json base = map_base_unit_products_of(move.products);
  Json out = build_stock_out_changes(move.lines, base);
  // A shortage is handed back as an outcome rather than through fail(), and it returns before the
  // first update of the order.
  if (auto shortage = check_stock_limits(base, out, move.lines)) return OrderOutcome{std::move(*shortage)};

  const RentPaySummary after = summary_after_payment(move, body, session);
  if (auto st = update_sell_order_value(conn, request.orderId, pickup_changes(move, costed, after, body, session)); !st)
    return fail(st.error());
  // The false leaves the netAmount of the line rows as stored: a pickup changes costs and profit,
  // not the price of a line.
  if (auto st = write_rent_move_lines(conn, move, kRentRenting, false); !st) return fail(st.error());

  // Brings the in-memory order up to date for the listeners, but only in these two keys. Its
  // statusOfOrder, moneyPay and profit are still those loaded, which is why the event carries
  // newStatus and moneyPayAfter separately.
  move.order["changeStatusTime"] = move.time;
  move.order["SellLines"] = Json(move.lines);
  const Json paid = make_json_number(pay);
  emit_event_with(listeners, conn, session, kProcessPickupRentOrder,
                  Json{{"moneyPayAfter", make_json_number(after.moneyPay)},
                       {"order", move.order},
                       {"contactId", clone_field_value(move.order, "contactId")},
                       {"moneyFromCustomer", paid},
                       {"customer", std::move(**customer)},
                       {"time", move.time},
                       {"moneyPickup", paid},
                       {"typeOfMoneyId", clone_field_value(body, "typeOfMoneyId")},
                       {"employeeId", session.ownerId},
                       {"mapProducts", move.products},
                       {"shopId", session.shopId},
                       {"newStatus", kRentRenting},
                       {"oldStatus", old_status},
                       {"inventoryData", std::move(out)},
                       {"shop", move.shop},
                       {"contextData", new_shop_record(session, Json::object())}});
  return OrderOutcome{Json{{"time", move.time}}};
}

}  // namespace mirel
