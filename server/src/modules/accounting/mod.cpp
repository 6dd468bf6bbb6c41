#include "modules/accounting/mod.hpp"

#include <string>

#include "http/handler_road.hpp"
#include "http/readers.hpp"
#include "modules/accounting/dead_products.hpp"
#include "modules/accounting/inventory_book_build.hpp"
#include "modules/accounting/inventory_book_reads.hpp"
#include "modules/accounting/money_book.hpp"
#include "modules/accounting/quarter_tax_settings.hpp"
#include "modules/accounting/revenue_books.hpp"
#include "modules/accounting/shop_tax_config.hpp"
#include "modules/accounting/tax_costs.hpp"
#include "modules/accounting/tax_overview.hpp"
#include "modules/accounting/tax_rates.hpp"

namespace mirel {
namespace {

// The query and the body as bytes: a body that is no JSON object is read
// later as an empty object, so only an unreadable body is refused here.
InputResult<QueryAndBody> query_and_body(Request& req) {
  auto query = read_query(req);
  if (!query) return InputResult<QueryAndBody>(std::unexpect, std::move(query.error()));
  auto body = read_raw_body(req);
  if (!body) return InputResult<QueryAndBody>(std::unexpect, std::move(body.error()));
  return QueryAndBody{std::move(*query), std::string(*body)};
}

InputResult<std::string> body_bytes(Request& req) {
  auto input = query_and_body(req);
  if (!input) return InputResult<std::string>(std::unexpect, std::move(input.error()));
  return std::move(input->body);
}

// The two shop tax settings objects share their routes' work.
void tax_config_routes(RouteGroup& g, const char* path, const ShopTaxConfig& config) {
  g.put(path, locked_handler(body_bytes, [&config](DbConn& conn, const Session& session, const std::string& body) {
          return save_tax_config(conn, session, body, config);
        }));
  g.get(path, read_handler(no_input, [&config](DbConn& conn, const Session& session) {
          return serve_tax_config(conn, session, config);
        }));
}

}  // namespace

RouteGroup accounting_routes() {
  RouteGroup g;
  // The inventory book, the cost entries and book, the rates and the dead
  // products. The books read on a snapshot of their own; the build status,
  // the dead products and single-statement writes take the locked road; a
  // failed build rolls back and is then stamped "error".
  g.post("/accounting/s2d/build", marked_write_handler(query_params(read_required_tax_time_key),
                                                       build_tax_inventory_book, mark_tax_inventory_build_failed));
  g.get("/accounting/s2d/buildStatus", read_handler(query_params(read_required_tax_time_key), tax_inventory_build_status));
  g.get("/accounting/s2dDetail", snapshot_read_handler(query_params(read_tax_book_page_query), inventory_book_detail));
  g.get("/accounting/s2d", snapshot_read_handler(query_params(read_tax_book_page_query), list_inventory_book));
  g.post("/accounting/s2cCost", locked_handler(read_tax_query_body, create_tax_cost));
  g.put("/accounting/s2cCost", locked_handler(read_tax_query_body, update_tax_cost));
  g.del("/accounting/s2cCost", locked_handler(read_tax_query_body, delete_tax_cost));
  g.get("/accounting/s2cPriceCost",
        snapshot_read_handler(query_params(read_tax_book_page_query), list_goods_out_costs));
  g.get("/accounting/s2cList", snapshot_read_handler(query_params(read_tax_cost_list_query), list_tax_costs));
  g.get("/accounting/s2cSummary", snapshot_read_handler(query_input, tax_cost_summary));
  g.post("/accounting/applyTaxRate", write_handler(query_input, apply_tax_rate));
  g.get("/accounting/countNegativeInventory", snapshot_read_handler(query_input, count_negative_inventory));
  g.get("/accounting/deadProducts", locked_handler(query_input, list_dead_products));
  g.put("/accounting/linkDealProduct", write_handler(read_tax_query_body, link_dead_product));
  g.del("/accounting/removeLinkProduct", write_handler(read_tax_query_body, unlink_dead_product));
  // Money book, revenue books, overview and tax settings: the books and the
  // overview read on a snapshot of their own, the money sources and the
  // settings under the lock; the money book's writers in one transaction
  // each; the settings writes are single statements.
  g.get("/accounting/moneySource", read_handler(query_input, serve_money_sources));
  g.get("/accounting/s2eStatistic", write_handler(query_input, serve_money_statistic));
  g.get("/accounting/s2e", snapshot_read_handler(query_input, serve_money_entries));
  g.put("/accounting/updateMoney", write_handler(query_and_body, update_money_summary));
  g.put("/accounting/taxSetting", locked_handler(query_and_body, save_tax_setting));
  g.get("/accounting/taxSetting", read_handler(query_input, serve_tax_setting));
  g.get("/accounting/s2bTaxAmount", snapshot_read_handler(query_input, serve_s2b_tax_amount<>));
  g.get("/accounting/s2b", snapshot_read_handler(query_input, serve_s2b_book<>));
  g.get("/accounting/s1a", snapshot_read_handler(query_input, serve_s1a_book<>));
  g.get("/accounting/s2a", snapshot_read_handler(query_input, serve_s2a_book<>));
  g.get("/accounting/s2aTaxAmount", snapshot_read_handler(query_input, serve_s2a_tax_amount<>));
  g.get("/accounting/overviewTax", snapshot_read_handler(query_input, serve_overview_tax<>));
  g.get("/accounting/statisticConfigRevenue", snapshot_read_handler(query_input, serve_statistic_config_revenue<>));
  tax_config_routes(g, "/accounting/configTaxFee", kTaxFeeConfig);
  tax_config_routes(g, "/accounting/configTaxBase", kTaxBaseConfig);
  return g;
}

}  // namespace mirel
