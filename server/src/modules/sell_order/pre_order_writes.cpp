/*
 * Prepares and stores the parts of a new confirmed order that takes the place of older ones, and
 * retires the order replaced. derive_pre_order_lines fills the order and its lines in memory,
 * insert_pre_order_lines stores such lines, insert_pay_copy carries a payment over and
 * cancel_replaced_order closes the old order. None of them undoes an earlier step, so a failure
 * leaves the rest to the caller's rollback.
 */
#include "modules/sell_order/pre_order_writes.hpp"

#include "modules/events/refer_names.hpp"
#include "modules/events/sell_order.hpp"
#include "modules/orders/lines.hpp"
#include "modules/orders/order_profit.hpp"
#include "modules/orders/order_records.hpp"
#include "modules/orders/store.hpp"
#include "modules/orders/line_costs.hpp"
#include "modules/sell_order/line_ingredients.hpp"
#include "modules/sell_order/order_amounts.hpp"
#include "modules/orders/order_pays.hpp"
#include "modules/sell_order/recall_info.hpp"
#include "modules/orders/tracking_time.hpp"
#include "text/json_fields.hpp"
#include "text/values.hpp"

namespace mirel {

Status derive_pre_order_lines(DbConn& conn, std::string_view shop_id, Json& order, std::vector<Json>& lines,
                              const Json& products) {
  // `order` and `lines` are changed in place from here on, so a refusal further down leaves them
  // partly filled and they must not be stored.
  build_meta_products(order, lines, products);
  if (auto recall = build_need_recall_info(conn, order, lines, products, shop_id); !recall) return recall;
  set_line_cost_prices(lines, products);
  // Cost prices are on the lines before their money is shared out, and the result of the sharing
  // sets the order's profit. The 1 marks a sale; store_recall_return_order passes -1 for a return.
  set_order_profit(order, allocate_order_amounts_to_lines(lines, lines.size(), order, 1));
  return attach_product_info_to_lines(lines, products);
}

Status insert_pre_order_lines(DbConn& conn, std::string_view shop_id, std::string_view order_id,
                              std::string_view employee_id, std::string_view contact_id, const Json& time,
                              std::vector<Json>& lines) {
  return insert_order_lines(conn,
                            LineOwner{.shopId = shop_id,
                                      .orderId = order_id,
                                      .employeeId = employee_id,
                                      .contactId = contact_id,
                                      .time = time,
                                      .changeStatusTime = time,
                                      .orderStatus = kOrderConfirmed,
                                      .kindOfOrder = kOrderKindSale},
                            lines);
}

Status insert_pay_copy(DbConn& conn, std::string_view shop_id, std::string_view order_id, const Json& payment,
                       const Json& employee) {
  // A payment of 80 with moneyFromCustomer 100 keeps the 100; with 0 or none the copy gets 80.
  const double amount = number_field(payment, "amount");
  auto inserted = insert_order_pay(
      conn, OrderPayDraft{.shopId = shop_id,
                          .orderId = order_id,
                          .typeOfMoneyId = clone_field_value(payment, "typeOfMoneyId"),
                          .amount = amount,
                          .time = clone_field_value(payment, "time"),
                          .payType = integer_field(payment, "payType"),
                          .orderStatus = kOrderConfirmed,
                          .referName = kReferSellOrder,
                          .moneyFromCustomer = truthy_field(payment, "moneyFromCustomer")
                                                   ? number_field(payment, "moneyFromCustomer")
                                                   : amount,
                          .employeeId = employee});
  if (!inserted) return fail(inserted.error());
  return {};
}

Status cancel_replaced_order(DbConn& conn, const Json& order, const std::string& time) {
  const std::string order_id = read_string_field(order, "orderId");
  // The tracking stamp is computed from the `order` passed in, not from a fresh read, so the
  // caller has to hand over the order as stored.
  auto written = update_sell_order_value(conn, order_id,
                                         Json{{"statusOfOrder", kOrderCancelled},
                                              {"changeStatusTime", time},
                                              {"trackingTime", stamp_order_tracking_time(order, time, kOrderCancelled)},
                                              {"noteImages", Json::array()}});
  // A failed order update stops before the lines are touched.
  if (!written) return written;
  // The lines go with the order, as a cancel moves them, so that what reads
  // the lines by their status counts the new orders alone.
  return update_order_sell_lines(conn, order_id, Json{{"orderStatus", kOrderCancelled}, {"changeStatusTime", time}});
}

}  // namespace mirel
