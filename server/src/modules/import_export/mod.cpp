/*
 * Builds the route table of this module: each entry ties an HTTP method and path to a wrapper
 * around two functions, one that turns the request into input and one that does the work with it.
 * Bodies pass through json_body with a check function, query strings through query_params or
 * list_params, and the one path parameter through return_id_in_path. Writes are registered with
 * write_handler, reads with read_handler or snapshot_read_handler. Import orders, export orders
 * and returns share some of the checks, so a change to a shared check reaches several routes.
 */
#include "modules/import_export/mod.hpp"

#include <utility>

#include "http/handler_road.hpp"
#include "modules/import_export/change_price.hpp"
#include "modules/import_export/export_order_create.hpp"
#include "modules/import_export/export_order_delete.hpp"
#include "modules/import_export/export_order_list.hpp"
#include "modules/import_export/export_order_reads.hpp"
#include "modules/import_export/import_order_create.hpp"
#include "modules/import_export/import_order_delete.hpp"
#include "modules/import_export/import_order_detail.hpp"
#include "modules/import_export/import_order_edits.hpp"
#include "modules/import_export/import_order_list.hpp"
#include "modules/import_export/import_cancel_route.hpp"
#include "modules/import_export/import_order_update.hpp"
#include "modules/import_export/import_recall_route.hpp"
#include "modules/import_export/import_status_route.hpp"
#include "modules/import_export/return_import_create.hpp"
#include "modules/import_export/return_import_delete.hpp"
#include "modules/import_export/return_import_reads.hpp"
#include "modules/mod/event_bus.hpp"

namespace mirel {

namespace {

// The parameters of a list, which refuses none of them: only a query that
// cannot be decoded is answered (400).
template <auto read>
auto list_params(Request& req) -> InputResult<decltype(read(std::declval<const QueryParams&>()))> {
  using Input = decltype(read(std::declval<const QueryParams&>()));
  // The decoding error is moved into the answer through std::unexpect, so `read` runs only on a
  // query that was decoded.
  auto query = read_query(req);
  if (!query) return InputResult<Input>(std::unexpect, std::move(query.error()));
  // `read` returns the plain input type, not a Result, and this return turns it into a successful
  // InputResult.
  return read(*query);
}

// The load-for-return's parentId, the empty text when missing.
Result<std::string> read_return_parent_query(const QueryParams& query) {
  // A missing parameter is a null pointer here, while a present one is copied. This reader has no
  // failing path, so a missing parentId and an empty one look the same to whatever comes next.
  const std::string* parent = query.get("parentId");
  return parent ? *parent : std::string();
}

// Fixes the result type to InputResult<std::string> for read_handler. The route using it has a
// single path parameter, so no name is passed.
InputResult<std::string> return_id_in_path(Request& req) { return read_path_param(req); }

}  // namespace

// Whether a write goes through to_every_listener is chosen route by route: the invoice code, note
// and label edits and the import order delete pass their handler bare, the other writes are
// wrapped. The wrapper takes the handler as a template argument, not as a call argument, so a new
// route must follow the form that fits its choice.
RouteGroup import_export_routes() {
  RouteGroup g;
  g.post("/importOrder/order/import",
         write_handler(json_body(check_import_order_body), to_every_listener<create_import_order>));
  g.put("/importOrder/update",
        write_handler(json_body(check_import_order_update_body), to_every_listener<edit_import_order>));
  g.put("/importOrder/changePrice",
        write_handler(json_body(check_change_price_body), to_every_listener<change_import_order_price>));
  g.del("/importOrder/delete", write_handler(json_body(check_delete_import_order_body), delete_import_order));
  g.get("/importOrder/detailOrder",
        read_handler(query_params(read_import_order_detail_query), serve_import_order_detail));
  // The lists use list_params because their query readers return plain input and cannot refuse it;
  // query_params is used with readers such as read_return_parent_query, which return a Result.
  g.get("/importOrder/list", snapshot_read_handler(list_params<read_import_order_list_query>, serve_import_order_list));
  g.put("/importOrder/changeInvoiceCode",
        write_handler(json_body(check_invoice_code_edit), change_import_order_invoice_code));
  g.put("/importOrder/changeNote", write_handler(json_body(check_note_edit), change_import_order_note));
  g.put("/importOrder/changeLabel", write_handler(json_body(check_label_edit), change_import_order_labels));
  g.post("/importOrder/order/updateStatus",
         write_handler(json_body(check_import_status_body), to_every_listener<update_import_order_status>));
  g.post("/importOrder/order/cancel",
         write_handler(json_body(check_import_cancel_body), to_every_listener<cancel_import_order>));
  g.post("/importOrder/order/completeWithRecall",
         write_handler(json_body(check_import_recall_body), to_every_listener<complete_import_order_with_recall>));
  g.post("/exportOrder/order/export",
         write_handler(json_body(check_export_order_body), to_every_listener<create_export_order>));
  g.del("/exportOrder/delete",
        write_handler(json_body(check_delete_export_order_body), to_every_listener<delete_export_order>));
  // Uses the same check_note_edit as the import order note, so a changed limit there applies to
  // both kinds of order.
  g.put("/exportOrder/changeNote", write_handler(json_body(check_note_edit), change_export_order_note));
  // The detail query reader is the one of import orders; only the serving function differs.
  g.get("/exportOrder/detailOrder",
        read_handler(query_params(read_import_order_detail_query), serve_export_order_detail));
  g.get("/exportOrder/list", snapshot_read_handler(list_params<read_export_order_list_query>, serve_export_order_list));
  g.get("/exportOrder/getHistoryExportOfProduct",
        snapshot_read_handler(query_params(read_export_history_query), serve_export_history_of_product));
  // The literal /returnImport/list and /loadDataReturn win over {returnId}.
  g.post("/returnImport/create",
         write_handler(json_body(check_return_import_body), to_every_listener<create_return_import>));
  // Shares its body check with the import order delete; returns are rows of the same ImportOrders
  // table.
  g.del("/returnImport/delete",
        write_handler(json_body(check_delete_import_order_body), to_every_listener<delete_return_import>));
  g.get("/returnImport/list",
        snapshot_read_handler(list_params<read_return_import_list_query>, serve_return_import_list));
  g.get("/returnImport/loadDataReturn",
        read_handler(query_params(read_return_parent_query), serve_returnable_import_lines));
  g.get("/returnImport/{returnId}", read_handler(return_id_in_path, serve_return_import_detail));
  return g;
}

}  // namespace mirel
