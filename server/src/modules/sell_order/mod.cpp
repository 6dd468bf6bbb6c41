#include "modules/sell_order/mod.hpp"

#include "http/handler_road.hpp"
#include "modules/orders/query_json.hpp"
#include "modules/sell_order/cancel_clean.hpp"
#include "modules/sell_order/list.hpp"
#include "modules/sell_order/merge_lists.hpp"
#include "modules/sell_order/order_delete.hpp"
#include "modules/sell_order/order_edits.hpp"
#include "modules/sell_order/order_pay.hpp"
#include "modules/sell_order/order_pay_delete.hpp"
#include "modules/sell_order/order_products_map.hpp"
#include "modules/sell_order/order_reads.hpp"
#include "modules/sell_order/order_result.hpp"
#include "modules/sell_order/return_create.hpp"
#include "modules/sell_order/return_data.hpp"
#include "modules/sell_order/return_cancel.hpp"
#include "modules/sell_order/return_detail.hpp"
#include "modules/sell_order/return_list.hpp"
#include "modules/sell_order/sell_create.hpp"
#include "modules/sell_order/sell_update.hpp"
#include "modules/sell_order/status_update.hpp"

namespace mirel {

namespace {

// The body checked against a rule table: keys no rule names are dropped, a
// body that is not an object counts as an empty one.
auto ruled_body(std::span<const OrderFieldRule> rules) {
  return json_body([rules](Json& body) -> Result<Json> {
    if (auto ok = sanitize_body_fields(body, rules); !ok) return fail(ok.error());
    return std::move(body);
  });
}

InputResult<std::string> order_id_in_path(Request& req) { return read_path_param(req); }

Response detail_handler(const AppStatePtr& state, Request& req) {
  return read_route(state, req, order_id_in_path, sell_order_detail);
}
Response einvoice_info_handler(const AppStatePtr& state, Request& req) {
  return read_route(state, req, order_id_in_path, sell_order_einvoice_info);
}
Response change_note_handler(const AppStatePtr& state, Request& req) {
  return write_route(state, req, ruled_body(kChangeNoteRules), change_order_note);
}
Response change_label_handler(const AppStatePtr& state, Request& req) {
  return write_route(state, req, ruled_body(kChangeLabelRules), change_order_labels);
}
// The order and its lines change together: one transaction.
Response change_employee_handler(const AppStatePtr& state, Request& req) {
  return write_route(state, req, ruled_body(kChangeEmployeeRules), change_order_employee);
}
// The event's listeners run in the edit's transaction.
Response change_sub_status_handler(const AppStatePtr& state, Request& req) {
  return write_route(state, req, ruled_body(kChangeSubStatusRules), change_order_sub_status);
}
Response change_address_handler(const AppStatePtr& state, Request& req) {
  return write_route(state, req, ruled_body(kChangeAddressRules), change_order_address);
}
// The list parameters as one JSON object of texts.
InputResult<Json> list_params(Request& req) {
  auto query = read_query(req);
  if (!query) return InputResult<Json>(std::unexpect, std::move(query.error()));
  return convert_query_to_json(*query);
}
Response create_handler(const AppStatePtr& state, Request& req) {
  return order_write_route(state, req, json_body(read_create_sell_order_request),
                           [](DbConn& conn, const Session& session, const CreateSellOrderRequest& request) {
                             return create_sell_order(conn, session, request);
                           });
}
Response return_detail_handler(const AppStatePtr& state, Request& req) {
  return read_route(state, req, order_id_in_path, return_order_detail);
}
Response map_products_handler(const AppStatePtr& state, Request& req) {
  return read_route(state, req, order_id_in_path, map_order_products);
}
Response delete_handler(const AppStatePtr& state, Request& req) {
  return write_route(state, req, ruled_body(kDeleteOrderRules), delete_sell_order);
}
// The edit and its listeners run in one transaction; a stock shortage rolls
// it back like a refusal.
Response update_handler(const AppStatePtr& state, Request& req) {
  return order_write_route(state, req, json_body(read_sell_order_update), update_sell_order);
}

// A payment and its deletion run with their events' listeners in one
// transaction.
Response order_pay_handler(const AppStatePtr& state, Request& req) {
  return write_route(
      state, req, ruled_body(kOrderPayRules),
      [](DbConn& conn, const Session& session, const Json& body) { return take_order_payment(conn, session, body); });
}
Response order_pay_delete_handler(const AppStatePtr& state, Request& req) {
  return write_route(
      state, req, ruled_body(kDeleteOrderPayRules),
      [](DbConn& conn, const Session& session, const Json& body) { return delete_order_pay(conn, session, body); });
}

// The order, its lines, payments and return order change together with the
// listeners' work; a stock shortage rolls all of it back.
Response update_status_handler(const AppStatePtr& state, Request& req) {
  return order_write_route(state, req, json_body(read_status_update_body), update_sell_order_status);
}

// The cancel, the listeners' work and the removal of the order's books
// commit or roll back together.
Response cancel_clean_handler(const AppStatePtr& state, Request& req) {
  return order_write_route(state, req, ruled_body(kCancelCleanRules), cancel_clean_sell_order);
}

// The return, its lines, refund, offset and the listeners' work commit or
// roll back together.
Response create_return_handler(const AppStatePtr& state, Request& req) {
  return write_route(state, req, json_body(read_return_order_request),
                     [](DbConn& conn, const Session& session, const ReturnOrderRequest& request) {
                       return create_return_order(conn, session, request);
                     });
}

// A return's cancel, the listeners' work and, for the clean cancel, the
// undoing of its offset or books commit or roll back together.
Response return_cancel_handler(const AppStatePtr& state, Request& req) {
  return order_write_route(state, req, json_body(read_return_cancel_body), cancel_return_order);
}
Response return_cancel_clean_handler(const AppStatePtr& state, Request& req) {
  return order_write_route(state, req, json_body(read_return_cancel_clean_body), cancel_clean_return_order);
}
Response return_delete_handler(const AppStatePtr& state, Request& req) {
  return write_route(state, req, json_body(read_return_delete_body), delete_return_order);
}

}  // namespace

RouteGroup sell_order_routes() {
  RouteGroup routes;
  routes.get("/sellOrder/{orderId}", detail_handler);
  routes.get("/sellOrder/getEInvoiceInfo/{orderId}", einvoice_info_handler);
  routes.put("/sellOrder/changeNote", change_note_handler);
  routes.put("/sellOrder/changeLabel", change_label_handler);
  routes.put("/sellOrder/changeEmployee", change_employee_handler);
  routes.put("/sellOrder/changeSubStatus", change_sub_status_handler);
  routes.put("/sellOrder/changeAddressToShip", change_address_handler);
  routes.del("/sellOrder/delete", delete_handler);
  routes.put("/sellOrder/update", update_handler);
  routes.get("/sellOrder/listV34", read_handler(list_params, list_sell_orders_v34));
  routes.get("/sellOrder/list", read_handler(list_params, list_sell_orders));
  routes.get("/sellOrder/orderInfoToMerge", read_handler(query_input, list_orders_to_merge));
  routes.get("/sellOrder/contactInfoToMerge", read_handler(query_input, list_contacts_to_merge));
  routes.post("/orderPay/pay", order_pay_handler);
  routes.del("/orderPay/delete", order_pay_delete_handler);
  routes.post("/sellOrder/updateStatus", update_status_handler);
  routes.post("/sellOrder/cancelClean", cancel_clean_handler);
  routes.post("/sellOrder/create", create_handler);
  routes.get("/sellOrder/mapProducts/{orderId}", map_products_handler);
  routes.get("/returnOrder/loadDataReturn", read_handler(query_input, return_data_of_order));
  routes.post("/returnOrder/create", create_return_handler);
  routes.get("/returnOrder/{returnId}", return_detail_handler);
  routes.get("/returnOrder/list", read_handler(list_params, list_return_orders));
  routes.post("/returnOrder/cancel", return_cancel_handler);
  routes.post("/returnOrder/cancelClean", return_cancel_clean_handler);
  routes.del("/returnOrder/delete", return_delete_handler);
  return routes;
}

}  // namespace mirel
