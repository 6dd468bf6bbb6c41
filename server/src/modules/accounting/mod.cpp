#include "modules/accounting/mod.hpp"

#include "http/handler_road.hpp"
#include "modules/accounting/dead_products.hpp"
#include "modules/accounting/inventory_book_build.hpp"
#include "modules/accounting/inventory_book_reads.hpp"
#include "modules/accounting/tax_costs.hpp"
#include "modules/accounting/tax_rates.hpp"

namespace mirel {

RouteGroup accounting_routes() {
  RouteGroup g;
  // The inventory book, the cost entries and book, the rates and the dead
  // products. Reads and single-statement writes take the locked road; the
  // build keeps its own transaction so that a failure can still be stamped.
  g.post("/accounting/s2d/build", tax_inventory_build_handler());
  g.get("/accounting/s2d/buildStatus", read_handler(query_params(read_required_tax_time_key), tax_inventory_build_status));
  g.get("/accounting/s2dDetail", read_handler(query_params(read_tax_book_page_query), inventory_book_detail));
  g.get("/accounting/s2d", read_handler(query_params(read_tax_book_page_query), list_inventory_book));
  g.post("/accounting/s2cCost", locked_handler(read_tax_query_body, create_tax_cost));
  g.put("/accounting/s2cCost", locked_handler(read_tax_query_body, update_tax_cost));
  g.del("/accounting/s2cCost", locked_handler(read_tax_query_body, delete_tax_cost));
  g.get("/accounting/s2cPriceCost", read_handler(query_params(read_tax_book_page_query), list_goods_out_costs));
  g.get("/accounting/s2cList", read_handler(query_params(read_tax_cost_list_query), list_tax_costs));
  g.get("/accounting/s2cSummary", read_handler(query_input, tax_cost_summary));
  g.post("/accounting/applyTaxRate", write_handler(query_input, apply_tax_rate));
  g.get("/accounting/countNegativeInventory", read_handler(query_input, count_negative_inventory));
  g.get("/accounting/deadProducts", locked_handler(query_input, list_dead_products));
  g.put("/accounting/linkDealProduct", write_handler(read_tax_query_body, link_dead_product));
  g.del("/accounting/removeLinkProduct", write_handler(read_tax_query_body, unlink_dead_product));
  return g;
}

}  // namespace mirel
