// The product histories and the warehouse reports on a shop of 20,000
// products, 100,000 sell orders with 300,000 lines over a year, 20,000 import
// orders with 60,000 lines and 60,000 stock vouchers with 200,000 stock lines,
// on one connection opened as the server opens its store (memory security
// on). Each operation is called as its route calls it (no HTTP) and, in
// turn, its statements are run bare on the same connection (the same SQL,
// cells read without building JSON):
//   - the stock totals of a month and of a year;
//   - the warehouse product list's first page under each sort key;
//   - the stock-line journal and the record journal (with and without a
//     search), first pages;
//   - a busy product's import, sell and stock histories;
//   - a customer's closest sell prices.
// First checks that the product list's pages (either direction of each sort
// key) equal those of its earlier statement, which joined and grouped every
// stock line of the shop. Prints the medians, the ratios and the query plans
// of the statements.
//
//   report_histories_bench [rounds=7] [--no-memory-security]
#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "bench_common.hpp"
#include "bench_registry.hpp"
#include "hand_page.hpp"
#include "modules/report/product_histories.hpp"
#include "modules/report/purchase_history.hpp"
#include "modules/report/stock_movements.hpp"
#include "modules/report/stock_product_list.hpp"
#include "modules/report/warehouse_lists.hpp"
#include "store/json_rows.hpp"
#include "store/planner_stats.hpp"
#include "store/records.hpp"
#include "store/schema_sync.hpp"

namespace report_histories_bench {

using namespace mirel;
using namespace mirel::bench;

namespace {

// The shop and user under which the rows are built and every route is called; the bare statements
// bind the same shopId.
const Session kShop{"bench-shop", "bench-owner"};
// Sets only how many products are inserted. The generated SQL below writes 20000 out in its
// moduli, so a change here has to be made there too, or lines would point at products that do not
// exist or leave some without lines.
constexpr int kProducts = 20000;
// The classify of product p-0, the one the line generators favour; its lines make the history
// measures heavy.
constexpr const char* kBusyClassify = "c-0";
// Customer of every 2000th sell order: 50 orders of three lines, so 150 sell lines.
constexpr const char* kBusyCustomer = "ct-0";
// Seconds from 2024-01-01T00:00:00Z of row i of n spread over the year.
std::string spread(const char* i, int n) {
  // SQLite divides integers here, so the step is whole seconds: for 100,000 rows 31536000 / 100000
  // gives 315, and the last row falls on 30 December. The brackets round i let callers pass an
  // expression such as i / 3. %f writes seconds with three decimals, the same shape as the range
  // bounds in run, so comparing the texts compares the times.
  return "strftime('%Y-%m-%dT%H:%M:%fZ', 1704067200 + (" + std::string(i) + ") * (31536000 / " + std::to_string(n) +
         "), 'unixepoch')";
}

void run_sql(DbConn& conn, const std::string& sql) { check(conn.exec(sql), "build"); }

// Rows numbered 0..n-1 as "i".
std::string numbers(int n) {
  // The recursion adds a row while i is below n - 1: for 3 it gives 0, 1, 2. Row 0 comes before
  // any test, so n must be at least 1. The closing space lets the INSERT follow directly.
  return "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(n - 1) + ") ";
}

// Fills an empty, already synced schema. Every value is computed from the row number, so each run
// measures the same shop, and lines repeat their order's contact and time by the same arithmetic
// instead of reading the order back.
void build_shop(DbConn& conn) {
  // One transaction spans all the inserts, so the shop is committed once and not statement by
  // statement.
  auto tx = check(Transaction::begin(conn), "begin");
  check(insert_row_only(conn, "Shops", {{"shopId", kShop.shopId}, {"shopName", "Bench"}}), "shop");
  // Product p-i has classify c-i, which lets the line inserts below use one number for both ids.
  for (int i = 0; i < kProducts; ++i)
    check(insert_row_only(conn, "Products",
                          plain_product_row(kShop.shopId, "p-" + std::to_string(i), i, "c-" + std::to_string(i),
                                            1000 + i, 50)),
          "product");
  // Quoted for pasting into the generated SQL; this works because the constant id holds no quote.
  const std::string shop = "'" + kShop.shopId + "'";
  run_sql(conn, numbers(2000) + "INSERT INTO \"Contacts\" (\"contactId\", \"shopId\", \"fullName\", \"phone\") "
                                "SELECT 'ct-' || i, " + shop + ", 'KH ' || i, '09' || (10000000 + i) FROM n");
  // Every 100th sell line and every 60th import line is the busy product's.
  const std::string sold_product = "(CASE WHEN i % 100 = 0 THEN 0 ELSE (i * 7919) % 20000 END)";
  // The multiplier 7919 shares no factor with 20000, so it scatters lines evenly. A product number
  // divisible by 100 would need a row number divisible by 100, and those all go to p-0. So p-0
  // gets 3,000 sell lines, p-100, p-200 and so on get none, and the others get 15 each.
  run_sql(conn, numbers(100000) +
                    "INSERT INTO \"SellOrders\" (\"orderId\", \"shopId\", \"contactId\", \"statusOfOrder\", "
                    "\"kindOfOrder\", \"orderCode\", \"time\", \"createdAt\") SELECT 'so-' || i, " + shop +
                    ", 'ct-' || (i % 2000), 5, 1, 'DH' || i, " + spread("i", 100000) + ", " + spread("i", 100000) +
                    " FROM n");
  // Three consecutive rows share an order through i / 3. Row 7 belongs to so-2 of ct-2, has
  // product p-15433 (7 * 7919 = 55433, modulo 20000), quantity 3, price 1007 and net amount 3021.
  // The contact and time formulas must stay those of SellOrders, or lines and orders would
  // disagree.
  run_sql(conn, numbers(300000) +
                    "INSERT INTO \"SellLines\" (\"orderLineId\", \"orderId\", \"shopId\", \"contactId\", \"productId\", "
                    "\"classifyId\", \"orderStatus\", \"kindOfOrder\", \"quantity\", \"priceReal\", \"netAmount\", "
                    "\"ratioToBaseUnit\", \"time\", \"createdAt\") SELECT 'sl-' || i, 'so-' || (i / 3), " + shop +
                    ", 'ct-' || ((i / 3) % 2000), 'p-' || " + sold_product + ", 'c-' || " + sold_product +
                    ", 5, 1, 1 + i % 5, 1000 + i % 900, (1 + i % 5) * (1000 + i % 900), 1, " +
                    spread("i / 3", 100000) + ", " + spread("i / 3", 100000) + " FROM n");
  // Rows 20000 and 40000 are not multiples of 60 but also come out as 0, so the busy product has
  // 1,002 import lines, not 1,000.
  const std::string imported = "(CASE WHEN i % 60 = 0 THEN 0 ELSE (i * 104729) % 20000 END)";
  run_sql(conn, numbers(20000) +
                    "INSERT INTO \"ImportOrders\" (\"orderId\", \"shopId\", \"contactId\", \"kindOfOrder\", \"status\", "
                    "\"warehouseCode\", \"time\", \"createdAt\") SELECT 'io-' || i, " + shop +
                    ", 'ct-' || (i % 50), 1, 1, 'NK' || i, " + spread("i", 20000) + ", " + spread("i", 20000) +
                    " FROM n");
  // Lines follow their orders as in the sell tables: i / 3 picks the order, its contact among the
  // first 50, and its time.
  run_sql(conn, numbers(60000) +
                    "INSERT INTO \"ImportLines\" (\"lineId\", \"orderId\", \"shopId\", \"contactId\", \"productId\", "
                    "\"classifyId\", \"kindOfOrder\", \"status\", \"quantity\", \"priceCost\", \"netAmount\", \"time\", "
                    "\"createdAt\") SELECT 'il-' || i, 'io-' || (i / 3), " + shop + ", 'ct-' || ((i / 3) % 50), 'p-' || " +
                    imported + ", 'c-' || " + imported + ", 1, 1, 10, 800, 8000, " + spread("i / 3", 20000) + ", " +
                    spread("i / 3", 20000) + " FROM n");
  // The search text is stored in lower case without accents and ends in a number from 0 to 49. A
  // search for "nha cung cap 7" therefore matches only vouchers with i % 50 = 7, which is 1,200 of
  // the 60,000.
  run_sql(conn, numbers(60000) +
                    "INSERT INTO \"WareHouses\" (\"warehouseId\", \"shopId\", \"type\", \"action\", \"warehouseCode\", "
                    "\"noProduct\", \"noQuantity\", \"netAmount\", \"textSearch\", \"validTax\", \"time\", "
                    "\"createdAt\") SELECT 'wh-' || i, " + shop + ", CASE WHEN i % 3 = 0 THEN 0 ELSE 1 END, 1 + i % 4, "
                    "'PK' || i, 3, 10, 30000, 'phieu kho pk' || i || ' nha cung cap ' || (i % 50), 1, " +
                    spread("i", 60000) + ", " + spread("i", 60000) + " FROM n");
  // Works like the sell lines: p-0 gets 2,000 stock lines, p-100, p-200 and so on none, the others
  // ten each. The products without a stock line are the ones the product list has to leave out.
  const std::string moved = "(CASE WHEN i % 100 = 0 THEN 0 ELSE (i * 31) % 20000 END)";
  // i * 3 / 10 spreads 200,000 lines over 60,000 vouchers: rows 0 to 3 go to wh-0, rows 4 to 6 to
  // wh-1, rows 7 to 9 to wh-2. Type and time are derived from that voucher number, so they agree
  // with the voucher. noInventory is a made-up level from 40 to 59, not a running balance of the
  // quantities.
  run_sql(conn, numbers(200000) +
                    "INSERT INTO \"WareHouseLines\" (\"lineId\", \"warehouseId\", \"shopId\", \"productId\", "
                    "\"classifyId\", \"type\", \"action\", \"quantity\", \"ratioToBaseUnit\", \"priceCost\", "
                    "\"averagePriceCost\", \"netAmount\", \"noInventory\", \"time\", \"createdAt\") SELECT 'wl-' || i, "
                    "'wh-' || (i * 3 / 10), " + shop + ", 'p-' || " + moved + ", 'c-' || " + moved +
                    ", CASE WHEN (i * 3 / 10) % 3 = 0 THEN 0 ELSE 1 END, 1, 3, 1, 1000, 1000, 3000, 40 + i % 20, " +
                    spread("i * 3 / 10", 60000) + ", " + spread("i * 3 / 10", 60000) + " FROM n");
  check(tx.commit(), "commit");
  // Comes after the commit, so that the statistics describe the full tables and the plans timed
  // and printed later are chosen for them.
  check(refresh_planner_statistics_after_open(conn), "planner statistics");
}

// The rows of one statement, every cell read as SQLite gives it; gives the
// values of column `keep` (none when it is -1), and of `also` into it.
std::vector<SqlValue> bare(DbConn& conn, const std::string& sql, const std::vector<SqlValue>& params, int keep = -1,
                           int also = -1, std::vector<SqlValue>* also_kept = nullptr) {
  auto st = check(conn.prepare(sql), "bare statement");
  st.bind_all(params);
  std::vector<SqlValue> kept;
  while (check(st.step(), "bare step")) {
    // Reads every cell of every row, though the text is dropped, so that the bare time includes
    // fetching the data and not just stepping.
    for (int c = 0; c < st.column_count(); ++c) (void)st.text_view(c);
    if (keep >= 0) kept.push_back(st.value(keep));
    // A caller that passes `also` must pass also_kept as well; the pointer is not tested.
    if (also >= 0) also_kept->push_back(st.value(also));
  }
  // Ends the statement's read as soon as the rows are done. The result code can be ignored, since
  // a failing step was already caught in the loop.
  sqlite3_reset(st.raw());
  return kept;
}

// An empty list still gets one mark, as the caller binds its values through joined, which then
// supplies one null. The number of marks and of values must stay equal.
std::string in_list(std::size_t n) { return "(" + make_sql_placeholders(std::max<std::size_t>(n, 1)) + ")"; }

// `before` then the values, for a statement whose IN list follows its other marks.
std::vector<SqlValue> joined(std::vector<SqlValue> before, const std::vector<SqlValue>& values) {
  before.insert(before.end(), values.begin(), values.end());
  // Pairs with the single mark in_list writes for an empty list. Comparing with null is never
  // true, so the IN matches no row, and the statement still runs and is timed.
  if (values.empty()) before.emplace_back(std::monostate{});
  return before;
}

// Every statement run while attached.
struct StatementLog {
  // A set, so a statement run many times in one call gets its plan printed once.
  std::set<std::string> sql;
  // SQLite keeps the raw pointer to this log and has one trace callback per connection, so detach
  // must run before the log goes out of scope.
  void attach(DbConn& conn) { sqlite3_trace_v2(conn.raw(), SQLITE_TRACE_STMT, &StatementLog::callback, this); }
  static void detach(DbConn& conn) { sqlite3_trace_v2(conn.raw(), 0, nullptr, nullptr); }
  // Called by SQLite as a statement starts. sqlite3_sql gives the text with its ? marks, not the
  // bound values, so runs that differ only in parameters fall together in the set.
  static int callback(unsigned type, void* self, void* stmt, void*) {
    if (type != SQLITE_TRACE_STMT) return 0;
    const char* text = sqlite3_sql(static_cast<sqlite3_stmt*>(stmt));
    // Keeps reads only. The test is on the exact first letters, so a query in lower case or with
    // leading white space would not be logged.
    if (text && (std::string_view(text).starts_with("SELECT") || std::string_view(text).starts_with("WITH")))
      static_cast<StatementLog*>(self)->sql.insert(text);
    return 0;
  }
};

// One printed row: the operation as its route calls it, beside the same reads run bare. Both
// callables refer to locals of run, so a Measure must not outlive that call.
struct Measure {
  std::string name;
  std::function<Json()> route;
  std::function<void()> hand;
  // The most the route's median may take; the ratio to the bare time has its own limit in the
  // measuring loop.
  double goal_ms;
};

}  // namespace

// Builds the shop, proves the product list equal to its earlier statement, times each route
// against its bare statements, and only then traces the routes for their plans. A differing list
// page ends the run with 1; a missed goal is only printed.
int run(int argc, char** argv) {
  const BenchArgs args = parse_bench_args(argc, argv);
  const int rounds = args.number(0, 7);
  BenchDir dir("report-histories-bench");
  const std::string key = random_hex_key();
  DbConn conn = open_like_server(dir.fresh_file(), key, args);
  check(sync_schema(conn, key), "schema");
  const auto start = Clock::now();
  build_shop(conn);
  std::printf("20,000 products, 100,000 sell orders / 300,000 lines, 20,000 import orders / 60,000 lines, "
              "60,000 vouchers / 200,000 stock lines: built in %.1f s; %s\n",
              ms_since(start) / 1000, args.settings_label());

  const std::string shop = kShop.shopId;
  const std::string month_start = "2024-06-01T00:00:00.000Z", month_end = "2024-06-30T23:59:59.999Z";
  // The first stock line is created exactly at year_start, so the year's opening snapshot, which
  // uses "<", finds no line at all, while the closing one reads them all.
  const std::string year_start = "2024-01-01T00:00:00.000Z", year_end = "2024-12-31T23:59:59.999Z";

  // ---- the stock totals, by hand ----
  auto hand_snapshot = [&](const char* op, const std::string& cut) {
    // Numbers each classify's lines from the newest back and keeps number 1, so the sums are of
    // the last known stock of each classify at the cut. op is "<" for stock before the range and
    // "<=" for stock at its end.
    bare(conn,
         std::string("WITH \"R\" AS (SELECT \"classifyId\", \"noInventory\" * \"ratioToBaseUnit\" AS \"inventory\", "
                     "COALESCE(\"noInventory\", 0) * COALESCE(\"averagePriceCost\", 0) AS \"money\", ROW_NUMBER() OVER "
                     "(PARTITION BY \"classifyId\" ORDER BY \"createdAt\" DESC) AS \"rn\" FROM \"WareHouseLines\" WHERE "
                     "\"shopId\" = ? AND \"createdAt\" ") + op +
             " ?) SELECT SUM(\"inventory\"), SUM(\"money\"), COUNT(\"classifyId\") FROM \"R\" WHERE \"rn\" = 1",
         {shop, cut});
  };
  auto hand_totals = [&](const std::string& from, const std::string& to) {
    hand_snapshot("<", from);
    hand_snapshot("<=", to);
    // Only the movements inside the range, both ends included, summed per type in one pass.
    bare(conn,
         "SELECT \"type\", SUM(\"quantity\" * \"ratioToBaseUnit\"), SUM(\"netAmount\") FROM \"WareHouseLines\" WHERE "
         "\"shopId\" = ? AND \"createdAt\" >= ? AND \"createdAt\" <= ? GROUP BY \"type\"",
         {shop, from, to});
  };

  // ---- the product list, by hand ----
  const std::string stock_at =
      "COALESCE((SELECT w2.\"noInventory\" FROM \"WareHouseLines\" w2 WHERE w2.\"productId\" = p.\"productId\" AND "
      "w2.\"shopId\" = p.\"shopId\" AND w2.\"createdAt\" ";
  // Takes the newest line on the wanted side of the cut, with the higher warehouseId winning when
  // two share a createdAt. A product with no line there counts as 0.
  const std::string last = " ? ORDER BY w2.\"createdAt\" DESC, w2.\"warehouseId\" DESC NULLS FIRST LIMIT 1), 0)";
  // Shared by both list statements. It holds their first two marks, the start and the end of the
  // range, in that order.
  const std::string figures = "SELECT p.\"productId\" AS \"productId\", " + stock_at + "<" + last +
                              " AS \"initial_stock\", " + stock_at + "<=" + last + " AS \"final_stock\", ";
  // The list's statement: the range's lines summed once, products with lines.
  auto list_sql = [&](const std::string& sort_by, const std::string& dir, int offset) {
    // Type 1 counts as imported and type 0 as exported.
    const std::string moved = "SUM(CASE WHEN w.\"type\" = ";
    // The LEFT JOIN keeps products that did not move in the range, with totals of 0, and EXISTS
    // drops those that never had a stock line, such as p-100. Stock levels repeat across many
    // products, so productId settles ties and keeps pages stable. The sort key and direction are
    // pasted in as text and must come from the fixed lists below.
    return figures + "COALESCE(m.\"imported\", 0) AS \"total_import\", COALESCE(m.\"exported\", 0) AS "
           "\"total_export\" FROM \"Products\" p LEFT JOIN (SELECT w.\"productId\" AS \"productId\", " + moved +
           "1 THEN w.\"quantity\" ELSE 0 END) AS \"imported\", " + moved + "0 THEN w.\"quantity\" ELSE 0 END) AS "
           "\"exported\" FROM \"WareHouseLines\" w WHERE w.\"shopId\" = ? AND w.\"createdAt\" BETWEEN ? AND ? "
           "GROUP BY w.\"productId\") m ON m.\"productId\" = p.\"productId\" WHERE p.\"shopId\" = ? AND "
           "p.\"unitId\" = 0 AND EXISTS (SELECT 1 FROM \"WareHouseLines\" w3 WHERE w3.\"shopId\" = p.\"shopId\" AND "
           "w3.\"productId\" = p.\"productId\") ORDER BY \"" + sort_by + "\" " + dir + ", p.\"productId\" " + dir +
           " LIMIT 20 OFFSET " + std::to_string(offset);
  };
  // Follows the marks in text order: the two stock cuts, then the shop and range of the summed
  // lines, then the shop of the products.
  const std::vector<SqlValue> list_params{month_start, month_end, shop, month_start, month_end, shop};
  // Its earlier statement: every line of the shop joined and grouped.
  auto earlier_list_sql = [&](const std::string& sort_by, const std::string& dir, int offset) {
    // The range is tested inside each sum and not in the WHERE, so lines outside it are still
    // joined and grouped; a product that did not move in the range stays listed that way.
    const std::string moved = "COALESCE(SUM(CASE WHEN w.\"createdAt\" BETWEEN ? AND ? AND w.\"type\" = ";
    return figures + moved + "1 THEN w.\"quantity\" ELSE 0 END), 0) AS \"total_import\", " + moved +
           "0 THEN w.\"quantity\" ELSE 0 END), 0) AS \"total_export\" FROM \"Products\" p JOIN \"WareHouseLines\" w "
           "ON p.\"productId\" = w.\"productId\" AND p.\"shopId\" = w.\"shopId\" WHERE p.\"shopId\" = ? AND "
           "p.\"unitId\" = 0 GROUP BY p.\"productId\" ORDER BY \"" + sort_by + "\" " + dir + " LIMIT 20 OFFSET " +
           std::to_string(offset);
  };
  // Seven values for seven marks: the two stock cuts, the range once for each of the two sums,
  // then the shop.
  const std::vector<SqlValue> earlier_list_params{month_start, month_end, month_start, month_end,
                                                  month_start, month_end, shop};
  // The page's ids come first because the product rows are fetched by them; the month's totals
  // complete the bare work.
  auto hand_product_list = [&](const std::string& sort_by) {
    std::vector<SqlValue> ids = bare(conn, list_sql(sort_by, "DESC", 0), list_params, 0);
    bare(conn,
         "SELECT \"productId\", \"productName\", \"classifyId\", \"ratioToBaseUnit\", \"unit\" FROM \"Products\" WHERE "
         "\"shopId\" = ? AND \"productId\" IN " + in_list(ids.size()),
         joined({shop}, ids));
    hand_totals(month_start, month_end);
  };

  // ---- a history, by hand: the classify's products, the page, its documents and their contacts ----
  auto hand_history = [&](const std::string& lines_sql, const std::string& documents_sql) {
    bare(conn, "SELECT * FROM \"Products\" WHERE \"classifyId\" = ? AND \"shopId\" = ?", {kBusyClassify, shop});
    // lines_sql must take the shop, then the classify, and have the document's id as its first
    // column, because column 0 feeds the next statement.
    std::vector<SqlValue> ids = bare(conn, lines_sql, {shop, kBusyClassify}, 0);
    // documents_sql must end in an open IN, with the shop as its only earlier mark and contactId
    // as its first column.
    std::vector<SqlValue> contacts = bare(conn, documents_sql + in_list(ids.size()) + " LIMIT 20", joined({shop}, ids), 0);
    bare(conn, "SELECT \"contactId\", \"phone\", \"fullName\" FROM \"Contacts\" WHERE \"contactId\" IN " +
                   in_list(contacts.size()), joined({}, contacts));
  };
  const ProductHistoryInput busy{kBusyClassify, std::nullopt, 0, std::nullopt};

  // ---- the journals, by hand ----
  auto hand_stock_lines = [&] {
    std::vector<SqlValue> products;
    // The two ids are selected ahead of the star so that they sit at columns 0 and 1 whatever the
    // table's column order is.
    std::vector<SqlValue> lines = bare(
        conn,
        "SELECT \"warehouseId\", \"productId\", * FROM \"WareHouseLines\" WHERE \"shopId\" = ? ORDER BY \"createdAt\" "
        "DESC NULLS FIRST, \"time\" DESC NULLS FIRST LIMIT 20 OFFSET 0",
        {shop}, 0, 1, &products);
    bare(conn, "SELECT \"warehouseId\", \"warehouseCode\", \"note\" FROM \"WareHouses\" WHERE \"shopId\" = ? AND "
               "\"warehouseId\" IN " + in_list(lines.size()), joined({shop}, lines));
    bare(conn, "SELECT \"productId\", \"productName\", \"skuCode\", \"classifyId\", \"ratioToBaseUnit\", \"unit\" FROM "
               "\"Products\" WHERE \"shopId\" = ? AND \"productId\" IN " + in_list(products.size()),
         joined({shop}, products));
    bare(conn, "SELECT COUNT(*) FROM \"WareHouseLines\" WHERE \"shopId\" = ?", {shop});
  };
  auto hand_records = [&](const std::string& search) {
    // The page and the totals are built on the same condition and parameters, so they always cover
    // the same vouchers.
    std::string where = " WHERE \"shopId\" = ?";
    std::vector<SqlValue> params{shop};
    if (!search.empty()) {
      where += " AND \"textSearch\" LIKE ? ESCAPE '\\'";
      // The wildcard in front lets the text match anywhere, which rules out an ordinary index
      // search on it. The search text is not escaped here, so callers must pass it without % or _.
      params.emplace_back("%" + search + "%");
    }
    bare(conn, "SELECT * FROM \"WareHouses\"" + where +
                   " ORDER BY \"time\" DESC NULLS FIRST, \"createdAt\" DESC NULLS FIRST LIMIT 20 OFFSET 0",
         params);
    // Sums over all matching vouchers, not just the 20 of the page, so its cost grows with the
    // shop.
    bare(conn, "SELECT \"type\", COUNT(*), SUM(\"netAmount\"), SUM(\"noProduct\"), SUM(\"noQuantity\") FROM "
               "\"WareHouses\"" + where + " GROUP BY \"type\"",
         params);
  };

  // The pages of the list must be those of its earlier statement, rows and
  // order; then the two statements alone, first page of the month.
  std::printf("%-46s %10s %10s\n", "listProducts statement alone", "earlier ms", "now ms");
  // Four keys, two directions and two pages make 16 compared pages, all checked before any route
  // is timed.
  for (const char* sort_by : {"initial_stock", "total_import", "total_export", "final_stock"}) {
    for (const char* dir : {"ASC", "DESC"})
      for (std::int64_t page_index : {0, 40}) {
        // Page 40 starts at offset 800, so the order is also checked well past the first page.
        const int offset = static_cast<int>(page_index * 20);
        const std::vector<Json> earlier =
            check(query_json_rows(conn, earlier_list_sql(sort_by, dir, offset), earlier_list_params), "earlier list");
        const Json page =
            check(list_stock_products(conn, kShop, {page_index, month_start, month_end, {}, sort_by, dir}), "list");
        // The row counts are compared first, so the loop does not index past a shorter page. Only
        // the fields the earlier statement gives are compared; others in the page are ignored.
        bool same = page["products"].size() == earlier.size();
        for (std::size_t i = 0; same && i < earlier.size(); ++i)
          for (const auto& [key, value] : earlier[i].items()) same = same && page["products"][i][key] == value;
        if (!same) {
          std::fprintf(stderr, "product list by %s %s, page %lld, differs from the earlier statement\n", sort_by, dir,
                       static_cast<long long>(page_index));
          return 1;
        }
      }
    // Both statements are run bare, so these figures compare the SQL alone, without the route's
    // other work.
    const auto [earlier_ms, now_ms] =
        alternating_medians(rounds, [&] { return bare(conn, earlier_list_sql(sort_by, "DESC", 0), earlier_list_params); },
                            [&] { return bare(conn, list_sql(sort_by, "DESC", 0), list_params); });
    std::printf("%-46s %10.2f %10.2f\n", (std::string("  by ") + sort_by + " DESC").c_str(), earlier_ms, now_ms);
  }
  std::printf("\n");

  std::vector<Measure> measures = {
      {"warehouse/statisticHistory (month)",
       [&] { return check(stock_movement_totals(conn, kShop, {month_start, month_end, {}}), "totals month"); },
       [&] { hand_totals(month_start, month_end); }, 100},
      {"warehouse/statisticHistory (year)",
       [&] { return check(stock_movement_totals(conn, kShop, {year_start, year_end, {}}), "totals year"); },
       [&] { hand_totals(year_start, year_end); }, 100},
  };
  // Each closure takes its own copy of sort_by, since the loop variable is gone by the time the
  // measures run.
  for (const char* sort_by : {"initial_stock", "total_import", "total_export", "final_stock"})
    measures.push_back(
        {std::string("warehouse/listProducts (") + sort_by + ")",
         [&, sort_by] {
           StockProductListInput input{0, month_start, month_end, {}, sort_by, "DESC"};
           return check(list_stock_products(conn, kShop, input), "product list");
         },
         [&, sort_by] { hand_product_list(sort_by); }, 100});
  measures.push_back({"warehouse/listTransactions",
                      [&] { return check(list_stock_lines(conn, kShop, {0, Json::object()}), "stock lines"); },
                      hand_stock_lines, 100});
  measures.push_back({"warehouse/listRecordV54",
                      [&] { return check(list_stock_records(conn, kShop, {0, std::nullopt, Json::object()}), "records"); },
                      [&] { hand_records(""); }, 100});
  // The route gets the accented words as a user types them, the bare statement the form stored in
  // textSearch, so both look for the same vouchers.
  measures.push_back(
      {"warehouse/listRecordV54 (search)",
       [&] { return check(list_stock_records(conn, kShop, {0, "Nhà cung cấp 7", Json::object()}), "search"); },
       [&] { hand_records("nha cung cap 7"); }, 200});
  measures.push_back(
      {"importOrder/getHistoryImportOfProduct",
       [&] { return check(import_history_of_product(conn, kShop, busy), "import history"); },
       [&] {
         hand_history("SELECT \"orderId\", \"productId\", \"time\", \"quantity\", \"priceCost\", \"netAmount\" FROM "
                      "\"ImportLines\" WHERE \"shopId\" = ? AND \"kindOfOrder\" = 1 AND \"classifyId\" = ? ORDER BY "
                      "\"time\" DESC NULLS FIRST, \"createdAt\" DESC NULLS FIRST LIMIT 20 OFFSET 0",
                      "SELECT \"contactId\", \"orderId\", \"time\", \"warehouseCode\", \"status\" FROM \"ImportOrders\" "
                      "WHERE \"shopId\" = ? AND \"orderId\" IN ");
       },
       100});
  measures.push_back(
      {"sellOrder/getHistorySellOfProduct",
       [&] { return check(sell_history_of_product(conn, kShop, busy), "sell history"); },
       [&] {
         // Reads 20 of the busy product's 3,000 sell lines; the cost depends on whether the order
         // can be read from an index or needs a sort.
         hand_history("SELECT \"orderId\", \"productId\", \"classifyId\", \"ratioToBaseUnit\", \"time\", \"quantity\", "
                      "\"priceReal\", \"netAmount\", \"kindOfOrder\" FROM \"SellLines\" WHERE \"shopId\" = ? AND "
                      "\"classifyId\" = ? ORDER BY \"time\" DESC NULLS FIRST, \"createdAt\" DESC NULLS FIRST LIMIT 20 "
                      "OFFSET 0",
                      "SELECT \"contactId\", \"orderId\", \"time\", \"orderCode\", \"optionOrderCode\", "
                      "\"statusOfOrder\" FROM \"SellOrders\" WHERE \"shopId\" = ? AND \"orderId\" IN ");
       },
       100});
  measures.push_back(
      {"warehouse/getHistoryInventoryOfProduct",
       [&] { return check(stock_history_of_product(conn, kShop, busy), "stock history"); },
       [&] {
         // Ordered by createdAt, not time as the other two histories are, and the documents are
         // vouchers, so warehouseId takes the place of orderId.
         hand_history("SELECT \"warehouseId\", \"productId\", \"classifyId\", \"ratioToBaseUnit\", \"time\", "
                      "\"quantity\", \"type\", \"action\", \"averagePriceCost\", \"noInventory\" FROM "
                      "\"WareHouseLines\" WHERE \"shopId\" = ? AND \"classifyId\" = ? ORDER BY \"createdAt\" DESC "
                      "NULLS FIRST LIMIT 20 OFFSET 0",
                      "SELECT \"contactId\", \"warehouseId\", \"time\", \"warehouseCode\", \"classifyId\" FROM "
                      "\"WareHouses\" WHERE \"shopId\" = ? AND \"warehouseId\" IN ");
       },
       100});
  measures.push_back(
      {"sellOrder/loadClosestSellPriceOfProducts",
       [&] { return check(closest_prices(conn, kShop, std::string(kBusyCustomer), kClosestSellPrice), "closest"); },
       [&] {
         // The customer's 150 lines all have kind 1 and status 5, so the limit of 500 is never
         // reached and all of them are read.
         bare(conn, "SELECT \"productId\", \"priceReal\" FROM \"SellLines\" WHERE \"contactId\" = ? AND \"shopId\" = ? "
                    "AND \"kindOfOrder\" IN (1) AND \"orderStatus\" IN (5, 4) ORDER BY \"time\" DESC NULLS FIRST, "
                    "\"createdAt\" DESC NULLS FIRST LIMIT 500",
              {kBusyCustomer, shop});
       },
       100});

  std::printf("%-44s %10s %10s %7s\n", "operation", "route ms", "bare ms", "ratio");
  bool goals = true;
  for (const Measure& m : measures) {
    (void)m.route();
    // One untimed run of each side comes first, so that neither median carries the cost of first
    // reads.
    m.hand();
    // The two sides take turns, so a slow spell of the machine weighs on both. The wrapper returns
    // 0 because hand itself returns nothing.
    auto [route_ms, hand_ms] = alternating_medians(rounds, m.route, [&] { m.hand(); return 0; });
    const double ratio = hand_ms > 0 ? route_ms / hand_ms : 0;
    // Both limits count: 16 ms against 10 ms bare is a ratio of 1.6 and misses, although it is far
    // below 100 ms.
    const bool met = route_ms <= m.goal_ms && ratio <= 1.5;
    goals = goals && met;
    std::printf("%-44s %10.2f %10.2f %6.2fx%s\n", m.name.c_str(), route_ms, hand_ms, ratio,
                met ? "" : "  <- goal missed");
  }

  std::printf("\nquery plans of the statements each operation ran:\n");
  // A separate pass after the timings, so tracing adds nothing to the measured runs.
  for (const Measure& m : measures) {
    StatementLog log;
    log.attach(conn);
    (void)m.route();
    // Detached before the plans are printed, so that statements run for the printing do not enter
    // the set while it is being read.
    StatementLog::detach(conn);
    std::printf("  %s\n", m.name.c_str());
    (void)print_list_plans(conn, log.sql);
  }
  std::printf("\n%s\n", goals ? "every goal met (first pages under 100 ms, the search under 200 ms, at most 1.5x bare)"
                              : "some goals missed");
  return 0;
}

}  // namespace report_histories_bench

MIREL_BENCH(report_histories,
            "[rounds]: the stock totals (a month and a year), the warehouse product list under each sort key, the "
            "stock-line and record journals (with a search), a busy product's three histories and a customer's "
            "closest prices on 300,000 sell lines and 200,000 stock lines, against their statements run bare "
            "(prints ratios and query plans).",
            report_histories_bench::run)
