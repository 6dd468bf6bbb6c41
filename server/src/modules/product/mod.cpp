/*
 * Builds the routing table of the product endpoints and holds no state of its own. Each entry ties
 * a method and path to a handler put together from two parts: a reader that turns the request into
 * an input, and a function that serves or writes with that input. Changes go through
 * write_handler, lookups through read_handler or snapshot_read_handler, and the sales screen's
 * lists through a local helper that writes the answer as text. The input a reader yields has to be
 * the one the paired function takes, so the two are changed together.
 */
#include "modules/product/mod.hpp"

#include "http/handler_road.hpp"
#include "modules/mod/event_bus.hpp"
#include "modules/product/bulk_meta.hpp"
#include "modules/product/commission_maps.hpp"
#include "modules/product/group_writes.hpp"
#include "modules/product/debt_goods_and_categories.hpp"
#include "modules/product/expiry_and_feedback_images.hpp"
#include "modules/product/group_body.hpp"
#include "modules/product/group_detail.hpp"
#include "modules/product/grouped_list.hpp"
#include "modules/product/inventory_switch.hpp"
#include "modules/product/list_reconcile.hpp"
#include "modules/product/picker_lists.hpp"
#include "modules/product/picking_lists.hpp"
#include "modules/product/product_detail.hpp"
#include "modules/product/product_link_changes.hpp"
#include "modules/product/product_links.hpp"
#include "modules/product/product_list_page.hpp"
#include "modules/product/product_lookups.hpp"
#include "modules/product/removal.hpp"
#include "modules/product/rent_info.hpp"
#include "modules/product/sales_list.hpp"
#include "modules/product/sales_sync.hpp"
#include "modules/product/tax_settings.hpp"
#include "modules/product/topping_links.hpp"
#include "modules/product/topping_pickers.hpp"
#include "modules/product/warehouse_counters.hpp"
#include "modules/product/web_shop_list.hpp"

namespace mirel {
namespace {

// Validates the body where it lies and then moves it into the result, so the caller's Json must
// not be read afterwards. The explicit move matters: body is a reference, and a plain return would
// copy the whole group. A refusal from the validator is passed on unchanged.
Result<Json> checked_group_body(Json& body, bool is_update) {
  if (auto ok = validate_product_group_body(body, is_update); !ok) return fail(ok.error());
  return std::move(body);
}
// json_body takes a reader with the body as its one argument, so the create and update variants
// fix the is_update flag here.
Result<Json> checked_create_body(Json& body) { return checked_group_body(body, false); }
Result<Json> checked_update_body(Json& body) { return checked_group_body(body, true); }

// No parameter name is given to read_path_param, which lets the same reader serve both {groupId}
// and {productId}.
InputResult<std::string> id_in_product_path(Request& req) { return read_path_param(req); }

}  // namespace

// Gives a new group on each call. A route added here needs a reader whose result fits its
// function, and a fixed path of its own under /product/.
RouteGroup product_routes() {
  RouteGroup g;
  // The checked body is what create_product_group receives. The function is a template argument of
  // to_every_listener, so it must be a function known at compile time, not a lambda or variable
  // chosen at run time.
  g.post("/product/createGroup",
         write_handler(json_body(checked_create_body), to_every_listener<create_product_group>));
  g.put("/product/updateGroup", write_handler(json_body(checked_update_body), to_every_listener<update_product_group>));
  // The four removals are DELETE routes that read their request from a JSON body, not from the
  // path or query, so a client has to send a body with DELETE.
  g.del("/product/removeClassifyInGroup",
        write_handler(json_body(read_remove_classify_request), to_every_listener<remove_classify_in_group>));
  g.del("/product/deleteGroup",
        write_handler(json_body(read_delete_group_request), to_every_listener<delete_product_group>));
  g.del("/product/removeUnitInClassify",
        write_handler(json_body(read_remove_unit_in_classify_request), to_every_listener<remove_unit_in_classify>));
  g.del("/product/removeUnitInGroup",
        write_handler(json_body(read_remove_unit_in_group_request), to_every_listener<remove_unit_in_group>));
  g.get("/product/listProduct", snapshot_read_handler(query_input, serve_product_list));
  g.get("/product/listShowWeb", snapshot_read_handler(query_input, serve_web_shop_list));
  g.get("/product/warehouseDataV32", snapshot_read_handler(query_input, serve_warehouse_counters));
  g.get("/product/toppings", read_handler(query_input, serve_toppings));
  g.get("/product/ingredients", read_handler(query_input, serve_ingredients));
  g.get("/product/detailCombo", read_handler(query_input, serve_combo_detail));
  // The sales screen's answers of thousands of products are texts written
  // from the rows; the session is checked before the snapshot, as for a
  // workbook's rows.
  const auto sales_text_route = [](auto read, auto write_body) {
    // The closure is stored in the route and runs long after product_routes has returned, so read
    // and write_body are captured by value; references would dangle.
    return ReadsDataFiles{[read, write_body](const AppStatePtr& state, Request& req) {
      // The last step needs neither the session nor the second argument: it only wraps the
      // finished text, which is moved along because it can hold thousands of products.
      return snapshot_finish_route(state, req, read, write_body, [](const Session&, auto&, std::string&& body) {
        return sales_product_list_answer(std::move(body));
      });
    }};
  };
  // The init and delta syncs share one body writer and differ only in their query reader, so a
  // change to the written rows reaches both.
  g.get("/product/listWhenSalesV37/init",
        sales_text_route(query_params(read_sales_init_query), sync_sales_products_body));
  g.get("/product/listWhenSalesV37/delta",
        sales_text_route(query_params(read_sales_delta_query), sync_sales_products_body));
  // The plain sales list has its own writer and takes the query parameters as they came.
  g.get("/product/listWhenSalesV37", sales_text_route(query_input, sales_product_list_body));
  // query_input hands over the raw parameters, so the serving function picks out page and
  // textSearch itself.
  g.get("/product/listWhenDebt", snapshot_read_handler(query_input, serve_debt_product_list));
  g.get("/product/listWhenExportS2", snapshot_read_handler(query_input, serve_export_product_list));
  // With no_input the serving function takes just the connection and the session.
  g.get("/product/listForRent", read_handler(no_input, serve_rent_product_list));
  g.get("/product/debtGoods", snapshot_read_handler(query_input, serve_debt_goods_products));
  g.get("/product/mapCountProductCategories", snapshot_read_handler(no_input, serve_category_product_counts));
  g.get("/product/listPreOrder", snapshot_read_handler(query_input, serve_pre_order_list));
  g.get("/product/listIngredient", snapshot_read_handler(query_input, serve_ingredient_list));
  g.get("/product/listTopping", read_handler(no_input, serve_topping_list));
  // A POST that only reads: the ids travel in the body, yet the handler is a read handler. The two
  // reconcile routes below work the same way.
  g.post("/product/listByIds", read_handler(json_body(read_lookup_ids), serve_products_by_ids));
  g.get("/product/getTaxInfo", read_handler(query_params(read_tax_info_query), serve_tax_info));
  g.get("/product/listContain", read_handler(no_input, serve_contain_list));
  g.get("/product/listRecall", read_handler(no_input, serve_recall_list));
  g.get("/product/recallInfo", read_handler(query_params(read_recall_ids), serve_recall_info));
  g.put("/product/removeLinkSellRecall", write_handler(json_body(read_sell_product_id), remove_sell_recall_link));
  g.get("/product/listProductV32",
        snapshot_read_handler(query_params(read_grouped_list_query), serve_grouped_product_list));
  g.post("/product/reconcileListProductV32",
         snapshot_read_handler(json_body(read_reconcile_list_input), serve_reconcile_product_list));
  g.post("/product/reconcileListProductV32/items",
         snapshot_read_handler(json_body(read_reconcile_items_input), serve_reconcile_product_items));
  g.put("/product/linkProductsToTopping",
        write_handler(json_body(read_topping_links_request), link_products_to_topping));
  g.put("/product/updateTaxInfo", write_handler(json_body(read_tax_info_update), update_product_tax_info));
  g.put("/product/linkContain", write_handler(json_body(read_link_contain_request), link_contain));
  g.put("/product/removeLinkContain", write_handler(json_body(read_remove_link_contain_request), remove_contain_link));
  g.put("/product/linkSellRecall", write_handler(json_body(read_link_sell_recall_request), link_sell_recall));
  g.put("/product/changeExpiryDate", write_handler(json_body(read_expiry_date_change), change_expiry_date));
  g.put("/product/updateFeedbackImages", write_handler(json_body(read_feedback_images_update), update_feedback_images));
  g.put("/product/disableInventory",
        write_handler(json_body(read_inventory_disable_request), to_every_listener<disable_inventory>));
  g.put("/product/enableInventory",
        write_handler(json_body(read_inventory_enable_request), to_every_listener<enable_inventory>));
  g.put("/product/updateMetaInfo", write_handler(json_body(read_rent_info_update), update_rent_info));
  // Bulk product changes and commission maps.
  g.put("/product/updateMeta", write_handler(json_body(read_update_meta_request), update_product_meta));
  g.put("/product/mapRoses/update", write_handler(json_body(read_map_roses_body), update_map_roses));
  g.get("/product/mapRoses/get", read_handler(query_input, serve_map_roses));
  // The router takes a literal path before a pattern, so the fixed GET paths
  // above never reach the product detail.
  g.get("/product/group/{groupId}", read_handler(id_in_product_path, serve_product_group_detail));
  // Because fixed paths win, a product whose id equals a fixed segment, such as listRecall, would
  // get that list and not its detail. Ids must therefore never look like the path names above.
  g.get("/product/{productId}", read_handler(id_in_product_path, serve_product_detail));
  return g;
}

}  // namespace mirel
