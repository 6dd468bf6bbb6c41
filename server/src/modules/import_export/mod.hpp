#pragma once
// The import order routes: ordering goods from a supplier, changing,
// re-pricing, deleting, showing and listing import orders, and editing their
// invoice code, note and labels.
#include "http/request.hpp"
#include "http/router.hpp"
#include "store/app_state.hpp"

namespace mirel {

RouteGroup import_export_routes();

// POST /importOrder/order/import
Response create_import_order_handler(const AppStatePtr& state, Request& req);
// PUT /importOrder/update
Response update_import_order_handler(const AppStatePtr& state, Request& req);
// PUT /importOrder/changePrice
Response change_import_price_handler(const AppStatePtr& state, Request& req);
// DELETE /importOrder/delete
Response delete_import_order_handler(const AppStatePtr& state, Request& req);
// GET /importOrder/detailOrder
Response import_order_detail_handler(const AppStatePtr& state, Request& req);
// GET /importOrder/list
Response import_order_list_handler(const AppStatePtr& state, Request& req);
// PUT /importOrder/changeInvoiceCode, /importOrder/changeNote, /importOrder/changeLabel
Response change_import_invoice_code_handler(const AppStatePtr& state, Request& req);
Response change_import_note_handler(const AppStatePtr& state, Request& req);
Response change_import_label_handler(const AppStatePtr& state, Request& req);

}  // namespace mirel
