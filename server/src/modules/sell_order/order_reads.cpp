#include "modules/sell_order/order_reads.hpp"

#include "modules/orders/store.hpp"
#include "text/json_fields.hpp"
#include "modules/orders/order_records.hpp"

namespace mirel {

Result<Json> find_shop_order_or_fail(DbConn& conn, const Session& session, const std::string& order_id) {
  auto order = find_sell_order_by_id(conn, session.shopId, order_id);
  if (!order) return fail(order.error());
  if (!*order) return fail_code("NOT_EXIST_ORDER");
  return std::move(**order);
}

Result<Json> sell_order_detail(DbConn& conn, const Session& session, const std::string& order_id) {
  auto detail = load_sell_order_detail(conn, session.shopId, order_id);
  if (!detail) return fail(detail.error());
  if (!*detail) return fail_code("NOT_EXIST_ORDER");
  Json order = std::move(**detail);
  if (number_field(order, "returnLevel") != 0) {
    auto returns = select_return_orders_of_order(
        conn, order_id, session.shopId, {"orderId", "orderCode", "optionOrderCode", "netAmount", "moneyPay", "time"});
    if (!returns) return fail(returns.error());
    order["returnOrders"] = Json(std::move(*returns));
  }
  return Json{{"order", std::move(order)}};
}

Result<Json> sell_order_einvoice_info(DbConn& conn, const Session& session, const std::string& order_id) {
  auto order = find_shop_order_or_fail(conn, session, order_id);
  if (!order) return fail(order.error());
  Json info = {{"einvoiceData", clone_field_value(*order, "einvoiceData")},
               {"einvoiceStatus", clone_field_value(*order, "einvoiceStatus")}};
  return Json{{"einvoiceInfo", std::move(info)}};
}

}  // namespace mirel
