// The sales reports on a shop of 100,000 orders (sales, returns and
// pre-orders) with 300,000 lines over two years, 20,000 contacts in 20
// groups and 20,000 products in 200 groups and 50 categories, on one
// connection opened as the server opens its store (memory security on
// unless --no-memory-security, labelled). Each operation is called as its
// route calls it (no HTTP), on the first page with its totals, and in turn
// the very statements it ran are replayed bare on the same connection:
//   - every actor of GET /notify/report/profitSaleAdvance over a year;
//   - every actor of GET /notify/report/saleProfit/{actor} over a year;
//   - GET /notify/report/shop and its chart over a month and over a year.
// Prints the medians, the ratios and the query plans. Goals: at most 1.5x
// the bare statements and under 200 ms each.
//
//   report_sales_bench [rounds=5] [--no-memory-security]
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "bench_common.hpp"
#include "bench_registry.hpp"
#include "modules/report/profit_advance.hpp"
#include "modules/report/sale_profit.hpp"
#include "modules/report/shop_report.hpp"
#include "statement_replay.hpp"
#include "store/planner_stats.hpp"
#include "store/records.hpp"
#include "store/schema_sync.hpp"

namespace report_sales_bench {

using namespace mirel;
using namespace mirel::bench;

namespace {

const Session kShop{"bench-shop", "bench-owner"};
constexpr int kOrders = 100000;
// A line finds its order as i / 3, so this has to stay three times kOrders: with more, lines would
// name orders that do not exist.
constexpr int kLines = 300000;
// The SQL below writes this count and the product count as the literal 20000, so a change to
// either has to be made there too.
constexpr int kContacts = 20000;
constexpr int kProducts = 20000;

void run_sql(DbConn& conn, const std::string& sql) { check(conn.exec(sql), "build"); }

// Rows numbered 0..n-1 as "i".
std::string count_to(int n) {
  // The first row is there whatever n is, so n has to be at least 1. The step adds one to each i
  // below n - 1: count_to(3) gives 0, 1 and 2.
  return "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(n - 1) + ") ";
}
// The time of order `o` (an SQL expression) of kOrders spread over 2023 and 2024.
// `plus_seconds` (an SQL expression) later.
std::string order_time(const std::string& o, const std::string& plus_seconds = "0") {
  // SQLite divides integers here, so orders lie 631 seconds apart: order 1 falls at
  // 2023-01-01T00:10:31.000Z and the last one on the morning of 2024-12-31. The text has the same
  // form as the bounds in run, so its order is the order of time. plus_seconds is pasted without
  // brackets, which suits i % 3, as % binds tighter than +.
  return "strftime('%Y-%m-%dT%H:%M:%fZ', 1672531200 + (" + o + ") * (63158400 / " + std::to_string(kOrders) + ") + " +
         plus_seconds + ", 'unixepoch')";
}

// SQLite makes the bulk of the rows itself from a counter, and their ids are a prefix and a
// number. A row can thus work out the ids it refers to from its own i, with no lookup.
void build_shop(DbConn& conn) {
  // Without one transaction around the build, SQLite would commit each statement on its own.
  auto tx = check(Transaction::begin(conn), "begin");
  check(insert_row_only(conn, "Shops", {{"shopId", kShop.shopId}, {"shopName", "Bench"}}), "shop");
  const std::string shop = "'" + kShop.shopId + "'";
  for (const char* e : {"E1", "E2", "E3", "E4"})
    check(insert_row_only(conn, "Employees", {{"userId", e}, {"shopId", kShop.shopId}, {"nameUserInShop", e}}),
          "employee");
  // Product i has classifyId c-i, a pair the lines repeat. Groups hold 100 products each, and 392
  // products have a NULL category, so the reports by category meet that case too.
  run_sql(conn, count_to(kProducts) +
                    "INSERT INTO \"Products\" (\"productId\", \"shopId\", \"productName\", \"classifyId\", \"groupId\", "
                    "\"categoryId\", \"active\", \"unit\", \"ratioToBaseUnit\") SELECT 'p-' || i, " + shop +
                    ", 'SP ' || i, 'c-' || i, 'g-' || (i % 200), CASE WHEN i % 51 = 50 THEN NULL ELSE 'cat-' || (i % 50) "
                    "END, 1, 'Cái', 1 FROM n");
  // Adding 10000000 keeps the phone at ten digits: contact 5 gets 0910000005. The brackets are
  // needed, as || binds tighter than + in SQLite.
  run_sql(conn, count_to(kContacts) +
                    "INSERT INTO \"Contacts\" (\"contactId\", \"shopId\", \"fullName\", \"phone\", \"groupId\") SELECT "
                    "'ct-' || i, " + shop + ", 'KH ' || i, '09' || (10000000 + i), i % 20 FROM n");
  // One order in ten is a return (status 7), one a pre-order (status 2),
  // the rest completed sales (status 5).
  const std::string kind = "(CASE WHEN i % 10 = 9 THEN -1 ELSE 1 END)";
  // That makes 80,000 sales, 10,000 pre-orders and 10,000 returns. A pre-order has the kind of a
  // sale and differs by status alone. The insert of the lines spells out both cases again with i /
  // 3, and the two have to agree.
  const std::string status = "(CASE WHEN i % 10 = 9 THEN 7 WHEN i % 10 = 8 THEN 2 ELSE 5 END)";
  // 7 shares no factor with 20000, so 20,000 orders in a row reach each contact once, five orders
  // each in all. As 20,000 is a multiple of ten, the orders of a contact are all of one status:
  // contacts whose number ends in 3 have only returns, and they make up groups 3 and 13. The
  // counts 3 and 9 match three lines of quantity 3.
  run_sql(conn, count_to(kOrders) +
                    "INSERT INTO \"SellOrders\" (\"orderId\", \"shopId\", \"contactId\", \"employeeId\", "
                    "\"statusOfOrder\", \"kindOfOrder\", \"orderType\", \"orderCode\", \"optionOrderCode\", "
                    "\"noProduct\", \"noQuantity\", \"netAmount\", \"moneyPay\", \"moneyProfit\", \"turnVisit\", "
                    "\"time\", \"changeStatusTime\", \"createdAt\") SELECT 'so-' || i, " + shop +
                    ", 'ct-' || ((i * 7) % 20000), 'E' || (1 + i % 4), " + status + ", " + kind +
                    ", i % 3, 'DH' || i, 'X' || i, 3, 9, 90000 + i % 1000, 80000, 20000 + i % 500, 1 + i % 4, " +
                    order_time("i") + ", " + order_time("i", "3600") + ", " + order_time("i") + " FROM n");
  run_sql(conn, count_to(kLines) +
                    "INSERT INTO \"SellLines\" (\"orderLineId\", \"orderId\", \"shopId\", \"contactId\", \"employeeId\", "
                    "\"productId\", \"classifyId\", \"orderStatus\", \"kindOfOrder\", \"quantity\", \"priceReal\", "
                    "\"netAmount\", \"moneyProfit\", \"ratioToBaseUnit\", \"time\", \"changeStatusTime\", \"createdAt\") "
                    "SELECT 'sl-' || i, 'so-' || (i / 3), " + shop + ", 'ct-' || (((i / 3) * 7) % 20000), 'E' || (1 + "
                    "(i / 3) % 4), 'p-' || ((i * 7919) % 20000), 'c-' || ((i * 7919) % 20000), CASE WHEN (i / 3) % 10 = 9 "
                    "THEN 7 WHEN (i / 3) % 10 = 8 THEN 2 ELSE 5 END, CASE WHEN (i / 3) % 10 = 9 THEN -1 ELSE 1 END, 3, "
                    "10000, 30000 + i % 300, 6000, 1, " + order_time("i / 3") + ", " + order_time("i / 3", "3600") + ", " +
                    order_time("i / 3", "i % 3") + " FROM n");
  check(tx.commit(), "commit");
  check(refresh_planner_statistics_after_open(conn), "planner statistics");
}

QueryParams query_of(std::initializer_list<std::pair<std::string, std::string>> pairs) {
  QueryParams query;
  for (const auto& [name, value] : pairs) {
    query.first.emplace(name, value);
    query.all.emplace_back(name, value);
  }
  return query;
}

struct Measure {
  std::string name;
  std::function<Json()> route;
};

}  // namespace

int run(int argc, char** argv) {
  const BenchArgs args = parse_bench_args(argc, argv);
  const int rounds = std::max(args.number(0, 5), 1);
  BenchDir dir("report-sales-bench");
  const std::string key = random_hex_key();
  DbConn conn = open_like_server(dir.fresh_file(), key, args);
  check(sync_schema(conn, key), "schema");
  const double built = seconds_of([&] { build_shop(conn); });
  std::printf("%d orders / %d lines over two years, %d contacts in 20 groups, %d products in 200 groups and 50 "
              "categories: built in %.1f s; %s\n",
              kOrders, kLines, kContacts, kProducts, built, args.settings_label());

  // Orders start in 2023, so about half of them lie outside this year, and June holds about 4,100.
  // Each end is the last millisecond of its period.
  const std::string year_start = "2024-01-01T00:00:00.000Z", year_end = "2024-12-31T23:59:59.999Z";
  const std::string month_start = "2024-06-01T00:00:00.000Z", month_end = "2024-06-30T23:59:59.999Z";
  std::vector<Measure> measures;
  for (const char* actor : {"date", "hour", "weekday", "monthday", "month", "order", "customer", "employee", "orderType",
                            "groupContact", "product", "lineEmployee", "productGroup", "category"}) {
    // The query is read once here, so its parsing is not part of the measured time. The closure
    // takes a copy, as q ends with the loop pass.
    const ProfitAdvanceQuery q = check(
        read_profit_advance_query(query_of({{"actor", actor}, {"startTime", year_start}, {"endTime", year_end},
                                            {"clientGMTOffset", "-7"}})),
        "advance query");
    measures.push_back({std::string("profitSaleAdvance ") + actor,
                        [&conn, q] { return check(profit_sale_advance(conn, kShop, q), "advance"); }});
  }
  for (const char* actor : {"hour", "date", "weekday", "monthday", "month", "order", "customer", "employee", "product",
                            "lineEmployee", "category", "orderType", "groupContact"}) {
    const SaleProfitQuery q =
        check(read_sale_profit_query(actor, query_of({{"startTime", year_start}, {"endTime", year_end}})), "query");
    measures.push_back({std::string("saleProfit/") + actor,
                        [&conn, q] { return check(sale_profit_report(conn, kShop, q), "sale profit"); }});
  }
  for (const auto& [label, start, end] : {std::tuple{"a month", month_start, month_end},
                                          std::tuple{"a year", year_start, year_end}}) {
    const auto range = query_of({{"startTime", start}, {"endTime", end}, {"clientGMTOffset", "-7"}});
    const ShopReportQuery shop_q = check(read_shop_report_query(range), "shop query");
    measures.push_back({std::string("shop, ") + label, [&conn, shop_q] { return check(shop_report(conn, kShop, shop_q), "shop"); }});
    for (const char* measure : {"income", "numberOfOrder", "totalNewCustomer"}) {
      // Each measure gets its own copy, so that a chart query holds one actor and range stays as
      // it was.
      QueryParams chart = range;
      chart.first.emplace("actor", measure);
      const ShopChartQuery chart_q = check(read_shop_chart_query(chart), "chart query");
      measures.push_back({std::string("shopDataChartV39 ") + measure + ", " + label,
                          [&conn, chart_q] { return check(shop_chart(conn, kShop, chart_q), "chart"); }});
    }
  }

  std::printf("%-46s %10s %10s %7s\n", "operation", "route ms", "bare ms", "ratio");
  bool goals = true;
  // Entry i belongs to measures[i]; the statements are kept so that the plans can follow the
  // finished table.
  std::vector<std::vector<std::string>> statements;
  for (const Measure& m : measures) {
    statements.push_back(capture_statements(conn, [&] { (void)m.route(); }));
    ReplayedStatements bare(conn, statements.back());
    const auto [route_ms, hand_ms] =
        alternating_medians(rounds, [&] { return m.route().dump(); }, [&] { return bare.run(); });
    // A bare time of zero gives a ratio of 0 and leaves the 200 ms limit to decide alone.
    const double ratio = hand_ms > 0 ? route_ms / hand_ms : 0;
    // A route of 120 ms against 90 bare gives 1.33 and meets the goal; against 60 it gives 2.00
    // and misses, though it is under 200.
    const bool met = route_ms < 200 && ratio <= 1.5;
    goals = goals && met;
    std::printf("%-46s %10.2f %10.2f %6.2fx%s\n", m.name.c_str(), route_ms, hand_ms, ratio, met ? "" : "  <- goal missed");
  }
  std::printf("\nquery plans of the statements each operation ran:\n");
  for (std::size_t i = 0; i < measures.size(); ++i) {
    std::printf("  %s\n", measures[i].name.c_str());
    print_statement_plans(conn, statements[i]);
  }
  std::printf("\n%s\n", goals ? "every goal met (under 200 ms, at most 1.5x bare)" : "some goals missed");
  // The exit code is 0 with goals missed as well; only the printed text tells.
  return 0;
}

}  // namespace report_sales_bench

MIREL_BENCH(report_sales,
            "[rounds]: every actor of the advanced profit and sales report and of the sale-profit report over a "
            "year, the shop report and its chart over a month and a year, on 100,000 orders / 300,000 lines, "
            "against the same statements replayed bare (prints ratios and plans).",
            report_sales_bench::run)
