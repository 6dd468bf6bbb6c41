/*
 * Builds the table that ties the report paths and verbs to their handlers. Most handlers are
 * composed from two functions: a reader that turns the request into a typed input, and a work
 * function that answers from the connection, the session and that input. An adapter around the
 * reader says where the input comes from: the query, the path and query, or a JSON body.
 * report_routes creates one RouteGroup, lets the helper fill in the counters, lists and histories,
 * adds the reports and the fixed routes, and returns the group.
 */
#include "modules/report/mod.hpp"

#include "http/handler_road.hpp"
#include "modules/report/activity_request.hpp"
#include "modules/report/counts.hpp"
#include "modules/report/lists.hpp"
#include "modules/report/overview.hpp"
#include "modules/report/id_params.hpp"
#include "modules/report/purchase_history.hpp"
#include "modules/report/product_histories.hpp"
#include "modules/report/stock_movements.hpp"
#include "modules/report/stock_product_list.hpp"
#include "modules/report/top_products.hpp"
#include "modules/report/warehouse_lists.hpp"
#include "modules/report/shop_overview.hpp"
#include "modules/report/profit_advance.hpp"
#include "modules/report/sale_profit.hpp"
#include "modules/report/profit_report.hpp"
#include "modules/report/shop_report.hpp"
#include "modules/report/cash_book_report.hpp"
#include "modules/report/import_report.hpp"
#include "modules/report/purchase_reports.hpp"
#include "modules/report/debt_reports.hpp"

namespace mirel {
namespace {

// The closest-price routes differ only in the lines they read.
auto closest_prices_from(const ClosestPriceSource& source) {
  // The lambda keeps a reference to the caller's `source`, and the handler outlives this call.
  // Pass only an object that lives as long as the routes do: a temporary would bind to the const
  // reference without complaint and leave the handler dangling.
  return snapshot_read_handler(
      query_params(read_contact_id_param),
      [&source](DbConn& conn, const Session& session, const std::optional<std::string>& contact_id) {
        // The snapshot handler supplies three arguments, while closest_prices needs the source as
        // a fourth. The closure adds it, which lets one function serve four routes.
        return closest_prices(conn, session, contact_id, source);
      });
}

// Unlike the optional id that the closest-price routes pass on, this result is either a string or
// an error, so a failed read cannot reach the work as a missing id.
Result<std::string> read_contact_id(const QueryParams& query) { return read_uuid_param(query, "contactId"); }

// The counters, the reminder lists, the closest prices and the histories.
void add_counter_and_history_routes(RouteGroup& g) {
  // no_input stands where the other routes put a reader, for counters that depend on no request
  // parameter.
  g.get("/notify/debtGoods/countStatistic", snapshot_read_handler(no_input, count_goods_debts));
  g.get("/notify/paybook/countStatistic", snapshot_read_handler(no_input, count_money_debts));
  g.get("/notify/cashbook/countStatistic",
        snapshot_read_handler(query_params(read_cash_book_count_query), count_cash_book));
  g.get("/notify/contact/countCustomerAndProvider", snapshot_read_handler(no_input, count_customers_and_suppliers));
  g.get("/notify/sellOrder/statisticPreOrder", snapshot_read_handler(no_input, pre_order_totals));
  // This route and the two range routes after it (countStatus, statisticMoney) share
  // read_report_range, so a change to how that reader treats a missing or malformed bound alters
  // all three.
  g.get("/notify/sellOrder/countRepairOrder",
        snapshot_read_handler(query_params(read_report_range), count_repair_orders));
  g.get("/notify/sellOrder/countStatus",
        snapshot_read_handler(query_params(read_report_range), count_sell_order_statuses));
  g.get("/notify/warehouse/statisticMoney", snapshot_read_handler(query_params(read_report_range), warehouse_money));
  g.get("/notify/warehouse/countStatistic", snapshot_read_handler(no_input, warehouse_stock_counters));

  // The expiry list and its count have separate readers. A filter added to one is not picked up by
  // the other, so the two can drift apart unless both are changed.
  g.get("/notify/product/listRemindExpire",
        snapshot_read_handler(query_params(read_expiry_list_query), list_expiry_reminders));
  g.get("/notify/product/countRemindExpire",
        snapshot_read_handler(query_params(read_expiry_count_query), count_expiry_reminders));
  g.get("/notify/contact/listRemindBirthdays",
        snapshot_read_handler(query_params(read_birthday_list_query), list_birthday_reminders));
  g.get("/notify/contact/listRemindReturns",
        snapshot_read_handler(query_params(read_return_list_query), list_return_reminders));
  // The return count and the debt count further down both take their input from
  // read_start_of_today, while the lists beside them have readers of their own.
  g.get("/notify/contact/countRemindReturn",
        snapshot_read_handler(query_params(read_start_of_today), count_return_reminders));
  g.get("/notify/contact/listRemindPayBooks",
        snapshot_read_handler(query_params(read_contact_window_query), list_debt_reminders));
  g.get("/notify/contact/countRemind", snapshot_read_handler(query_params(read_start_of_today), count_debt_reminders));

  // These four routes accept the same contact id parameter and differ in the constant passed, so
  // swapping two constants would still compile and quietly answer with the other kind of price.
  g.get("/notify/importOrder/loadClosestImportPriceOfProducts", closest_prices_from(kClosestImportPrice));
  g.get("/notify/importOrder/loadClosestReturnImportPrices", closest_prices_from(kClosestImportReturnPrice));
  g.get("/notify/sellOrder/loadClosestReturnPriceOfProducts", closest_prices_from(kClosestSellReturnPrice));
  g.get("/notify/sellOrder/loadClosestSellPriceOfProducts", closest_prices_from(kClosestSellPrice));
  g.get("/notify/importOrder/listImportOrderOfSupplier",
        snapshot_read_handler(query_params(read_contact_id), list_import_orders_of_supplier));
  g.get("/notify/sellOrder/getPreviousTransaction",
        snapshot_read_handler(query_params(read_previous_transaction_query), previous_transaction));
  g.get("/notify/sellOrder/recentBoughtProductsForOrder",
        snapshot_read_handler(query_params(read_recent_bought_query), recent_bought_products));

  // Import and stock histories share one reader, whereas the sell history has its own. A parameter
  // meant for sales alone belongs in read_sell_history_query, where it leaves the other two
  // untouched.
  g.get("/notify/importOrder/getHistoryImportOfProduct",
        snapshot_read_handler(query_params(read_classify_history_query), import_history_of_product));
  g.get("/notify/sellOrder/getHistorySellOfProduct",
        snapshot_read_handler(query_params(read_sell_history_query), sell_history_of_product));
  g.get("/notify/warehouse/getHistoryInventoryOfProduct",
        snapshot_read_handler(query_params(read_classify_history_query), stock_history_of_product));
  g.get("/notify/warehouse/statisticHistory",
        snapshot_read_handler(query_params(read_stock_totals_query), stock_movement_totals));
  g.get("/notify/warehouse/listProducts",
        snapshot_read_handler(query_params(read_stock_product_list_query), list_stock_products));
  g.get("/notify/warehouse/listTransactions",
        snapshot_read_handler(query_params(read_stock_line_list_query), list_stock_lines));
  g.get("/notify/warehouse/listRecordV54",
        snapshot_read_handler(query_params(read_stock_record_list_query), list_stock_records));
  g.get("/notify/socialShare/topProducts", snapshot_read_handler(no_input, top_products));
}
}  // namespace

// Every route but the fixed ones reads on a snapshot of its own (the
// snapshot road: session, parameters, then the work on a pooled side
// reader, never holding the database lock, so sales go on meanwhile).
RouteGroup report_routes() {
  // The helper takes the group by reference and adds to this same object, so its routes and those
  // below end up in the one group returned.
  RouteGroup g;
  add_counter_and_history_routes(g);
  g.get("/notify/shop/overview", snapshot_read_handler(query_params(read_shop_overview_query), shop_overview));
  // A POST because the input comes as a JSON body; the work still runs on a read snapshot like the
  // GET reports.
  g.post("/notify/report/activityData", snapshot_read_handler(json_body(read_activity_request), activity_report));

  g.get("/notify/report/profitSaleAdvance",
        snapshot_read_handler(query_params(read_profit_advance_query), profit_sale_advance));
  // The reader is handed over without an adapter here, so read_sale_profit_request must itself
  // accept whatever the snapshot handler gives a bare reader. The other {actor} routes go through
  // path_and_query_params.
  g.get("/notify/report/saleProfit/{actor}", snapshot_read_handler(read_sale_profit_request, sale_profit_report));
  g.get("/notify/report/profit", snapshot_read_handler(query_params(read_profit_report_query), profit_report));
  g.get("/notify/report/shop", snapshot_read_handler(query_params(read_shop_report_query), shop_report));
  g.get("/notify/report/shopDataChartV39", snapshot_read_handler(query_params(read_shop_chart_query), shop_chart));

  // The cash book report and the importExport report share read_time_range, and their two charts
  // share read_amount_chart_query. A parameter added to either reader is therefore accepted by
  // both subjects.
  g.get("/notify/report/cashbook", snapshot_read_handler(query_params(read_time_range), cash_book_report));
  g.get("/notify/report/cashbook/dataChartV39",
        snapshot_read_handler(query_params(read_amount_chart_query), cash_book_chart));
  g.get("/notify/report/warehouse/importExport",
        snapshot_read_handler(query_params(read_time_range), stock_movement_report));
  g.get("/notify/report/warehouse/importExportDataChartV39",
        snapshot_read_handler(query_params(read_amount_chart_query), stock_movement_chart));
  // The {actor} segment is part of the input, so the reader is wrapped to receive the path as well
  // as the query. Its name in the path must match the one the reader looks up.
  g.get("/notify/report/import/{actor}",
        snapshot_read_handler(path_and_query_params(read_import_report_query), import_report));
  g.get("/notify/report/productImportBySupplier",
        snapshot_read_handler(query_params(read_import_by_supplier_query), product_import_by_supplier));
  g.get("/notify/report/customerBoughtProduct",
        snapshot_read_handler(query_params(read_customer_bought_query), customer_bought_product));
  g.get("/notify/report/productBoughtByCustomer",
        snapshot_read_handler(query_params(read_bought_by_customer_query), product_bought_by_customer));
  g.get("/notify/report/debtGoods/{actor}",
        snapshot_read_handler(path_and_query_params(read_goods_debt_query), goods_debt_report));
  g.get("/notify/report/debt/{actor}",
        snapshot_read_handler(path_and_query_params(read_money_debt_query), money_debt_report));

  // These handlers come ready-made from their factories and bypass snapshot_read_handler, so the
  // session and parameter steps of that road should not be assumed for them.
  g.get("/notify/updateInfo", update_info_handler());
  g.get("/notify/support", support_handler());
  // Storing and removing a token differ in verb and path but are given handlers from the same
  // factory, so a change there affects both. The doubled "notify" is part of the path.
  g.put("/notify/notify/token", device_token_handler());
  g.del("/notify/notify/removeToken", device_token_handler());
  return g;
}

}  // namespace mirel
