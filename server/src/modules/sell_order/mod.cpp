#include "modules/sell_order/mod.hpp"

#include "http/handler_road.hpp"
#include "modules/mod/event_bus.hpp"
#include "modules/orders/query_json.hpp"
#include "modules/sell_order/cancel_clean.hpp"
#include "modules/sell_order/list.hpp"
#include "modules/sell_order/merge_lists.hpp"
#include "modules/sell_order/order_delete.hpp"
#include "modules/sell_order/order_edits.hpp"
#include "modules/sell_order/order_merge.hpp"
#include "modules/sell_order/order_pay.hpp"
#include "modules/sell_order/order_pay_delete.hpp"
#include "modules/sell_order/order_products_map.hpp"
#include "modules/sell_order/order_reads.hpp"
#include "modules/orders/order_result.hpp"
#include "modules/sell_order/order_split.hpp"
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
auto ruled_body(std::span<const FieldRule> rules) {
  return json_body([rules](Json& body) -> Result<Json> {
    if (auto ok = trim_and_check_fields(body, rules); !ok) return fail(ok.error());
    return std::move(body);
  });
}

InputResult<std::string> order_id_in_path(Request& req) { return read_path_param(req); }

// The list parameters as one JSON object of texts.
InputResult<Json> list_params(Request& req) {
  auto query = read_query(req);
  if (!query) return InputResult<Json>(std::unexpect, std::move(query.error()));
  return convert_query_to_json(*query);
}

}  // namespace

// Every write runs with its event's listeners in one transaction; a stock
// shortage rolls it back like a refusal and is answered with inventoryData.
RouteGroup sell_order_routes() {
  RouteGroup g;
  g.get("/sellOrder/{orderId}", read_handler(order_id_in_path, sell_order_detail));
  g.get("/sellOrder/getEInvoiceInfo/{orderId}", read_handler(order_id_in_path, sell_order_einvoice_info));
  g.put("/sellOrder/changeNote", write_handler(ruled_body(kChangeNoteRules), change_order_note));
  g.put("/sellOrder/changeLabel", write_handler(ruled_body(kChangeLabelRules), change_order_labels));
  // The order and its lines change together: one transaction.
  g.put("/sellOrder/changeEmployee", write_handler(ruled_body(kChangeEmployeeRules), change_order_employee));
  g.put("/sellOrder/changeSubStatus", write_handler(ruled_body(kChangeSubStatusRules), change_order_sub_status));
  g.put("/sellOrder/changeAddressToShip", write_handler(ruled_body(kChangeAddressRules), change_order_address));
  g.del("/sellOrder/delete", write_handler(ruled_body(kDeleteOrderRules), delete_sell_order));
  g.put("/sellOrder/update",
        write_handler(json_body(read_sell_order_update), update_sell_order, stock_shortage_response));
  g.get("/sellOrder/listV34", snapshot_read_handler(list_params, list_sell_orders_v34));
  g.get("/sellOrder/list", snapshot_read_handler(list_params, list_sell_orders));
  g.get("/sellOrder/orderInfoToMerge", read_handler(query_input, list_orders_to_merge));
  g.get("/sellOrder/contactInfoToMerge", read_handler(query_input, list_contacts_to_merge));
  g.post("/orderPay/pay", write_handler(ruled_body(kOrderPayRules), to_every_listener<take_order_payment>));
  g.del("/orderPay/delete", write_handler(ruled_body(kDeleteOrderPayRules), to_every_listener<delete_order_pay>));
  // The order, its lines, payments and return order change together.
  g.post("/sellOrder/updateStatus",
         write_handler(json_body(read_status_update_body), update_sell_order_status, stock_shortage_response));
  // The removal of the order's books commits or rolls back with the cancel.
  g.post("/sellOrder/cancelClean",
         write_handler(ruled_body(kCancelCleanRules), cancel_clean_sell_order, stock_shortage_response));
  g.post("/sellOrder/create", write_handler(json_body(read_create_sell_order_request),
                                            to_every_listener<create_sell_order>, stock_shortage_response));
  g.get("/sellOrder/mapProducts/{orderId}", read_handler(order_id_in_path, map_order_products));
  // The new orders, their lines and payments and the cancelled old orders
  // commit or roll back together with the listeners' receipts and counters.
  g.post("/sellOrder/split", write_handler(ruled_body(kSplitOrderRules), to_every_listener<split_pre_order>));
  g.post("/sellOrder/merge", write_handler(ruled_body(kMergeOrderRules), to_every_listener<merge_pre_orders>));
  g.get("/returnOrder/loadDataReturn", read_handler(query_input, return_data_of_order));
  // The return, its lines, refund and offset commit or roll back together.
  g.post("/returnOrder/create",
         write_handler(json_body(read_return_order_request), to_every_listener<create_return_order>));
  g.get("/returnOrder/{returnId}", read_handler(order_id_in_path, return_order_detail));
  g.get("/returnOrder/list", snapshot_read_handler(list_params, list_return_orders));
  // The clean cancel also undoes the return's offset or removes its books.
  g.post("/returnOrder/cancel",
         write_handler(json_body(read_return_cancel_body), cancel_return_order, stock_shortage_response));
  g.post("/returnOrder/cancelClean",
         write_handler(json_body(read_return_cancel_clean_body), cancel_clean_return_order, stock_shortage_response));
  g.del("/returnOrder/delete", write_handler(json_body(read_return_delete_body), delete_return_order));
  return g;
}

}  // namespace mirel
