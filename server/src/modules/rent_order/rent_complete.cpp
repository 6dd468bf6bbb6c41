/*
 * Completes a renting order whose goods come back without recall. settle turns the body, the
 * stored order and the discount into one Settlement, and that set of figures feeds the check, the
 * profit, the reward points, the row and the event, so they agree. The refusals come before the
 * first write; the order row is written next, then its lines, and the event goes out last, so
 * listeners on the same connection find the rental already returned. The code here does not assign
 * to move.order; steps that need new values work on a copy.
 */
#include "modules/rent_order/rent_complete.hpp"

#include <cmath>
#include <fmt/format.h>
#include <optional>
#include <string>
#include <utility>

#include "modules/events/rent_order.hpp"
#include "modules/orders/line_products.hpp"
#include "modules/orders/lines.hpp"
#include "modules/orders/order_profit.hpp"
#include "modules/orders/stock_changes.hpp"
#include "modules/orders/stock_limits.hpp"
#include "modules/orders/store.hpp"
#include "modules/rent_order/rent_amounts.hpp"
#include "modules/rent_order/rent_status_move.hpp"
#include "modules/rent_order/status_stamps.hpp"
#include "modules/orders/tracking_time.hpp"
#include "text/json_fields.hpp"
#include "text/number_text.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

// The money of a completion, each figure in the order it is worked out.
struct Settlement {
  double handed = 0;    // moneyComplete: handed back, or collected when owed
  double fee = 0;       // the new otherFee
  double owedBack = 0;  // t: what the shop owes the customer (below 0: is owed)
  double newNet = 0;    // N
  double pay = 0;       // the stored moneyPay and what is collected now
  double paid = 0;      // moneyFromCustomer and what is collected now
};

// With no discount object in the body the zeros replace the stored discount: an order discounted
// by 20 gets a change of -20 in settle, and its net goes up by 20.
Json completion_discount(const Json& body) {
  const Json* sent = get_object_field(body, "discount");
  return sent != nullptr ? *sent : Json{{"type", "$"}, {"value", 0}, {"moneyDiscount", 0}};
}

Settlement settle(const Json& body, const Json& order, const Json& discount) {
  Settlement s;
  s.handed = number_field(body, "moneyComplete");
  s.fee = number_field(body, "otherFee");
  // Only the difference counts, because the stored netAmount already has the old discount taken
  // off.
  const double change = read_number_or_nan(member_of(discount, "moneyDiscount")) - number_field(order, "moneyDiscount");
  const double from_customer = number_field(order, "moneyFromCustomer");
  // Paid 500, fee 50, net 300 and a discount raised by 20 give 450 - 280 = 170 owed back and a
  // newNet of 330.
  s.owedBack = (from_customer - s.fee) - (number_field(order, "netAmount") - change);
  s.newNet = (s.fee + number_field_or_nan(order, "netAmount")) - change;
  // Money handed over counts as collected only when the customer owes; in a refund it leaves pay
  // and paid at their stored amounts.
  const double collected = s.owedBack < 0 && s.handed > 0 ? s.handed : 0;
  s.pay = number_field(order, "moneyPay") + collected;
  s.paid = from_customer + collected;
  return s;
}

// The customer may get back all that is owed or a part; what the customer
// owes must be paid in full (no debt is left).
Status check_settlement(const Settlement& s) {
  if (s.owedBack > 0 && s.handed > s.owedBack)
    return fail_invalid_data(
        fmt::format("Số tiền trả khách ({}đ) vượt quá số cần trả ({}đ)", money_text(s.handed), money_text(s.owedBack)));
  // At 0 owed, handed must be 0. Both tests are negated so that a NaN owedBack, for which > and ==
  // are both false, lands in this refusal instead of passing.
  if (!(s.owedBack > 0) && !(s.handed == std::abs(s.owedBack)))
    return fail_invalid_data(
        fmt::format("Số tiền thu thêm ({}đ) phải bằng đúng số cần thu thêm ({}đ). Chưa hỗ trợ ghi nợ phần này.",
                    money_text(s.handed), money_text(std::abs(s.owedBack))));
  return {};
}

// extraInfo with the settlement; returnLevel when the shop owed (t >= 0).
std::pair<Json, std::optional<int>> completed_extra_info(const Json& order, const Settlement& s, const Json& money_type,
                                                         const Json& time) {
  Json extra = clone_object_or_empty(member_of(order, "extraInfo"));
  extra["needReturnMoney"] = make_json_number(s.owedBack);
  extra["moneyComplete"] = make_json_number(s.handed);
  extra["mapTypeOfMoney"] =
      merge_object_fields(member_of(extra, "mapTypeOfMoney"), Json{{"moneyComplete", money_type}});
  // When the customer owes, cashback, arrayCashback and returnLevel are left out, and whatever
  // extraInfo already held under the first two stays.
  if (!(s.owedBack >= 0)) return {std::move(extra), std::nullopt};
  Json cashbacks = Json::array();
  if (s.handed > 0)
    cashbacks.push_back(Json{{"moneyPay", make_json_number(s.handed)}, {"typeOfMoneyId", money_type}, {"time", time}});
  extra["cashback"] = make_json_number(s.handed);
  extra["arrayCashback"] = std::move(cashbacks);
  // The equality is tested first so that 0 owed and 0 handed counts as full; with 170 owed, 100
  // handed is a part and 0 is none.
  const int level = s.handed == s.owedBack ? kReturnLevelFull : s.handed > 0 ? kReturnLevelPart : kReturnLevelNone;
  return {std::move(extra), level};
}

Json completion_changes(const RentStatusMove& move, const Json& costed, const Settlement& s, const Json& body,
                        const Json& discount, double points, const std::string& employee) {
  const Json money_type = clone_field_value(body, "typeOfMoneyId");
  auto [extra, level] = completed_extra_info(move.order, s, money_type, move.time);
  Json changes = Json::object();
  changes["moneyProfit"] = clone_field_value(costed, "moneyProfit");
  changes["statusOfOrder"] = kRentReturned;
  changes["receivedTime"] = move.time;
  changes["changeStatusTime"] = move.time;
  changes["otherFee"] = make_json_number(s.fee);
  changes["netAmount"] = make_json_number(s.newNet);
  changes["note"] = clone_field_value(body, "note");
  changes["trackingTime"] = stamp_order_tracking_time(move.order, move.time, kRentReturned);
  // A refund stores the new net as paid. Otherwise the check has made handed equal the amount
  // owed, so paid 250 plus 80 collected comes to the net of 330 as well.
  changes["moneyPay"] = make_json_number(s.owedBack > 0 ? s.newNet : s.paid);
  // Paid 500 with 170 handed back leaves 330, the new net; if only 100 is handed back, 400 stays
  // here against a net of 330.
  changes["moneyFromCustomer"] =
      make_json_number(s.owedBack > 0 ? number_field(move.order, "moneyFromCustomer") - s.handed : s.paid);
  changes["rewardPoint"] = make_json_number(points);
  changes["metaInfo"] = stamp_status_actor(move.order, kRentReturned, employee);
  for (auto [column, key] :
       {std::pair{"moneyDiscount", "moneyDiscount"}, {"discountValue", "value"}, {"discountType", "type"}})
    if (const Json* v = member_of(discount, key)) changes[column] = *v;
  if (const Json* images = truthy_member_of(body, "noteImages")) changes["noteImages"] = *images;
  if (level) changes["returnLevel"] = *level;
  changes["extraInfo"] = std::move(extra);
  return changes;
}

}  // namespace

OrderResult complete_rent_order(DbConn& conn, const Session& session, const RentOrderRequest& request,
                                std::span<const EventListener> listeners) {
  const Json& body = request.body;
  const std::string employee = rent_move_employee(body, session);
  const Json discount = completion_discount(body);
  auto opened = open_rent_status_move(conn, session, request, kRentRenting);
  if (!opened) return fail(opened.error());
  RentStatusMove& move = *opened;
  if (has_recall_or_reduced_value_lines(read_order_lines(move.order)))
    return fail_invalid_data(
        "Đơn có sản phẩm thu hồi hoặc giảm giá trị, không thể hoàn thành theo luồng thường. Vui lòng dùng \"Hoàn "
        "thành kèm thu hồi\"");
  if (auto st = check_rent_move_time(move, "TIME_COMPLETE_RENT_NOT_VALID"); !st) return fail(st.error());
  const Settlement s = settle(body, move.order, discount);
  if (auto st = check_settlement(s); !st) return fail(st.error());
  auto customer = find_contact_by_id(conn, session.shopId, read_string_field(move.order, "contactId"), true);
  if (!customer) return fail(customer.error());
  const std::int64_t old_status = integer_field(move.order, "statusOfOrder");
  // Comes before the first use of move.lines and move.products, and a failure here still leaves
  // nothing of the completion written.
  if (auto st = load_rent_move_goods(conn, session, move); !st) return fail(st.error());

  // A copy carrying the new fee, net and discount, so that the amounts and the profit are worked
  // out on the final figures; set_order_profit puts on it the moneyProfit that completion_changes
  // reads.
  Json costed = move.order;
  costed["otherFee"] = make_json_number(s.fee);
  costed["netAmount"] = make_json_number(s.newNet);
  costed["discountType"] = clone_field_value(discount, "type");
  costed["discountValue"] = clone_field_value(discount, "value");
  costed["moneyDiscount"] = clone_field_value(discount, "moneyDiscount");
  set_order_profit(costed, allocate_rent_amounts_to_lines(move.lines, move.products, costed));
  const Json base = map_base_unit_products_of(move.products);
  Json back = build_stock_in_changes(move.lines, base);
  // A shortage is returned as an OrderOutcome, not through fail, and stops the completion before
  // the first write.
  if (auto shortage = check_stock_limits(base, back, move.lines)) return OrderOutcome{std::move(*shortage)};

  // The points are reckoned as if the order were already returned, so the copy has the status as
  // well as the new net and fee. A customer not found counts as an empty object.
  Json pointed = move.order;
  pointed["netAmount"] = make_json_number(s.newNet);
  pointed["otherFee"] = make_json_number(s.fee);
  pointed["statusOfOrder"] = kRentReturned;
  const double points =
      compute_rent_reward_points(pointed, move.shop, *customer ? **customer : Json::object(), std::nullopt);
  if (auto st = update_sell_order_value(conn, request.orderId,
                                        completion_changes(move, costed, s, body, discount, points, employee));
      !st)
    return fail(st.error());
  if (auto st = write_rent_move_lines(conn, move, kRentReturned, true); !st) return fail(st.error());

  // The sent order still has its stored statusOfOrder and discount; listeners get the status
  // change from oldStatus and newStatus.
  Json sent = move.order;
  sent["changeStatusTime"] = move.time;
  sent["SellLines"] = Json(move.lines);
  sent["netAmount"] = make_json_number(s.newNet);
  sent["otherFee"] = make_json_number(s.fee);
  // customer and back are moved into the payload, so nothing may read them after this.
  emit_event_with(listeners, conn, session, kProcessCompleteRentOrder,
                  Json{{"moneyPayAfter", make_json_number(s.pay)},
                       {"order", std::move(sent)},
                       {"contactId", clone_field_value(move.order, "contactId")},
                       {"customer", *customer ? std::move(**customer) : Json(nullptr)},
                       {"time", move.time},
                       {"needReturnMoney", make_json_number(s.owedBack)},
                       {"moneyComplete", make_json_number(s.handed)},
                       {"typeOfMoneyId", clone_field_value(body, "typeOfMoneyId")},
                       {"employeeId", employee},
                       {"mapProducts", move.products},
                       {"shopId", session.shopId},
                       {"newStatus", kRentReturned},
                       {"oldStatus", old_status},
                       {"inventoryData", std::move(back)},
                       {"shop", move.shop},
                       {"contextData", new_shop_record(session, Json::object())},
                       {"rewardPoint", make_json_number(points)}});
  return OrderOutcome{Json{{"time", move.time}}};
}

}  // namespace mirel
