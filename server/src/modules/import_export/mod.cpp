#include "modules/import_export/mod.hpp"

#include "modules/import_export/change_price.hpp"
#include "modules/import_export/import_order_create.hpp"
#include "modules/import_export/import_order_delete.hpp"
#include "modules/import_export/import_order_detail.hpp"
#include "modules/import_export/import_order_edits.hpp"
#include "modules/import_export/import_order_list.hpp"
#include "modules/import_export/import_cancel_route.hpp"
#include "modules/import_export/import_order_update.hpp"
#include "modules/import_export/import_recall_route.hpp"
#include "modules/import_export/import_status_route.hpp"
#include "http/handler_road.hpp"

namespace mirel {

namespace {

// The module's operations with the default listener table, in the form the
// handler road calls.
Result<Json> create_order(DbConn& conn, const Session& session, const Json& body) {
  return create_import_order(conn, session, body);
}
Result<Json> update_order(DbConn& conn, const Session& session, const Json& body) {
  return edit_import_order(conn, session, body);
}
Result<Json> change_price(DbConn& conn, const Session& session, const Json& body) {
  return change_import_order_price(conn, session, body);
}

Result<Json> update_status(DbConn& conn, const Session& session, const ImportStatusBody& body) {
  return update_import_order_status(conn, session, body);
}

Result<Json> cancel_order(DbConn& conn, const Session& session, const ImportCancelBody& body) {
  return cancel_import_order(conn, session, body);
}

Result<Json> complete_with_recall(DbConn& conn, const Session& session, const ImportRecallBody& body) {
  return complete_import_order_with_recall(conn, session, body);
}

InputResult<std::string> detail_query(Request& req) {
  auto query = read_query(req);
  if (!query) return InputResult<std::string>(std::unexpect, std::move(query.error()));
  auto order_id = read_import_order_detail_query(*query);
  if (!order_id) return InputResult<std::string>(std::unexpect, error_response(order_id.error()));
  return std::move(*order_id);
}

InputResult<ImportOrderListQuery> list_query(Request& req) {
  auto query = read_query(req);
  if (!query) return InputResult<ImportOrderListQuery>(std::unexpect, std::move(query.error()));
  return read_import_order_list_query(*query);
}

}  // namespace

Response create_import_order_handler(const AppStatePtr& state, Request& req) {
  return write_route(state, req, json_body(check_import_order_body), create_order);
}

Response update_import_order_handler(const AppStatePtr& state, Request& req) {
  return write_route(state, req, json_body(check_import_order_update_body), update_order);
}

Response change_import_price_handler(const AppStatePtr& state, Request& req) {
  return write_route(state, req, json_body(check_change_price_body), change_price);
}

Response delete_import_order_handler(const AppStatePtr& state, Request& req) {
  return write_route(state, req, json_body(check_delete_import_order_body), delete_import_order);
}

Response import_order_detail_handler(const AppStatePtr& state, Request& req) {
  return read_route(state, req, detail_query, serve_import_order_detail);
}

Response import_order_list_handler(const AppStatePtr& state, Request& req) {
  return read_route(state, req, list_query, serve_import_order_list);
}

Response change_import_invoice_code_handler(const AppStatePtr& state, Request& req) {
  return write_route(state, req, json_body(check_invoice_code_edit), change_import_order_invoice_code);
}

Response change_import_note_handler(const AppStatePtr& state, Request& req) {
  return write_route(state, req, json_body(check_note_edit), change_import_order_note);
}

Response change_import_label_handler(const AppStatePtr& state, Request& req) {
  return write_route(state, req, json_body(check_label_edit), change_import_order_labels);
}

Response update_import_status_handler(const AppStatePtr& state, Request& req) {
  return write_route(state, req, json_body(check_import_status_body), update_status);
}

Response cancel_import_order_handler(const AppStatePtr& state, Request& req) {
  return write_route(state, req, json_body(check_import_cancel_body), cancel_order);
}

Response complete_import_with_recall_handler(const AppStatePtr& state, Request& req) {
  return write_route(state, req, json_body(check_import_recall_body), complete_with_recall);
}

RouteGroup import_export_routes() {
  RouteGroup routes;
  routes.post("/importOrder/order/import", create_import_order_handler);
  routes.put("/importOrder/update", update_import_order_handler);
  routes.put("/importOrder/changePrice", change_import_price_handler);
  routes.del("/importOrder/delete", delete_import_order_handler);
  routes.get("/importOrder/detailOrder", import_order_detail_handler);
  routes.get("/importOrder/list", import_order_list_handler);
  routes.put("/importOrder/changeInvoiceCode", change_import_invoice_code_handler);
  routes.put("/importOrder/changeNote", change_import_note_handler);
  routes.put("/importOrder/changeLabel", change_import_label_handler);
  routes.post("/importOrder/order/updateStatus", update_import_status_handler);
  routes.post("/importOrder/order/cancel", cancel_import_order_handler);
  routes.post("/importOrder/order/completeWithRecall", complete_import_with_recall_handler);
  return routes;
}

}  // namespace mirel
