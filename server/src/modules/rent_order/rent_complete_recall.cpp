/*
 * Completes a renting order by the recall road, where the worth of goods brought back counts
 * towards what the customer is owed. The settlement and the customer are gathered in one
 * RecallCompletion, which the later steps share. The return order for the recalled goods is stored
 * first, because the rental's points and extra info take its net and id; then the rental and its
 * lines are written. The return's event goes out next, the products are read again, and the
 * rental's stock changes are built from them before its own event ends the run.
 */
#include "modules/rent_order/rent_complete_recall.hpp"

#include <cmath>
#include <fmt/format.h>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "modules/events/refer_names.hpp"
#include "modules/events/rent_order.hpp"
#include "modules/events/sell_order.hpp"
#include "modules/orders/line_products.hpp"
#include "modules/orders/lines.hpp"
#include "modules/orders/order_profit.hpp"
#include "modules/orders/stock_changes.hpp"
#include "modules/orders/store.hpp"
#include "modules/rent_order/recall_lines.hpp"
#include "modules/rent_order/recall_return_order.hpp"
#include "modules/rent_order/recall_stock.hpp"
#include "modules/rent_order/rent_amounts.hpp"
#include "modules/rent_order/rent_status_move.hpp"
#include "modules/rent_order/status_stamps.hpp"
#include "modules/orders/tracking_time.hpp"
#include "text/json_fields.hpp"
#include "text/number_text.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

// The money of a completion with recall, each figure in the order it is
// worked out.
struct RecallSettlement {
  double handed = 0;     // mc: moneyComplete, handed back or collected
  double fee = 0;        // the new otherFee
  double recalled = 0;   // rv: what the goods brought back are worth
  double paid = 0;       // mfc: the stored moneyFromCustomer
  double owedBack = 0;   // t: what the shop owes the customer (below 0: is owed)
  double newNet = 0;     // fee + the stored netAmount
  double collected = 0;  // mc when the customer owes and pays now, else 0
};

RecallSettlement settle_recall(const Json& body, const Json& order, double recalled) {
  RecallSettlement s;
  s.handed = number_field(body, "moneyComplete");
  s.fee = number_field(body, "otherFee");
  s.recalled = recalled;
  s.paid = number_field(order, "moneyFromCustomer");
  // Recalled 100, paid 200, fee 50 and net 180 give 300 - 50 - 180 = 70 owed back.
  s.owedBack = ((s.recalled + s.paid) - s.fee) - number_field(order, "netAmount");
  // The recalled worth does not lower the net; it goes to the return order. In the same example
  // newNet is 230.
  s.newNet = s.fee + number_field_or_nan(order, "netAmount");
  // Stays 0 in a refund, so handed is then money going out and is not added to what the customer
  // paid.
  s.collected = s.owedBack < 0 && s.handed > 0 ? s.handed : 0;
  return s;
}

// Part or all of what is owed back may be handed over, never beyond what
// the customer paid; what the customer owes may be paid in part or in full.
Status check_recall_settlement(const RecallSettlement& s) {
  if (s.owedBack > 0 && s.handed > s.owedBack)
    return fail_invalid_data(
        fmt::format("Số tiền trả khách ({}đ) vượt quá số cần trả ({}đ)", money_text(s.handed), money_text(s.owedBack)));
  // Tested whatever is handed over: recalled goods worth 300 on 200 paid, with 250 owed back, are
  // refused even when handed is 0.
  if (s.owedBack > 0 && s.owedBack > s.paid)
    return fail_invalid_data(fmt::format("Số cần trả khách ({}đ) vượt quá số tiền khách đã đặt cọc ({}đ)",
                                         money_text(s.owedBack), money_text(s.paid)));
  // A part is enough here: with 80 owed, 30 passes and 81 does not. With nothing owed either way,
  // a handed amount above 0 is refused.
  if (!(s.owedBack > 0) && s.handed > std::abs(s.owedBack))
    return fail_invalid_data(fmt::format("Số tiền thu thêm ({}đ) vượt quá số cần thu thêm ({}đ)",
                                         money_text(s.handed), money_text(std::abs(s.owedBack))));
  return {};
}

Json completed_recall_extra_info(const Json& order, const RecallSettlement& s, const Json& money_type,
                                 const Json& recalls, const StoredReturnOrder* returned) {
  Json extra = clone_object_or_empty(member_of(order, "extraInfo"));
  extra["needReturnMoney"] = make_json_number(s.owedBack);
  extra["moneyComplete"] = make_json_number(s.handed);
  extra["mapTypeOfMoney"] =
      merge_object_fields(member_of(extra, "mapTypeOfMoney"), Json{{"moneyComplete", money_type}});
  // Without a return order the three recall keys are not set, even if the body sent an empty
  // recalls list.
  if (returned != nullptr) {
    extra["recalls"] = recalls;
    extra["moneyFromRecall"] = make_json_number(s.recalled);
    extra["returnOrderId"] = clone_field_value(returned->returnOrder, "orderId");
  }
  return extra;
}

// extra is taken by value and moved in, so the caller gives it up. No discount key is among the
// changes, in line with a newNet that leaves the discount alone.
Json recall_completion_changes(const RentStatusMove& move, const Json& costed, const RecallSettlement& s,
                               const Json& body, Json extra, double points, const std::string& employee) {
  Json changes = Json::object();
  changes["moneyProfit"] = clone_field_value(costed, "moneyProfit");
  changes["statusOfOrder"] = kRentReturned;
  changes["receivedTime"] = move.time;
  changes["changeStatusTime"] = move.time;
  changes["otherFee"] = make_json_number(s.fee);
  changes["netAmount"] = make_json_number(s.newNet);
  changes["note"] = clone_field_value(body, "note");
  changes["trackingTime"] = stamp_order_tracking_time(move.order, move.time, kRentReturned);
  changes["moneyPay"] = make_json_number(s.newNet);
  // With 200 paid, handing back 70 leaves 130; when 80 is owed and 30 is handed over, it becomes
  // 230.
  changes["moneyFromCustomer"] = make_json_number(s.owedBack > 0 ? s.paid - s.handed : s.paid + s.collected);
  changes["rewardPoint"] = make_json_number(points);
  changes["metaInfo"] = stamp_status_actor(move.order, kRentReturned, employee);
  changes["extraInfo"] = std::move(extra);
  if (const Json* images = truthy_member_of(body, "noteImages")) changes["noteImages"] = *images;
  return changes;
}

// The return order linked to the rental, stored and raised; the stock-in
// changes of the rental are then worked out again from the products as the
// return's listeners left them.
Status raise_recall_return(DbConn& conn, const Session& session, std::span<const EventListener> listeners,
                           StoredReturnOrder& returned, RentStatusMove& move, const std::string& rental_id) {
  // Merged over the return's own extraInfo, so its other keys are kept.
  Json linked = merge_object_fields(member_of(returned.returnOrder, "extraInfo"),
                                    Json{{"referId", rental_id}, {"referName", kReferRentOrder}});
  if (auto st = update_sell_order_value(conn, read_string_field(returned.returnOrder, "orderId"),
                                        Json{{"extraInfo", linked}});
      !st)
    return st;
  // The payload is apart from returned.returnOrder, so the link has to be put on it too, or
  // listeners would get the return without its rental.
  returned.payload["returnOrder"]["extraInfo"] = std::move(linked);
  emit_event_with(listeners, conn, session, kCreateReturnOrder, returned.payload);
  auto products = load_line_products(conn, session.shopId, move.lines);
  if (!products) return fail(products.error());
  // The whole map is replaced; anything worked out from the old products before this is out of
  // date.
  move.products = std::move(*products);
  return {};
}

// Who completes, how the money moves and the customer: what the steps of a
// completion with recall share.
struct RecallCompletion {
  std::string employee;
  Json money_type;  // the body's typeOfMoneyId as sent
  RecallSettlement s;
  Json customer;  // {} when the order's contact is not stored
  // Tells a stored contact from the {} that stands for a missing one; the event sends null for the
  // latter.
  bool customer_found = false;
};

// The return order of the recalled goods, when any goods are recalled.
Result<std::optional<StoredReturnOrder>> store_recall_return(DbConn& conn, const Session& session,
                                                             const RentStatusMove& move,
                                                             const std::vector<Json>& recalls,
                                                             const RecallCompletion& c) {
  // An empty optional is success: it later means no return event, no recall keys and no deduction
  // of points.
  if (recalls.empty()) return std::optional<StoredReturnOrder>();
  // value is the same recalled worth the settlement used, so the return order and the money owed
  // rest on one sum.
  auto stored = store_rent_recall_return(conn, session,
                                         RentRecallReturn{.rental = move.order,
                                                          .recalls = recalls,
                                                          .value = c.s.recalled,
                                                          .employeeId = c.employee,
                                                          .typeOfMoneyId = c.money_type,
                                                          .time = move.time,
                                                          .customer = c.customer,
                                                          .shop = move.shop});
  if (!stored) return fail(stored.error());
  return std::optional(std::move(*stored));
}

// The rental written as returned: its profit on the new fee and net, its
// reward points (less the return's net when goods came back), its extra
// info and its lines. Gives the points.
Result<double> write_recall_completion(DbConn& conn, const RentOrderRequest& request, RentStatusMove& move,
                                       const RecallCompletion& c, const StoredReturnOrder* returned) {
  // Allocation and profit need the new fee and net, while move.order must keep the stored values
  // that completed_recall_extra_info and recall_completion_changes start from.
  Json costed = move.order;
  costed["otherFee"] = make_json_number(c.s.fee);
  costed["netAmount"] = make_json_number(c.s.newNet);
  set_order_profit(costed, allocate_rent_amounts_to_lines(move.lines, move.products, costed));

  Json pointed = move.order;
  pointed["statusOfOrder"] = kRentReturned;
  // No return gives nullopt and not 0, so compute_rent_reward_points can tell the two apart.
  const std::optional<double> deduction =
      returned ? std::optional(number_field(returned->returnOrder, "netAmount")) : std::nullopt;
  const double points = compute_rent_reward_points(pointed, move.shop, c.customer, deduction);
  const Json& body = request.body;
  Json extra = completed_recall_extra_info(move.order, c.s, c.money_type, field_or_null(body, "recalls"), returned);
  if (auto st = update_sell_order_value(
          conn, request.orderId,
          recall_completion_changes(move, costed, c.s, body, std::move(extra), points, c.employee));
      !st)
    return fail(st.error());
  if (auto st = write_rent_move_lines(conn, move, kRentReturned, true); !st) return fail(st.error());
  return points;
}

// The stock-in changes of the rental's lines, worked out after the recall's
// return (if any) is raised, since its listeners change the products.
Result<Json> recall_stock_in_changes(DbConn& conn, const Session& session, std::span<const EventListener> listeners,
                                     std::optional<StoredReturnOrder>& returned, RentStatusMove& move,
                                     const std::string& rental_id) {
  // Has to run before base is taken, since it replaces move.products.
  if (returned)
    if (auto st = raise_recall_return(conn, session, listeners, *returned, move, rental_id); !st)
      return fail(st.error());
  const Json base = map_base_unit_products_of(move.products);
  Json back = build_stock_in_changes(move.lines, base);
  // Works on the changes just built and on move.products, the map that later goes out as
  // mapProducts.
  if (auto st = substitute_recall_products(conn, move.lines, base, back, move.products); !st)
    return fail(st.error());
  return back;
}

// The completion raised to the listeners, with the rental as it now stands.
void raise_completed_recall(DbConn& conn, const Session& session, std::span<const EventListener> listeners,
                            RentStatusMove& move, const RecallCompletion& c, std::int64_t old_status, Json back,
                            double points) {
  // A copy, so move.order can still be read for moneyPay and contactId in the payload whether or
  // not sent has been moved.
  Json sent = move.order;
  sent["changeStatusTime"] = move.time;
  sent["SellLines"] = Json(move.lines);
  sent["netAmount"] = make_json_number(c.s.newNet);
  sent["otherFee"] = make_json_number(c.s.fee);
  // move.products and back are moved out here, so this has to be the last step that uses them. A
  // customer who owes 80 and pays 30 on a stored moneyPay of 200 gives a moneyPayAfter of 230; a
  // refund leaves it at 200.
  emit_event_with(listeners, conn, session, kProcessCompleteRentOrder,
                  Json{{"moneyPayAfter", make_json_number(number_field(move.order, "moneyPay") + c.s.collected)},
                       {"order", std::move(sent)},
                       {"contactId", clone_field_value(move.order, "contactId")},
                       {"customer", c.customer_found ? c.customer : Json(nullptr)},
                       {"time", move.time},
                       {"needReturnMoney", make_json_number(c.s.owedBack)},
                       {"moneyComplete", make_json_number(c.s.handed)},
                       {"typeOfMoneyId", c.money_type},
                       {"employeeId", c.employee},
                       {"mapProducts", std::move(move.products)},
                       {"shopId", session.shopId},
                       {"newStatus", kRentReturned},
                       {"oldStatus", old_status},
                       {"inventoryData", std::move(back)},
                       {"shop", move.shop},
                       {"contextData", new_shop_record(session, Json::object())},
                       {"rewardPoint", make_json_number(points)}});
}

}  // namespace

Result<Json> complete_rent_with_recall(DbConn& conn, const Session& session, const RentOrderRequest& request,
                                       std::span<const EventListener> listeners) {
  const Json& body = request.body;
  // The items are checked before the order is opened, so a bad list is refused whatever the
  // order's state.
  const std::vector<Json> recalls = read_object_list(member_of(body, "recalls"));
  if (auto st = check_recall_items(recalls); !st) return fail(st.error());
  RecallCompletion c;
  c.employee = rent_move_employee(body, session);
  c.money_type = clone_field_value(body, "typeOfMoneyId");
  auto opened = open_rent_status_move(conn, session, request, kRentRenting);
  if (!opened) return fail(opened.error());
  RentStatusMove& move = *opened;
  if (!has_recall_completion_lines(read_order_lines(move.order)))
    return fail_invalid_data(
        "Đơn không có sản phẩm thu hồi / giảm giá trị / hàng chứa, không thể dùng luồng \"Hoàn thành kèm thu hồi\". "
        "Vui lòng dùng hoàn thành thường.");
  if (auto st = check_rent_move_time(move, "TIME_COMPLETE_RENT_NOT_VALID"); !st) return fail(st.error());
  // Needs the checked recalls and the opened order, and comes before the return order is stored,
  // so a refused settlement leaves none behind.
  c.s = settle_recall(body, move.order, recall_items_value(recalls));
  if (auto st = check_recall_settlement(c.s); !st) return fail(st.error());
  auto found = find_contact_by_id(conn, session.shopId, read_string_field(move.order, "contactId"), true);
  if (!found) return fail(found.error());
  c.customer_found = found->has_value();
  c.customer = *found ? std::move(**found) : Json::object();

  // With recalls present this stores the return order. The function undoes nothing itself, so a
  // later failure counts on the caller rolling back.
  auto returned = store_recall_return(conn, session, move, recalls, c);
  if (!returned) return fail(returned.error());
  const std::int64_t old_status = integer_field(move.order, "statusOfOrder");
  if (auto st = load_rent_move_goods(conn, session, move); !st) return fail(st.error());
  // The pointer reaches into returned, which must stay alive and unmoved; it is null when no goods
  // were recalled.
  auto points = write_recall_completion(conn, request, move, c, *returned ? &**returned : nullptr);
  if (!points) return fail(points.error());
  // Follows the write of the rental, so the listeners of the return's event find it already
  // completed.
  auto back = recall_stock_in_changes(conn, session, listeners, *returned, move, request.orderId);
  if (!back) return fail(back.error());
  raise_completed_recall(conn, session, listeners, move, c, old_status, std::move(*back), *points);
  return Json{{"time", move.time}};
}

}  // namespace mirel
