#include "modules/sell_order/mod.hpp"

#include "modules/mod/handler_road.hpp"
#include "modules/rent_order/query_json.hpp"
#include "modules/sell_order/list.hpp"
#include "modules/sell_order/merge_lists.hpp"
#include "modules/sell_order/order_delete.hpp"
#include "modules/sell_order/order_edits.hpp"
#include "modules/sell_order/order_reads.hpp"
#include "modules/sell_order/order_result.hpp"
#include "modules/sell_order/sell_update.hpp"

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
Response delete_handler(const AppStatePtr& state, Request& req) {
  return write_route(state, req, ruled_body(kDeleteOrderRules), delete_sell_order);
}
// The edit and its listeners run in one transaction; a stock shortage rolls
// it back like a refusal.
Response update_handler(const AppStatePtr& state, Request& req) {
  return order_write_route(state, req, json_body(read_sell_order_update), update_sell_order);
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
  return routes;
}

}  // namespace mirel
