// The cash-book, stock-movement, import, purchase and debt reports on a shop
// of 100,000 cash-book rows, 200,000 stock movements, 50,000 import
// documents with 150,000 lines, 100,000 sales with 300,000 lines, 50,000
// pay-book and 50,000 goods-debt entries over 2024, on one connection opened
// as the server opens its store (memory security on unless
// --no-memory-security, labelled). Each operation is called as its route
// calls it (no HTTP), on the first page with its totals, and in turn the
// very statements it ran are replayed bare on the same connection. Prints
// the medians, the ratios and the query plans. Goals: at most 1.5x the bare
// statements and under 200 ms each. Without words, then: the stock movement
// report and chart and the debt report per contact over the year beside
// the statements they ran before they read their covering indexes (the
// answers must be the same, byte for byte), and what those indexes cost a
// write (debts and vouchers inserted with them and, in turn, without).
//
//   report_books_bench [rounds=5] [words...] [--no-memory-security]
//
// Words keep only the operations whose name holds one of them (e.g.
// "import/" for the purchase report's actors, over a month and a year).
#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "bench_common.hpp"
#include "bench_registry.hpp"
#include "modules/report/cash_book_report.hpp"
#include "modules/report/debt_contact_groups.hpp"
#include "modules/report/debt_reports.hpp"
#include "modules/report/import_report.hpp"
#include "modules/report/purchase_reports.hpp"
#include "modules/report/voucher_type_sums.hpp"
#include "statement_replay.hpp"
#include "store/planner_stats.hpp"
#include "store/records.hpp"
#include "store/schema_sync.hpp"

namespace report_books_bench {

using namespace mirel;
using namespace mirel::bench;

namespace {

// The shop and owner the reports run under. The build splices its shopId into SQL text between
// quotes, so the id must not hold a quote character.
const Session kBooksShop{"bench-shop", "bench-owner"};

void run_books_sql(DbConn& conn, const std::string& sql) { check(conn.exec(sql), "build"); }

// The recursion adds a row while i < n - 1, so n = 2000 yields 0 to 1999. The seed row comes
// unconditionally, so n = 0 would still give one row. The text ends in a space because an INSERT
// that selects FROM n is appended to it.
std::string numbers_to(int n) {
  return "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(n - 1) + ") ";
}
// Row `i` of `n` spread over 2024.
std::string time_of_row(const std::string& i, int n) {
  // 1704067200 is 2024-01-01T00:00:00Z. SQLite divides integers here, so 100,000 rows are 31535999
  // / 100000 = 315 seconds apart and the last falls on 2024-12-30 at 13:54:45, inside the year's
  // limits. The parentheses around the row expression keep "i / 3" whole, which gives the three
  // lines of a document the same time. Above 31,535,999 rows the step would be 0 and all times
  // equal.
  return "strftime('%Y-%m-%dT%H:%M:%fZ', 1704067200 + (" + i + ") * (31535999 / " + std::to_string(n) +
         "), 'unixepoch')";
}
// A UUID text numbered by the SQL expression `i` within the family `f` (a hex digit).
std::string uuid_of(const std::string& i, char f) {
  // The number fills the first and the last group, so i = 7 in family 'a' gives
  // 00000007-0000-4000-800a-000000000007. The fixed ids in run() are written by this rule and stop
  // matching rows if the format changes.
  return std::string("printf('%08x-0000-4000-800") + f + "-%012x', " + i + ", " + i + ")";
}

// Fills the tables in one transaction. Rows refer to each other by arithmetic on their number, not
// by lookups, so a modulus or a row count changed in one INSERT has to be carried into those that
// repeat it.
void build_books_shop(DbConn& conn) {
  auto tx = check(Transaction::begin(conn), "begin");
  check(insert_row_only(conn, "Shops", {{"shopId", kBooksShop.shopId}, {"shopName", "Bench"}}), "shop");
  const std::string shop = "'" + kBooksShop.shopId + "'";
  // A product and its classifyId share one number, which lets SellLines derive both from the same
  // expression. There are 200 groups of 100 products and 50 categories of 400.
  run_books_sql(conn, numbers_to(20000) + "INSERT INTO \"Products\" (\"productId\", \"shopId\", \"productName\", "
                "\"classifyId\", \"groupId\", \"categoryId\", \"active\", \"unit\", \"ratioToBaseUnit\", \"textSearch\") "
                "SELECT 'p-' || i, " + shop + ", 'SP ' || i, " + uuid_of("i", 'c') + ", 'g-' || (i % 200), 'cat-' || (i % 50), "
                "1, 'Cai', 1, 'ao thun so ' || i FROM n");
  // Family 'a' marks contacts. Imports, sales and debts build their contactId with the same family
  // and a number below 20000, so each of them finds a row here.
  run_books_sql(conn, numbers_to(20000) + "INSERT INTO \"Contacts\" (\"contactId\", \"shopId\", \"fullName\", \"phone\") "
                "SELECT " + uuid_of("i", 'a') + ", " + shop + ", 'KH ' || i, '09' || (10000000 + i) FROM n");
  // The type follows i % 2 and the class i % 12. As 12 is even, each class holds entries of a
  // single type, six classes per type.
  run_books_sql(conn, numbers_to(100000) + "INSERT INTO \"CashBooks\" (\"cashBookId\", \"shopId\", \"type\", \"amount\", "
                "\"classifyId\", \"time\", \"referFromName\", \"referFromId\") SELECT 'cb-' || i, " + shop +
                ", 1 + i % 2, 1000 + i % 700, 'cls-' || (i % 12), " + time_of_row("i", 100000) + ", 'Other', 'x' || i FROM n");
  // Type and action both follow i, so only six pairs of the two occur: even actions with type 0,
  // odd ones with type 1. A report grouped by both returns six rows from 200,000 movements.
  run_books_sql(conn, numbers_to(200000) + "INSERT INTO \"WareHouses\" (\"warehouseId\", \"shopId\", \"type\", \"action\", "
                "\"netAmount\", \"time\") SELECT 'wh-' || i, " + shop + ", i % 2, i % 6, 5000 + i % 900, " +
                time_of_row("i", 200000) + " FROM n");
  // In every ten documents, the one ending in 9 gets kind -1 with status 7, the one ending in 8
  // gets kind 1 with status 2, and the other eight get kind 1 with status 1. The ImportLines
  // INSERT spells out the same cases over i / 3 and must change together with these two.
  const std::string import_kind = "(CASE WHEN i % 10 = 9 THEN -1 ELSE 1 END)";
  const std::string import_status = "(CASE WHEN i % 10 = 9 THEN 7 WHEN i % 10 = 8 THEN 2 ELSE 1 END)";
  // The 500 suppliers get 100 documents each. The stored totals agree with the lines inserted
  // next: three lines of quantity 3 and 30000 make 9 and 90000.
  run_books_sql(conn, numbers_to(50000) + "INSERT INTO \"ImportOrders\" (\"orderId\", \"shopId\", \"employeeId\", "
                "\"contactId\", \"kindOfOrder\", \"status\", \"noProduct\", \"noQuantity\", \"netAmount\", \"moneyPay\", "
                "\"warehouseCode\", \"time\", \"changeStatusTime\", \"createdAt\") SELECT 'io-' || i, " + shop +
                ", 'E' || (i % 4), " + uuid_of("i % 500", 'a') + ", " + import_kind + ", " + import_status +
                ", 3, 9, 90000, 60000, 'NH' || i, " + time_of_row("i", 50000) + ", " + time_of_row("i", 50000) + ", " +
                time_of_row("i", 50000) + " FROM n");
  run_books_sql(conn, numbers_to(150000) + "INSERT INTO \"ImportLines\" (\"lineId\", \"orderId\", \"shopId\", "
                "\"employeeId\", \"contactId\", \"productId\", \"quantity\", \"netAmount\", \"kindOfOrder\", \"status\", "
                "\"time\", \"createdAt\") SELECT 'il-' || i, 'io-' || (i / 3), " + shop + ", 'E' || ((i / 3) % 4), " +
                uuid_of("(i / 3) % 500", 'a') + ", 'p-' || ((i * 7919) % 20000), 3, 30000, CASE WHEN (i / 3) % 10 = 9 THEN "
                "-1 ELSE 1 END, CASE WHEN (i / 3) % 10 = 9 THEN 7 WHEN (i / 3) % 10 = 8 THEN 2 ELSE 1 END, " +
                time_of_row("i / 3", 50000) + ", " + time_of_row("i / 3", 50000) + " FROM n");
  // 7 shares no factor with 20000, so each customer gets exactly five of the 100,000 sales, far
  // apart in time. Customer 21, for one, has orders 3, 20003, 40003, 60003 and 80003.
  run_books_sql(conn, numbers_to(100000) + "INSERT INTO \"SellOrders\" (\"orderId\", \"shopId\", \"contactId\", "
                "\"statusOfOrder\", \"kindOfOrder\", \"netAmount\", \"moneyPay\", \"time\") SELECT 'so-' || i, " + shop +
                ", " + uuid_of("(i * 7) % 20000", 'a') + ", 5, 1, 90000, 90000, " + time_of_row("i", 100000) + " FROM n");
  // Three lines to a sale, with contact and time taken from i / 3 as in the order. Each product
  // and its variant are sold on 15 lines, and three lines of 30000 make the order's 90000.
  run_books_sql(conn, numbers_to(300000) + "INSERT INTO \"SellLines\" (\"orderLineId\", \"orderId\", \"shopId\", "
                "\"contactId\", \"productId\", \"classifyId\", \"orderStatus\", \"kindOfOrder\", \"quantity\", "
                "\"priceReal\", \"netAmount\", \"moneyProfit\", \"ratioToBaseUnit\", \"time\", \"createdAt\") SELECT "
                "'sl-' || i, 'so-' || (i / 3), " + shop + ", " + uuid_of("((i / 3) * 7) % 20000", 'a') +
                ", 'p-' || ((i * 7919) % 20000), " + uuid_of("(i * 7919) % 20000", 'c') + ", 5, 1, 3, 10000, 30000, "
                "6000, 1, " + time_of_row("i / 3", 100000) + ", " + time_of_row("i / 3", 100000) + " FROM n");
  // A third of the entries are type 1, the rest type 2. Every twentieth has aliveStatus 0, and
  // because 20 divides 20000, contacts numbered by a multiple of 20 have no live entry at all. The
  // other 19,000 each keep at least one live entry of type 2, which is the number of groups the
  // debt report per contact works through.
  run_books_sql(conn, numbers_to(50000) + "INSERT INTO \"PayBooks\" (\"payBookId\", \"shopId\", \"type\", \"aliveStatus\", "
                "\"contactId\", \"amount\", \"paid\", \"remain\", \"time\") SELECT 'pb-' || i, " + shop + ", CASE WHEN "
                "i % 3 = 0 THEN 1 ELSE 2 END, CASE WHEN i % 20 = 0 THEN 0 ELSE 1 END, " + uuid_of("i % 20000", 'a') +
                ", 50000, 20000, 30000, " + time_of_row("i", 50000) + " FROM n");
  // Type and employee both follow i % 4, so each employee has entries of one type only. The
  // entries with aliveStatus 0 all fall to type 1 and E0, since a multiple of 20 is also one of 4.
  run_books_sql(conn, numbers_to(50000) + "INSERT INTO \"DebtGoods\" (\"debtGoodsId\", \"shopId\", \"type\", \"aliveStatus\", "
                "\"contactId\", \"productId\", \"employeeId\", \"amount\", \"time\") SELECT 'dg-' || i, " + shop +
                ", CASE i % 4 WHEN 0 THEN 1 WHEN 1 THEN 2 WHEN 2 THEN 11 ELSE 22 END, CASE WHEN i % 20 = 0 THEN 0 ELSE 1 "
                "END, " + uuid_of("i % 20000", 'a') + ", 'p-' || (i % 300), 'E' || (i % 4), 1 + i % 5, " +
                time_of_row("i", 50000) + " FROM n");
  check(tx.commit(), "commit");
  // Runs after the commit, when the tables are full, so the statistics behind the measured query
  // plans describe the rows just built.
  check(refresh_planner_statistics_after_open(conn), "planner statistics");
}

// Fills both views of a query string, the lookup by name and the list of pairs in the order given,
// so a reader may use either.
QueryParams books_query(std::initializer_list<std::pair<std::string, std::string>> pairs) {
  QueryParams query;
  for (const auto& [name, value] : pairs) {
    query.first.emplace(name, value);
    query.all.emplace_back(name, value);
  }
  return query;
}

// One timed operation. The name is printed and is what the command-line words are matched against;
// the closure runs the operation afresh on each call and returns its whole answer.
struct BooksMeasure {
  std::string name;
  std::function<Json()> route;
};

// The plain statements of the stock movement report and chart and the debt
// report per contact (grouped over the tables, where the routes read their
// covering indexes), each beside the route over the year (their answers
// must be the route's, byte for byte).
void compare_plain_statements(DbConn& conn, int rounds, const ReportTimeRange& year, const AmountChartQuery& chart,
                              const DebtReportQuery& debts) {
  // Values are bound by position, so their order follows the question marks: shop, start, end, and
  // for debts the type in second place. Type 2 has to be the type the contact query selects, or
  // the comparison below ends the run.
  const std::vector<SqlValue> range = {kBooksShop.shopId, year.start, year.end};
  const std::vector<SqlValue> debt_range = {kBooksShop.shopId, std::int64_t{2}, year.start, year.end};
  // The page and the total share this condition, so both cover the same entries. An entry without
  // an aliveStatus counts as alive.
  const std::string debt_from =
      R"( FROM "PayBooks" t WHERE t."shopId" = ? AND t."type" = ? AND COALESCE(t."aliveStatus", 1) = 1 AND )"
      R"(t."time" >= ? AND t."time" <= ?)";
  const std::string debt_sums =
      R"(COUNT(t."payBookId") AS "totalTransaction", SUM(t."amount") AS "totalAmount", SUM(t."paid") AS "totalPaid", )"
      R"(SUM(t."remain") AS "totalRemain", MAX(t."time") AS "lastTime")";
  const struct {
    const char* name;
    std::function<Json()> route, plain;
  } pairs[] = {
      {"warehouse importExport, a year",
       [&] { return check(stock_movement_report(conn, kBooksShop, year), "stock"); },
       [&] {
         return Json{{"data", check(query_json_rows(conn,
                                                    R"(SELECT "type" AS "type", "action" AS "action", )"
                                                    R"(SUM("netAmount") AS "totalNetAmount", COUNT(*) AS "totalTurn")"
                                                    R"( FROM "WareHouses" WHERE "shopId" = ? AND "time" >= ? AND )"
                                                    R"("time" <= ? GROUP BY "type", "action")",
                                                    range),
                                    "plain stock")}};
       }},
      {"warehouse chart, a year", [&] { return check(stock_movement_chart(conn, kBooksShop, chart), "chart"); },
       [&] {
         return check(report_amount_chart(conn, kBooksShop.shopId, chart, "WareHouses", "netAmount", "totalNetAmount"),
                      "plain chart");
       }},
      {"debt/contact, a year",
       [&] {
         // Keeps the two compared parts as an array of rows and total, the shape the plain side
         // builds.
         Json answer = check(money_debt_report(conn, kBooksShop, debts), "debt");
         return Json{answer["result"], answer["total"]};
       },
       [&] {
         // Pay-book entries lie 630 seconds apart, so no two contacts share a lastTime and the
         // order of the 20 rows is unambiguous without a further sort key.
         Json rows = check(query_json_rows(conn,
                                           "SELECT " + debt_sums + R"(, t."contactId" AS "contactId")" + debt_from +
                                               R"( GROUP BY t."contactId" ORDER BY "lastTime" DESC NULLS FIRST )"
                                               "LIMIT 20 OFFSET 0",
                                           debt_range),
                           "plain debt");
         // Without GROUP BY this returns one row over all matching entries, so totalGroupBy counts
         // all 19,000 contacts and not the 20 on the page.
         Json total = check(query_json_first_row(conn,
                                                 "SELECT " + debt_sums +
                                                     R"(, COUNT(DISTINCT t."contactId") AS "totalGroupBy")" + debt_from,
                                                 debt_range),
                            "plain debt total");
         return Json{rows, total};
       }},
  };
  std::printf("\n%-46s %10s %10s %7s\n", "operation (year)", "route ms", "plain ms", "ratio");
  for (const auto& p : pairs) {
    // Compares the dumped text before any timing, so the order of rows and the way numbers are
    // written must match as well as the values. A ratio is printed only for statements that give
    // the same answer.
    if (p.route().dump() != p.plain().dump()) die(std::string("the plain statements answer otherwise: ") + p.name);
    const auto [route_ms, plain_ms] =
        alternating_medians(rounds, [&] { return p.route().dump(); }, [&] { return p.plain().dump(); });
    std::printf("%-46s %10.2f %10.2f %6.2fx\n", p.name, route_ms, plain_ms, plain_ms > 0 ? route_ms / plain_ms : 0);
  }
}

// What the two covering indexes cost a write: 2,000 debts and 2,000
// vouchers inserted in a transaction that is rolled back, with the indexes
// and, in turn, with them dropped inside it (the rollback restores them).
void time_index_writes(DbConn& conn, int rounds) {
  // Returns the milliseconds of the two INSERTs alone. The result is computed before the
  // transaction object is destroyed, so the rollback is not in it, nor is any commit.
  const auto insert_rows = [&](bool without) {
    auto tx = check(Transaction::begin(conn), "begin");  // rolled back when it goes
    // SQLite's DROP INDEX is transactional, so the rollback brings both indexes back without a
    // rebuild. It runs before the clock starts, which keeps its own cost out of the figure.
    if (without)
      run_books_sql(conn, "DROP INDEX \"" + std::string(kDebtContactIndexName) + "\"; DROP INDEX \"" +
                              std::string(kVoucherTypeSumsIndexName) + "\"");
    const auto at = Clock::now();
    {
      // The 'new-' ids cannot meet those of the build, and the rollback lets each round use them
      // again. Multiplying by 7 scatters the contacts, so index entries go to many places instead
      // of being appended at the end.
      run_books_sql(conn, numbers_to(2000) + "INSERT INTO \"PayBooks\" (\"payBookId\", \"shopId\", \"type\", "
                    "\"aliveStatus\", \"contactId\", \"amount\", \"paid\", \"remain\", \"time\") SELECT 'new-pb-' || i, '" +
                    kBooksShop.shopId + "', 2, 1, " + uuid_of("(i * 7) % 20000", 'a') + ", 50000, 20000, 30000, " +
                    time_of_row("i", 2000) + " FROM n");
      // The .25 makes every amount a fraction, which SQLite stores in eight bytes, while small
      // whole numbers take fewer.
      run_books_sql(conn, numbers_to(2000) + "INSERT INTO \"WareHouses\" (\"warehouseId\", \"shopId\", \"type\", "
                    "\"action\", \"netAmount\", \"time\") SELECT 'new-wh-' || i, '" + kBooksShop.shopId +
                    "', i % 2, i % 6, 5000.25 + i % 900, " + time_of_row("i", 2000) + " FROM n");
    }
    return ms_since(at);
  };
  std::vector<double> with, without;
  // The two variants take turns so that a slow drift of the machine falls on both alike.
  for (int r = 0; r < rounds; ++r) {
    with.push_back(insert_rows(false));
    without.push_back(insert_rows(true));
  }
  std::ranges::sort(with);
  std::ranges::sort(without);
  // The middle element after sorting: index 2 of 5, or the upper of the two middle ones for an
  // even count. It needs at least one round, which run() ensures.
  const double a = with[with.size() / 2], b = without[without.size() / 2];
  // Milliseconds times 1000 over the 4,000 rows gives microseconds a row: 30 ms against 26 ms
  // would print 1.00. Timing noise can make it negative.
  std::printf("\n2,000 debts and 2,000 vouchers written: %.2f ms with the two indexes, %.2f without: %.2f us more a "
              "row (the debts' index and the vouchers' action column)\n",
              a, b, (a - b) * 1000.0 / 4000.0);
}

}  // namespace

int run(int argc, char** argv) {
  const BenchArgs args = parse_bench_args(argc, argv);
  // Zero or a negative number of rounds becomes 1, since a median needs at least one time.
  const int rounds = std::max(args.number(0, 5), 1);
  BenchDir dir("report-books-bench");
  const std::string key = random_hex_key();
  DbConn conn = open_like_server(dir.fresh_file(), key, args);
  check(sync_schema(conn, key), "schema");
  const double built = seconds_of([&] { build_books_shop(conn); });
  std::printf("100,000 cash-book rows, 200,000 movements, 50,000 imports / 150,000 lines, 100,000 sales / 300,000 "
              "lines, 50,000 pay-book and 50,000 goods-debt entries over 2024: built in %.1f s; %s\n",
              built, args.settings_label());

  // The plain statements compare times as text with both ends included. That works because every
  // time has the same fixed width in UTC, down to the milliseconds.
  const std::string year_start = "2024-01-01T00:00:00.000Z", year_end = "2024-12-31T23:59:59.999Z";
  const std::string month_start = "2024-06-01T00:00:00.000Z", month_end = "2024-06-30T23:59:59.999Z";
  // Hexadecimal row numbers in the format of uuid_of. Supplier 7 has 100 import documents, all of
  // kind 1 and status 1; customer 0x15 = 21 has five sales; variant 0x63 = 99 belongs to p-99 and
  // is on 15 sale lines.
  const std::string supplier = "00000007-0000-4000-800a-000000000007";
  const std::string customer = "00000015-0000-4000-800a-000000000015";
  const std::string variant = "00000063-0000-4000-800c-000000000063";
  const QueryParams year = books_query({{"startTime", year_start}, {"endTime", year_end}});
  std::vector<BooksMeasure> measures;
  // The closures run long after this loop has ended, so they copy the parsed range and chart query
  // and hold only the connection by reference.
  for (const auto& [label, start, end] : {std::tuple{"a month", month_start, month_end},
                                          std::tuple{"a year", year_start, year_end}}) {
    const QueryParams range = books_query({{"startTime", start}, {"endTime", end}, {"clientGMTOffset", "-7"}});
    const ReportTimeRange r = check(read_time_range(range), "range");
    const AmountChartQuery chart = check(read_amount_chart_query(range), "chart");
    measures.push_back({std::string("cashbook, ") + label, [&conn, r] { return check(cash_book_report(conn, kBooksShop, r), "cash"); }});
    measures.push_back({std::string("cashbook chart, ") + label,
                        [&conn, chart] { return check(cash_book_chart(conn, kBooksShop, chart), "cash chart"); }});
    measures.push_back({std::string("warehouse importExport, ") + label,
                        [&conn, r] { return check(stock_movement_report(conn, kBooksShop, r), "stock"); }});
    measures.push_back({std::string("warehouse chart, ") + label,
                        [&conn, chart] { return check(stock_movement_chart(conn, kBooksShop, chart), "stock chart"); }});
  }
  const QueryParams month = books_query({{"startTime", month_start}, {"endTime", month_end}});
  // The year's operations carry no suffix, so "import/order" is the year and "import/order, a
  // month" the month. As a command-line word the shorter name keeps both.
  for (const auto& [label, range] : {std::pair{", a month", &month}, std::pair{"", &year}})
    for (const char* actor : {"product", "productGroup", "category", "order", "employee", "supplier"}) {
      const ImportReportQuery q = check(read_import_report_query(actor, *range), "import query");
      measures.push_back({std::string("import/") + actor + label,
                          [&conn, q] { return check(import_report(conn, kBooksShop, q), "import"); }});
    }
  const PartyPurchaseQuery by_supplier =
      check(read_import_by_supplier_query(books_query({{"contactId", supplier}, {"startTime", year_start}, {"endTime", year_end}})), "q");
  // Capturing by reference is enough here, because by_supplier lives until run() returns. The
  // queries made inside loops are copied instead.
  measures.push_back({"productImportBySupplier", [&] { return check(product_import_by_supplier(conn, kBooksShop, by_supplier), "s"); }});
  const PartyPurchaseQuery buyers =
      check(read_customer_bought_query(books_query({{"classifyId", variant}, {"startTime", year_start}, {"endTime", year_end}})), "q");
  measures.push_back({"customerBoughtProduct", [&] { return check(customer_bought_product(conn, kBooksShop, buyers), "b"); }});
  // Once without a search text and once with one. Each product's textSearch starts with "ao thun
  // so", so the second text occurs in all of them and the run shows the cost of searching more
  // than any gain from fewer rows.
  for (const char* text : {"", "ao thun"}) {
    const PartyPurchaseQuery bought = check(read_bought_by_customer_query(books_query(
        {{"contactId", customer}, {"startTime", year_start}, {"endTime", year_end}, {"textSearch", text}})), "q");
    measures.push_back({std::string("productBoughtByCustomer ") + text,
                        [&conn, bought] { return check(product_bought_by_customer(conn, kBooksShop, bought), "c"); }});
  }
  for (const char* actor : {"contact", "product", "employee"}) {
    const DebtReportQuery q = check(read_goods_debt_query(actor, year), "goods query");
    measures.push_back({std::string("debtGoods/") + actor, [&conn, q] { return check(goods_debt_report(conn, kBooksShop, q), "goods"); }});
  }
  for (const char* actor : {"transaction", "contact"}) {
    const DebtReportQuery q = check(read_money_debt_query(actor, year), "debt query");
    measures.push_back({std::string("debt/") + actor, [&conn, q] { return check(money_debt_report(conn, kBooksShop, q), "debt"); }});
  }

  // An operation stays when its name holds at least one of the words. This happens before anything
  // is timed, so the rest cost no time.
  if (!args.words.empty())
    std::erase_if(measures, [&](const BooksMeasure& m) {
      return std::ranges::none_of(args.words, [&](const std::string& w) { return m.name.find(w) != std::string::npos; });
    });
  std::printf("%-46s %10s %10s %7s\n", "operation", "route ms", "bare ms", "ratio");
  bool goals = true;
  std::vector<std::vector<std::string>> statements;
  for (const BooksMeasure& m : measures) {
    // One untimed run records the statements the operation issues. They are replayed as the
    // baseline below and kept for the plans printed at the end.
    statements.push_back(capture_statements(conn, [&] { (void)m.route(); }));
    ReplayedStatements bare(conn, statements.back());
    // The route's time includes writing its answer as JSON text, so the ratio covers building the
    // answer as well as the queries.
    const auto [route_ms, hand_ms] =
        alternating_medians(rounds, [&] { return m.route().dump(); }, [&] { return bare.run(); });
    const double ratio = hand_ms > 0 ? route_ms / hand_ms : 0;
    // Both limits must hold. 150 ms against 120 ms bare is 1.25 and meets the goal; 90 ms against
    // 50 ms is 1.8 and misses it, although it is well under 200 ms.
    const bool met = route_ms < 200 && ratio <= 1.5;
    goals = goals && met;
    std::printf("%-46s %10.2f %10.2f %6.2fx%s\n", m.name.c_str(), route_ms, hand_ms, ratio, met ? "" : "  <- goal missed");
  }
  std::printf("\nquery plans of the statements each operation ran:\n");
  // Statements were stored in the order of the measures, so one index serves both lists. Neither
  // may be reordered or filtered between the two loops.
  for (std::size_t i = 0; i < measures.size(); ++i) {
    std::printf("  %s\n", measures[i].name.c_str());
    print_statement_plans(conn, statements[i]);
  }
  if (args.words.empty()) {
    // The chart query carries the same -7 offset as the measured yearly charts, and the debt query
    // is the per-contact one, the only grouping the plain debt statements reproduce.
    compare_plain_statements(conn, rounds, check(read_time_range(year), "year"),
                              check(read_amount_chart_query(books_query({{"startTime", year_start},
                                                                         {"endTime", year_end},
                                                                         {"clientGMTOffset", "-7"}})),
                                    "chart"),
                              check(read_money_debt_query("contact", year), "debt query"));
    time_index_writes(conn, rounds);
  }
  // Sums up the main table only; the plain-statement comparison and the index timing set no goal.
  // A missed goal is reported in the text, and the exit code stays 0.
  std::printf("\n%s\n", goals ? "every goal met (under 200 ms, at most 1.5x bare)" : "some goals missed");
  return 0;
}

}  // namespace report_books_bench

MIREL_BENCH(report_books,
            "[rounds] [words...]: the cash-book and stock-movement reports and charts over a month and a year, every actor "
            "of the import report over a month and a year, the debt and purchase reports over a year (words keep "
            "the operations whose name holds one), against the same statements "
            "replayed bare (prints ratios and plans); without words also three reports against their plain "
            "statements and their covering indexes' cost per write.",
            report_books_bench::run)
