// Export orders on the product lists' catalogue (20,000 products,
// product_list_catalogue.hpp) and a book of 10,000 export orders, on one
// connection opened as the server opens its store (memory security on):
//   - creating a 100-line export (the operation with its real listeners,
//     in a transaction rolled back after each round) against the same order,
//     lines, stock, voucher and voucher lines written by hand;
//   - the list's first page with its totals, searched and filtered by
//     employee, against one hand-written page and totals statement;
//   - one variant's export history against one hand-written statement.
// Prints medians, ratios and the plans of the hand-written reads.
//
//   export_order_bench [orders=10000] [rounds=9] [--no-memory-security]
#include <fmt/format.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench_common.hpp"
#include "bench_registry.hpp"
#include "modules/import_export/export_order_create.hpp"
#include "modules/import_export/export_order_list.hpp"
#include "modules/mod/event_bus.hpp"
#include "product_list_catalogue.hpp"
#include "product_lists_hand.hpp"
#include "store/schema_sync.hpp"
#include "text/json_fields.hpp"
#include "text/search_text.hpp"
#include "text/time.hpp"
#include "text/values.hpp"

namespace export_order_bench {

using namespace mirel;
using namespace mirel::bench;

namespace {

// Each exported line has a quantity of 1, so this number serves as both noProduct and noQuantity
// in the hand-written rows.
constexpr int kLines = 100;
// Seeded orders take these by i % 4; the list query filters on the first two.
const char* const kEmployees[] = {"nv-an", "nv-binh", "nv-chi", "nv-dung"};

// 100 stock-kept single-unit products of the shop with stock to spare.
std::vector<Json> exportable_products(DbConn& conn) {
  // Asking for a stock of at least 2 leaves a unit over when a line takes 1, and the order by
  // productId makes the choice repeatable. Fewer than kLines products stop the run, because
  // export_by_hand() takes its header counts from kLines and not from the list.
  std::vector<Json> out;
  each_row(conn,
           "SELECT productId, priceCost FROM Products WHERE shopId = ? AND active = 1 AND enableInventory = 1 AND "
           "noInventory >= 2 AND ratioToBaseUnit = 1 AND type = 1 ORDER BY productId LIMIT ?",
           {kShop.shopId, std::int64_t{kLines}},
           [&](const Stmt& st) { out.push_back({{"productId", st.text(0)}, {"priceCost", st.real(1)}}); });
  if (out.size() < kLines) die("fewer than 100 exportable products");
  return out;
}

// With a quantity of 1 a line's netAmount is its cost, and both totals of the order are the sum:
// costs of 1,000 and 2,500 give 3,500. export_by_hand() adds up the same total.
Json export_body(const std::vector<Json>& products) {
  Json lines = Json::array();
  double total = 0;
  for (const Json& p : products) {
    const double cost = p["priceCost"].get<double>();
    total += cost;
    lines.push_back({{"productId", p["productId"]}, {"quantity", 1}, {"priceCost", cost}, {"netAmount", cost}});
  }
  return {{"productAmount", total}, {"netAmount", total},      {"time", format_now_iso()},
          {"note", "Hàng vỡ"},      {"classifyId", "broken"}, {"ExportLines", std::move(lines)}};
}

// The same writes by hand, one prepared statement each.
void export_by_hand(DbConn& conn, const std::vector<Json>& products) {
  const std::string now = format_now_iso(), order = generate_uuid(), voucher = generate_uuid();
  auto run = [&](std::string_view sql, const std::vector<SqlValue>& params) {
    auto st = check(conn.prepare(sql), "hand export");
    st.bind_all_static(params);
    check(st.step(), "hand export step");
  };
  double total = 0;
  for (const Json& p : products) total += p["priceCost"].get<double>();
  run("INSERT INTO ExportOrders (orderId, shopId, employeeId, noProduct, noQuantity, productAmount, netAmount, "
      "warehouseCode, time, note, textSearch, exportClassifyId, createdAt, updatedAt) VALUES "
      "(?, ?, ?, ?, ?, ?, ?, 'XH1', ?, 'Hàng vỡ', 'xh1 hang vo', 'broken', ?, ?)",
      {order, kShop.shopId, kShop.ownerId, std::int64_t{kLines}, double(kLines), total, total, now, now, now});
  run("INSERT INTO WareHouses (warehouseId, shopId, employeeId, noProduct, noQuantity, netAmount, time, type, "
      "action, referFromId, createdAt, updatedAt) VALUES (?, ?, ?, ?, ?, ?, ?, 2, 10, ?, ?, ?)",
      {voucher, kShop.shopId, kShop.ownerId, std::int64_t{kLines}, double(kLines), total, now, order, now, now});
  // Three statements per product follow the order and voucher rows, which makes 302 writes for 100
  // products.
  for (const Json& p : products) {
    const std::string id = p["productId"];
    const double cost = p["priceCost"].get<double>();
    // The SELECT copies classifyId from the product row, which saves a separate read. The id is
    // therefore bound twice, as the line's value and as the key of the WHERE; a product that is
    // not found would give no line.
    run("INSERT INTO ExportLines (lineId, orderId, shopId, employeeId, productId, quantity, priceCost, netAmount, "
        "time, classifyId, ratioToBaseUnit, productType, createdAt, updatedAt) SELECT ?, ?, ?, ?, ?, 1, ?, ?, ?, "
        "classifyId, 1, 1, ?, ? FROM Products WHERE productId = ?",
        {generate_uuid(), order, kShop.shopId, kShop.ownerId, id, cost, cost, now, now, now, id});
    // The stock is lowered relative to what is stored. The rollback in run() restores it, or
    // repeated rounds would use it up.
    run("UPDATE Products SET noInventory = noInventory - 1, updatedAt = ? WHERE productId = ?", {now, id});
    run("INSERT INTO WareHouseLines (lineId, warehouseId, shopId, productId, quantity, createdAt, updatedAt) "
        "VALUES (?, ?, ?, ?, 1, ?, ?)",
        {generate_uuid(), voucher, kShop.shopId, id, now, now});
  }
}

// 10,000 export orders over the last year, 1 to 3 lines each, four
// employees; a tenth of the notes say "vỡ".
std::string seed_export_orders(DbConn& conn, int orders, const std::vector<Json>& products) {
  auto tx = check(Transaction::begin(conn), "begin");
  const std::int64_t start = kStart;
  // The history benchmark needs a variant with many lines. It uses the classifyId of the first
  // product, which is returned to run() for the query.
  const std::string classify = text_member(check(select_first_row(conn, "Products",
                                                                   {StoreFilter::Eq("productId", products[0]["productId"])}),
                                                 "product")
                                               .value_or(Json::object()),
                                           "classifyId");
  for (int i = 0; i < orders; ++i) {
    const std::string id = fmt::format("xo-{:05}", i), code = fmt::format("XH{}", i + 1);
    // A step of 3,153,600 ms is 52.56 minutes, and 10,000 steps make 365 days; another number of
    // orders changes the span. The index is widened first, since the product passes the range of a
    // 32-bit int from i = 681.
    const std::string time = *format_time_millis(start + std::int64_t(i) * 3153600);
    const std::string note = i % 10 == 0 ? "Hàng vỡ khi vận chuyển" : "Dùng nội bộ";
    // Orders have 1, 2 and 3 lines in turn. Order 5 has 3, and at 1,000 a line its header amounts
    // are 3,000.
    const int lines = 1 + i % 3;
    check(insert_row_only(conn, "ExportOrders",
                          {{"orderId", id}, {"shopId", kShop.shopId}, {"employeeId", kEmployees[i % 4]},
                           {"noProduct", lines}, {"noQuantity", lines}, {"productAmount", 1000 * lines},
                           {"netAmount", 1000 * lines}, {"warehouseCode", code}, {"time", time}, {"note", note},
                           {"textSearch", normalize_search_text({code, note})}, {"createdAt", time}}),
          "order");
    for (int l = 0; l < lines; ++l) {
      const Json& p = products[(i * 3 + l) % products.size()];
      // The first line of every fifth order gets the shared variant, which makes 2,000 history
      // lines in 10,000 orders. The other lines get an id made from their order's number.
      check(insert_row_only(conn, "ExportLines",
                            {{"orderId", id}, {"shopId", kShop.shopId}, {"employeeId", kEmployees[i % 4]},
                             {"productId", p["productId"]}, {"quantity", 1}, {"priceCost", 1000},
                             {"netAmount", 1000}, {"time", time},
                             {"classifyId", l == 0 && i % 5 == 0 ? Json(classify) : Json(fmt::format("c-{}", i))},
                             {"ratioToBaseUnit", 1}, {"productType", 1}, {"createdAt", time}}),
            "line");
    }
  }
  check(tx.commit(), "commit orders");
  // The statistics are refreshed after the commit, when the seeded rows are in place, so that the
  // planner can weigh its choices by their real number.
  check(refresh_planner_statistics_after_open(conn), "planner statistics");
  return classify;
}

void print_plan(DbConn& conn, const std::string& sql, const std::vector<SqlValue>& params) {
  auto st = check(conn.prepare_uncached("EXPLAIN QUERY PLAN " + sql), "plan");
  st.bind_all(params);
  while (check(st.step(), "plan step")) std::printf("      %s\n", st.text(3).c_str());
}

void report(const char* what, double route, double hand, std::size_t rows) {
  std::printf("%-58s %9.2f %9.2f %7.2f %7zu\n", what, route, hand, route / hand, rows);
}

}  // namespace

int run(int argc, char** argv) {
  const BenchArgs args = parse_bench_args(argc, argv);
  const int orders = args.number(0, 10000);
  const int rounds = args.number(1, 9);
  BenchDir dir("export-order-bench");
  const std::string key = random_hex_key();
  DbConn conn = open_like_server(dir.fresh_file(), key, args);
  check(sync_schema(conn, key), "schema");
  build_catalogue(conn);
  const std::vector<Json> products = exportable_products(conn);
  const std::string classify = seed_export_orders(conn, orders, products);
  std::printf("catalogue and %d export orders built; %s\n", orders, args.settings_label());
  std::printf("%-58s %9s %9s %7s %7s\n", "median ms", "route", "hand", "ratio", "rows");

  // Creating: each round in a transaction dropped at its end.
  const Json body = export_body(products);
  // Nothing is committed: tx goes out of scope at the return and the order is rolled back, so the
  // next round finds the same stock and the same tables. The check gets a copy of the body, which
  // keeps the shared one as it was built.
  auto create = [&] {
    auto tx = check(Transaction::begin(conn), "begin");
    Json raw = body;
    auto request = check(check_export_order_body(raw), "export body");
    return check(create_export_order(conn, kShop, request, LISTENERS), "create export");
  };
  // Begin and rollback are part of this side as well, so the ratio compares the work between them.
  auto create_by_hand = [&] {
    auto tx = check(Transaction::begin(conn), "begin");
    export_by_hand(conn, products);
    return 0;
  };
  // One creation outside the timing supplies the line count for the report. It also means that the
  // first timed round is not the first use of this path.
  const std::size_t created = field_or_null(field_or_null(create(), "order"), "ExportLines").size();
  auto [route, hand] = alternating_medians(rounds, create, create_by_hand);
  // The label names a route, but the time is that of checking the body and creating the order by
  // direct calls, with no HTTP request around them.
  report("POST /exportOrder/order/export: 100 lines", route, hand, created);

  // The list: "vỡ" by two employees, first page with its totals.
  ExportOrderListQuery query{.page = 1, .text = "vo", .filter = {{"employee", {"nv-an", "nv-binh"}}}};
  // Both hand statements share this condition, so the totals cover the set that the page is cut
  // from. With 10,000 orders that set has 500: the "vỡ" notes stand at i % 10 == 0, and among
  // those nv-an has the ones at i % 20 == 0, while nv-binh, who gets odd i, has none.
  const std::string where =
      " FROM ExportOrders WHERE shopId = ? AND textSearch LIKE ? ESCAPE '\\' AND employeeId IN (?, ?)";
  const std::vector<SqlValue> where_params = {kShop.shopId, std::string("%vo%"), std::string("nv-an"),
                                              std::string("nv-binh")};
  // rowid comes last to settle ties: the seeded rows have a createdAt equal to their time, so that
  // column alone could not separate them.
  const std::string page_sql = "SELECT *" + where + " ORDER BY time DESC, createdAt DESC, rowid DESC LIMIT 20";
  const std::string totals_sql = "SELECT COUNT(*), SUM(netAmount), SUM(noProduct), SUM(noQuantity)" + where;
  auto list = [&] { return check(serve_export_order_list(conn, kShop, query), "list"); };
  // Gives the number of rows on the page. The totals row is fetched for its cost but not counted,
  // so that the result can be compared with the size of the route's records.
  auto list_by_hand = [&] {
    std::size_t n = 0;
    each_row(conn, page_sql, where_params, [&](const Stmt&) { ++n; });
    each_row(conn, totals_sql, where_params, [&](const Stmt&) {});
    return n;
  };
  const std::size_t listed = field_or_null(list(), "records").size();
  // Guards against timing two different questions. It compares the number of rows, not their
  // contents.
  if (listed != list_by_hand()) die("the list and the hand-written page differ");
  std::tie(route, hand) = alternating_medians(rounds, list, list_by_hand);
  report("GET /exportOrder/list: \"vo\", two employees, page 1", route, hand, listed);

  // One variant's history, first page.
  const std::string history_sql =
      "SELECT l.productId, l.orderId, l.time, l.quantity, l.priceCost, l.netAmount, o.warehouseCode FROM ExportLines "
      "l LEFT JOIN ExportOrders o ON o.orderId = l.orderId WHERE l.shopId = ? AND l.classifyId = ? ORDER BY l.time "
      "DESC, l.createdAt DESC LIMIT 20";
  // classify is the variant shared by the seeding, with far more lines than the 20 that the hand
  // statement reads.
  auto history = [&] {
    return check(serve_export_history_of_product(conn, kShop, ExportHistoryQuery{classify, 1}), "history");
  };
  auto history_by_hand = [&] {
    std::size_t n = 0;
    each_row(conn, history_sql, {kShop.shopId, classify}, [&](const Stmt&) { ++n; });
    return n;
  };
  const std::size_t lines = field_or_null(field_or_null(history(), "data"), "listRecords").size();
  std::tie(route, hand) = alternating_medians(rounds, history, history_by_hand);
  report("GET /exportOrder/getHistoryExportOfProduct: page 1", route, hand, lines);

  // The plans come after the timings, so preparing these statements adds nothing to the medians.
  std::printf("\nplans of the hand-written reads:\n  list page:\n");
  print_plan(conn, page_sql, where_params);
  std::printf("  list totals:\n");
  print_plan(conn, totals_sql, where_params);
  std::printf("  history:\n");
  print_plan(conn, history_sql, {kShop.shopId, classify});
  return 0;
}

}  // namespace export_order_bench

MIREL_BENCH(export_order,
            "[orders] [rounds]: a 100-line export over the 20,000 product catalogue (rolled back each round), the "
            "export list's first page with its totals over 10,000 orders and a variant's history, against "
            "hand-written statements of the same rows (ratios and plans).",
            export_order_bench::run)
