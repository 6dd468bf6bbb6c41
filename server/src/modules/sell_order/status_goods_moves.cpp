// The moves of the order status service that touch goods or money: start of
// delivery (cost and profit fixed, goods out), completion (payment, reward
// points, the recall's return order) and the cancel after the goods left
// (goods back in).
#include <utility>

#include "modules/events/refer_names.hpp"
#include "modules/orders/detail.hpp"
#include "modules/orders/line_products.hpp"
#include "modules/orders/lines.hpp"
#include "modules/orders/order_profit.hpp"
#include "modules/orders/reward_points.hpp"
#include "modules/orders/stock_changes.hpp"
#include "modules/orders/store.hpp"
#include "modules/events/sell_order.hpp"
#include "modules/orders/line_costs.hpp"
#include "modules/sell_order/line_ingredients.hpp"
#include "modules/sell_order/order_amounts.hpp"
#include "modules/orders/order_pays.hpp"
#include "modules/orders/meta_info.hpp"
#include "modules/sell_order/sale_stock_changes.hpp"
#include "modules/sell_order/status_moves.hpp"
#include "modules/orders/stock_limits.hpp"
#include "modules/sell_order/stock_products.hpp"
#include "modules/orders/tracking_time.hpp"
#include "store/records.hpp"
#include "text/json_fields.hpp"
#include "text/values.hpp"

namespace mirel::status_moves {

namespace {

// Builds on the order's own tracking data and the time of the request, so all stamps of one move
// carry the same moment.
Json stamped(const Move& move, std::int64_t status) {
  return stamp_order_tracking_time(move.order, move.request.time, status);
}

// The repair-service product costs what the repair line says.
void cost_repair_service(Move& move) {
  // The repair service is the product whose id equals the shop id. An order without it is left
  // alone.
  auto it = move.products.find(move.shopId);
  if (it == move.products.end() || !it->is_object()) return;
  // With no matching line the cost becomes null, so the product's own cost price is not used.
  auto at = find_line_index_by_product(move.lines, move.shopId);
  (*it)["priceCost"] = at ? clone_field_value(move.lines[*at], "priceCost") : Json(nullptr);
}

// Must follow the pricing in start_delivery, since it stores the profit, cost and ingredients
// found on the lines in memory. The first failed line ends the loop and its error goes up to the
// caller.
Status write_delivered_lines(Move& move) {
  for (const Json& line : move.lines) {
    Json changes = {{"orderStatus", kOrderDelivering},
                    {"moneyProfit", clone_field_value(line, "moneyProfit")},
                    {"moneyCost", clone_field_value(line, "moneyCost")},
                    {"priceCost", clone_field_value(line, "priceCost")},
                    {"ingredientsMap", clone_field_value(line, "ingredientsMap")},
                    {"changeStatusTime", move.request.time}};
    if (auto st = update_sell_line_fields(move.conn, read_string_field(line, "orderLineId"), changes); !st) return st;
  }
  return {};
}

// Adds to move.products, replacing rows of the same id and keeping the others. Both completion and
// cancel need these rows loaded before they go on.
Status load_stock_products(Move& move) {
  auto entries = load_stock_products_for_lines(move.conn, move.shopId, move.lines);
  if (!entries) return fail(entries.error());
  for (auto& [id, row] : *entries) move.products[id] = std::move(row);
  return {};
}

// The payment taken with the completion, and every payment of the order
// marked completed.
Status record_completion_payment(Move& move) {
  const StatusChangeRequest& r = move.request;
  // A completion without money adds no payment row, but the earlier payments are still marked
  // below.
  if (r.moneyPay > 0) {
    // moneyFromCustomer is left empty on the payment row; what the customer handed over is added
    // to the order's own total in complete().
    auto pay = insert_order_pay(move.conn, OrderPayDraft{.shopId = move.shopId,
                                                         .orderId = move.orderId,
                                                         .typeOfMoneyId = r.typeOfMoneyId,
                                                         .amount = r.moneyPay,
                                                         .time = r.time,
                                                         .payType = kPayAtCompletion,
                                                         .orderStatus = kOrderCompleted,
                                                         .referName = kReferSellOrder,
                                                         .moneyFromCustomer = std::nullopt,
                                                         .employeeId = r.employeeId});
    if (!pay) return fail(pay.error());
    move.orderPay = std::move(*pay);
    if (auto st = add_order_money_type(move.conn, move.orderId, kReferSellOrder, r.typeOfMoneyId, &move.order); !st)
      return st;
  }
  // Runs after the insert and for the whole order, so payments taken before the completion change
  // status as well.
  return mark_order_pays_status(move.conn, move.shopId, move.orderId, kOrderCompleted);
}

// The order's extraInfo naming the return order made from the recalls.
Json extra_info_with_return(const Move& move, const Json& return_order) {
  // Starts from the stored extraInfo so that its other keys survive the three written here.
  Json extra = clone_object_or_empty(member_of(move.order, "extraInfo"));
  // Anything but an array is stored as an empty list, so readers of recalls find an array.
  extra["recalls"] = move.request.recalls.is_array() ? move.request.recalls : Json::array();
  // The same netAmount that complete() adds to the order's moneyPay.
  extra["moneyFromRecall"] = clone_field_value(return_order, "netAmount");
  extra["returnOrderId"] = clone_field_value(return_order, "orderId");
  return extra;
}

}  // namespace

// Everything that can refuse comes before the first write here: missing products, the pricing
// steps, then the stock limits. A shortage is returned as a value, with neither the order nor its
// lines updated.
Result<std::optional<StockShortage>> start_delivery(Move& move) {
  auto products = load_line_products(move.conn, move.shopId, move.lines);
  if (!products) return fail(products.error());
  move.products = std::move(*products);
  if (auto st = check_line_products_exist(move.conn, move.lines, move.products); !st) return fail(st.error());
  // A working copy: the new cost and profit are read from it into the changes below, while
  // move.order keeps its old figures.
  Json priced = move.order;
  // Has to precede set_line_cost_prices, which works from the products: the cost held by the
  // repair line must already be on the service product by then.
  cost_repair_service(move);
  set_line_cost_prices(move.lines, move.products);
  // The allocation runs first as the argument: it fills in the lines and returns the cost total
  // from which the profit is set.
  set_order_profit(priced, allocate_order_amounts_to_lines(move.lines, move.lines.size(), priced, 1));
  if (auto st = attach_product_info_to_lines(move.lines, move.products); !st) return fail(st.error());
  const Json base = map_base_unit_products(move.products);
  // Snapshot taken after pricing and product info are on the lines, because it also becomes the
  // order's SellLines at the end; taken earlier it would lack them.
  const Json lines(move.lines);
  move.inventory = build_sale_stock_changes(lines, base);
  // Stock is checked in base units against the whole set of changes, so several lines of one
  // product are judged together.
  if (auto shortage = check_stock_limits(base, move.inventory, move.lines)) return shortage;
  Json changes = {{"moneyProfit", clone_field_value(priced, "moneyProfit")},
                  {"moneyCost", clone_field_value(priced, "moneyCost")},
                  {"statusOfOrder", kOrderDelivering},
                  {"deliveringTime", move.request.time},
                  {"changeStatusTime", move.request.time},
                  {"trackingTime", stamped(move, kOrderDelivering)},
                  {"metaInfo", move.metaInfo}};
  if (auto st = update_sell_order_value(move.conn, move.orderId, changes); !st) return fail(st.error());
  if (auto st = write_delivered_lines(move); !st) return fail(st.error());
  // Done last, so move.order shows the delivered lines only once the writes above have succeeded.
  move.order["SellLines"] = lines;
  return std::nullopt;
}

// Payment first, then points, then the order and its lines. move.order still holds the old status
// while the points are computed.
Status complete(Move& move) {
  if (auto st = load_stock_products(move); !st) return st;
  if (auto st = record_completion_payment(move); !st) return st;
  const StatusChangeRequest& r = move.request;
  // Stays 0 without a return order, so the sums below hold for both cases.
  const double recalled = r.returnOrder ? number_field(*r.returnOrder, "netAmount") : 0;
  // The points are computed on a copy that already has the completed status. A missing contact is
  // passed as an empty object.
  Json completed = move.order;
  completed["statusOfOrder"] = kOrderCompleted;
  move.rewardPoint = compute_reward_points(completed, move.shop, clone_object_or_empty(&move.contact),
                                           r.returnOrder.has_value(), recalled);
  // Recalled goods count as paid but not as money handed over: with 100 already paid, 50 paid now
  // and 30 recalled, moneyPay becomes 180, while moneyFromCustomer grows only by the amount in the
  // request.
  Json changes = {
      {"changeStatusTime", r.time},
      {"receivedTime", r.time},
      {"statusOfOrder", kOrderCompleted},
      {"moneyPay", make_json_number(number_field(move.order, "moneyPay") + r.moneyPay + recalled)},
      {"moneyFromCustomer", make_json_number(number_field(move.order, "moneyFromCustomer") + r.moneyFromCustomer)},
      {"trackingTime", stamped(move, kOrderCompleted)},
      {"rewardPoint", make_json_number(move.rewardPoint)},
      {"metaInfo", move.metaInfo}};
  if (r.returnOrder) {
    // Copied into the changes before it is moved into move.order, so the row and the order in
    // memory get the same extraInfo.
    Json extra = extra_info_with_return(move, *r.returnOrder);
    changes["extraInfo"] = extra;
    move.order["extraInfo"] = std::move(extra);
  }
  return write_order_and_lines(move, changes, {{"orderStatus", kOrderCompleted}, {"changeStatusTime", r.time}});
}

// The new status is the target of the request, not a fixed one, and goes to the order, its
// tracking time and its lines alike.
Status cancel_after_goods_left(Move& move) {
  if (auto st = load_stock_products(move); !st) return st;
  // An order imported from Excel puts nothing back: move.inventory is left as it was, and only the
  // status and times are written.
  if (!is_imported_from_excel(move.order))
    move.inventory = build_stock_in_changes(move.lines, map_base_unit_products(move.products));
  Json changes = {{"changeStatusTime", move.request.time},
                  {"cancelTime", move.request.time},
                  {"statusOfOrder", move.request.target},
                  {"trackingTime", stamped(move, move.request.target)},
                  {"metaInfo", move.metaInfo}};
  return write_order_and_lines(move, changes,
                               {{"orderStatus", move.request.target}, {"changeStatusTime", move.request.time}});
}

}  // namespace mirel::status_moves
