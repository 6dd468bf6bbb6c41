// The revenue books, the tax overview and the money book of one quarter on
// a shop of 200,000 revenue tax lines (5,000 products, 50,000 orders) and
// 100,000 cash-book rows, on one connection opened as the server opens its
// store (memory security on unless --no-memory-security, labelled). Each
// operation is called as its route calls it (no HTTP) and, in turn, the same
// statements are run bare on the same connection (prepared once, values
// bound, every cell read without building JSON). Prints the medians, the
// ratios and the query plans.
//
//   tax_books_bench [rounds=9] [--no-memory-security]
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "bench_common.hpp"
#include "bench_registry.hpp"
#include "modules/accounting/kept_revenue_sums.hpp"
#include "modules/accounting/money_book.hpp"
#include "modules/accounting/revenue_books.hpp"
#include "modules/accounting/tax_overview.hpp"
#include "store/planner_stats.hpp"
#include "store/records.hpp"
#include "store/schema_sync.hpp"
#include "text/time.hpp"
#include "text/values.hpp"

namespace tax_books_bench {

using namespace mirel;
using namespace mirel::bench;

namespace {

// Every inserted row and every bare statement takes its shopId from this session, so the routes
// and the bare statements look at the same shop.
const Session kShop{"bench-shop", "bench-owner"};
constexpr int kTaxLines = 200000;
constexpr int kProducts = 5000;
constexpr int kOrders = 50000;
constexpr int kCashBooks = 100000;
constexpr const char* kKey = "2024-Q2";
// 17:00 UTC is midnight at UTC+7, so the quarter runs from 1 April to 30 June in local days. The
// start is included and the end is not: the statements compare with >= kStart and < kEnd.
constexpr const char* kStart = "2024-03-31T17:00:00.000Z";
constexpr const char* kEnd = "2024-06-30T17:00:00.000Z";
constexpr std::int64_t kQuarterStart = 1711904400000;  // kStart
// April, May and June have 30 + 31 + 30 = 91 days, which puts the end of this span exactly on
// kEnd. The three constants must change together.
constexpr std::int64_t kQuarterLength = 91 * kDayMillis;
// Rate pairs in turn; one line in ten is outside the revenue tax (-1).
constexpr double kRates[][2] = {{8, 1.5}, {10, 1}, {5, 2}, {8, 1.5}, {10, 1}, {5, 2}, {8, 1.5}, {10, 1}, {5, 2}, {-1, 0}};

std::string at(std::int64_t millis) { return *format_time_millis(millis); }
// Spaces n rows evenly over the quarter. The step is divided out first, so for 50,000 orders it is
// 157,248 ms, and any i from 0 to n - 1 stays before kEnd.
std::string spread(int i, int n) { return at(kQuarterStart + static_cast<std::int64_t>(i) * (kQuarterLength / n)); }

// Fills the whole shop in one transaction, orders before tax lines because the lines refer to the
// order ids by index. The row counts and remainders used here decide how many rows each case
// matches, so changing one changes what is measured.
void build_shop(DbConn& conn) {
  auto tx = check(Transaction::begin(conn), "begin");
  // The three money ids are the ones the cash-book rows below use and the ones the money book's
  // bare sums and updates name.
  check(insert_row(conn, "Shops",
                   {{"shopId", kShop.shopId},
                    {"shopName", "Bench"},
                    {"typesOfMoney",
                     {{{"id", "cash"}, {"label", "Tiền mặt"}}, {{"id", "bank"}, {"label", "Thẻ"}}, {{"id", "wallet"}, {"label", "Ví"}}}}}),
        "shop");
  check(insert_row_only(conn, "TaxSettings",
                        {{"shopId", kShop.shopId}, {"taxTimeKey", kKey}, {"groupRevenue", 2}, {"taxByRevenue", false}}),
        "settings");
  std::vector<std::string> orders;
  // One order in 25 has kind -1. The tax lines repeat the same test on the order's index, and the
  // same spread time, so an order and its lines agree and grouping by order and time gives one row
  // an order.
  for (int i = 0; i < kOrders; ++i) {
    orders.push_back(generate_uuid());
    check(insert_row_only(conn, "SellOrders",
                          {{"orderId", orders.back()}, {"shopId", kShop.shopId}, {"kindOfOrder", i % 25 == 0 ? -1 : 1},
                           {"statusOfOrder", 5}, {"orderCode", "HD" + std::to_string(i)}, {"time", spread(i, kOrders)},
                           {"metaInfo", {{"metaProducts", {{{"productId", "p"}, {"quantity", 1}}}}}}}),
          "order");
  }
  // taxMoney and taxStock are fixed at 1, which leaves 13 values to bind in column order. The
  // taxMoney = 1 is what lets kLinesWhere find these lines.
  auto line = check(conn.prepare(R"(INSERT INTO "TaxLines" ("lineId","shopId","productId","pTaxId","quantity","time",)"
                                 R"("netAmount","taxMoney","taxStock","vatRate","tncnRate","referFromName","referFromId",)"
                                 R"("createdAt","updatedAt") VALUES (?,?,?,?,?,?,?,1,1,?,?,?,?,?,?))"),
                    "line statement");
  const std::string now = format_now_iso();
  for (int i = 0; i < kTaxLines; ++i) {
    const int order = i % kOrders;
    // 50,000 is a multiple of 5,000, so i alone would give an order the same product four times.
    // Adding the pass number shifts it: the lines of order 7 get p7, p8, p9 and p10.
    const std::string product = "p" + std::to_string((i + i / kOrders) % kProducts);  // four lines of an order, four products
    // 50,000 is also a multiple of 10, so the four lines of an order share one rate pair. Three
    // orders in ten have 8 and 1.5, which makes 15,000 orders and 60,000 lines.
    const double* rates = kRates[i % 10];
    // Lines of a return order carry a negative net amount, so the sums take them off the revenue,
    // while their quantity stays positive.
    line.bind_all({generate_uuid(), kShop.shopId, product, product, std::int64_t{1 + i % 3}, spread(order, kOrders),
                   1000.0 * (1 + i % 90) * (order % 25 == 0 ? -1 : 1), rates[0], rates[1],
                   std::string(order % 25 == 0 ? "Return_Order" : "Sell_Order"), orders[order], now, now});
    check(line.run(), "line");
  }
  const char* sources[] = {"cash", "bank", "wallet"};
  // The remainders mix type, source and validTax. Of the 33,334 cash rows, the 3,334 whose index
  // is a multiple of 30 are not valid for tax, which leaves 30,000 for the s2e entries.
  for (int i = 0; i < kCashBooks; ++i)
    check(insert_row_only(conn, "CashBooks",
                          {{"cashBookId", generate_uuid()}, {"shopId", kShop.shopId}, {"type", 1 + i % 2},
                           {"amount", 1000.0 * (1 + i % 50)}, {"typeOfMoneyId", sources[i % 3]},
                           {"validTax", i % 10 != 0}, {"time", spread(i, kCashBooks)}, {"note", "ghi chú"}},
                          {.new_key = true}),
          "cash book");
  check(tx.commit(), "commit");
  // Runs after the commit, when all the rows are in place, so the statistics describe the full
  // shop before any plan is printed or timed.
  check(refresh_planner_statistics(conn), "planner statistics");
}

// A statement with its values, run bare.
struct BareStatement {
  std::string sql;
  // One value for each placeholder, in the order they stand in sql.
  std::vector<SqlValue> params;
};

// Runs the statements in order and reads each cell as text, so the cost of fetching the values is
// counted and not just the stepping. Returns the number of cells; an UPDATE is carried out by its
// first step and adds none.
std::size_t run_bare(DbConn& conn, const std::vector<BareStatement>& statements) {
  std::size_t cells = 0;
  for (const BareStatement& s : statements) {
    Stmt st = check(conn.prepare(s.sql), "prepare bare");
    st.bind_all(s.params);
    while (check(st.step(), "bare step"))
      for (int c = 0; c < st.column_count(); ++c, ++cells) (void)st.text_view(c);
  }
  return cells;
}

void print_plans(DbConn& conn, const std::vector<BareStatement>& statements) {
  for (const BareStatement& s : statements) {
    // EXPLAIN QUERY PLAN only describes the statement, so the UPDATEs among the money book's
    // statements write nothing here. Column 3 of its rows, printed below, is SQLite's readable
    // plan step.
    Stmt plan = check(conn.prepare_uncached("EXPLAIN QUERY PLAN " + s.sql), "plan");
    plan.bind_all(s.params);
    std::printf("  %s\n", s.sql.substr(0, 140).c_str());
    while (check(plan.step(), "plan step")) std::printf("    %s\n", plan.text(3).c_str());
  }
}

// The first seven values match the placeholders of kLinesWhere: shop, four document kinds, start
// and end. Extra values go last, so any added condition must follow kLinesWhere in the SQL. The
// built shop has lines of only two of the kinds, Sell_Order and Return_Order.
std::vector<SqlValue> book_values(std::vector<SqlValue> extra = {}) {
  std::vector<SqlValue> v{kShop.shopId, std::string("Sell_Order"), std::string("Rent_Order"), std::string("Repair_Order"),
                          std::string("Return_Order"), std::string(kStart), std::string(kEnd)};
  v.insert(v.end(), extra.begin(), extra.end());
  return v;
}

// Ends in a space so that a further condition or a GROUP BY can be joined on directly.
const std::string kLinesWhere =
    R"( FROM "TaxLines" tl WHERE tl."shopId" = ? AND tl."referFromName" IN (?,?,?,?) AND tl."time" >= ? AND tl."time" < ? AND tl."taxMoney" = 1 )";

// The book's page, count and orders, as query_revenue_orders runs them.
std::vector<BareStatement> book_statements(const std::string& extra, const std::vector<SqlValue>& values,
                                           const std::vector<std::string>& page_orders) {
  std::string in = "?";
  std::vector<SqlValue> ids{kShop.shopId};
  for (std::size_t i = 0; i < page_orders.size(); ++i) {
    if (i) in += ",?";
    ids.emplace_back(page_orders[i]);
  }
  // The totals need a statement of their own because the page stops at 20 groups. They count
  // distinct orders, since each order has four lines.
  return {
      {R"(SELECT tl."referFromId" AS "orderId", tl."time" AS "time", SUM(tl."netAmount") AS "totalNetAmount")" + kLinesWhere +
           extra + R"( GROUP BY tl."referFromId", tl."time" ORDER BY tl."time" ASC, tl."referFromId" ASC NULLS LAST LIMIT 20 OFFSET 0)",
       book_values(values)},
      {R"(SELECT COUNT(DISTINCT tl."referFromId") AS "totalOrder", SUM(tl."netAmount") AS "totalNetAmount")" + kLinesWhere +
           extra,
       book_values(values)},
      {R"(SELECT "orderId","orderCode","optionOrderCode","kindOfOrder" FROM "SellOrders" WHERE "shopId" = ? AND "orderId" IN ()" +
           in.substr(2) + ")",
       ids},
  };
}

// Takes the ids from the route's own answer, so the bare lookup in SellOrders names orders the
// route really put on its page. Each row must hold a string orderId.
std::vector<std::string> order_ids_of(const Json& answer) {
  std::vector<std::string> ids;
  for (const Json& row : answer["orders"]) ids.push_back(row["orderId"].get<std::string>());
  return ids;
}

// A sale's nine revenue tax lines (three rate pairs, one order, one time in
// the quarter) written in a transaction of their own, with the kept revenue
// sums' triggers and, in turn, without them (dropped for the timed writes,
// made again by their sync after them).
void time_sale_lines(DbConn& conn, int rounds) {
  auto line = check(conn.prepare(R"(INSERT INTO "TaxLines" ("lineId","shopId","productId","pTaxId","quantity","time",)"
                                 R"("netAmount","taxMoney","taxStock","vatRate","tncnRate","referFromName","referFromId",)"
                                 R"("createdAt","updatedAt") VALUES (?,?,?,?,1,?,?,1,1,?,?,'Sell_Order',?,?,?))"),
                    "sale line statement");
  const std::string now = format_now_iso();
  // Counts on through both sides and all rounds, so order ids, and the line ids made from them,
  // never repeat.
  int sale = 0;
  // The time runs from before the transaction begins until after its commit, so the cost of
  // committing is part of each figure.
  auto write_sale = [&] {
    const auto begin = Clock::now();
    auto tx = check(Transaction::begin(conn), "begin sale lines");
    const std::string order = "sale-" + std::to_string(++sale);
    const std::string time = spread(sale % 1000, 1000);
    for (int i = 0; i < 9; ++i) {
      const std::string product = "p" + std::to_string(i);
      // i % 3 stays within the first three rate pairs, so each pair gets three lines and the pair
      // outside the tax is never used. The lines with 8 and 1.5 are i = 0, 3 and 6, with 1000 +
      // 4000 + 7000 = 12,000.
      line.bind_all({order + "-" + product, kShop.shopId, product, product, time, 1000.0 * (1 + i), kRates[i % 3][0],
                     kRates[i % 3][1], order, now, now});
      check(line.run(), "sale line");
    }
    check(tx.commit(), "commit sale lines");
    return ms_since(begin);
  };
  // Each side's first write after the triggers changed prepares the
  // statement again (with its trigger programs): untimed, as a server
  // prepares it once.
  std::vector<double> kept, bare;
  // Each round starts and ends with the triggers in place, which the DROP statements need: they
  // have no IF EXISTS. Taking both sides within a round spreads the growth of the table over both.
  for (int r = 0; r < rounds; ++r) {
    (void)write_sale();
    kept.push_back(write_sale());
    for (const char* what : {"insert", "delete", "update"})
      check(conn.exec(std::string("DROP TRIGGER \"LocalKeptRevenueSums_") + what + "\""), "drop trigger");
    (void)write_sale();
    bare.push_back(write_sale());
    check(sync_kept_revenue_sums(conn), "triggers again");
  }
  // The printed addition is the difference of two separate medians, so noise can make it small or
  // even negative when the triggers cost little.
  const double with = median_of(kept), without = median_of(bare);
  std::printf("%-52s kept %8.3f ms  without the triggers %8.3f ms  added %6.3f ms a sale\n",
              "a sale's 9 revenue tax lines written", with, without, with - without);
}

}  // namespace

int run(int argc, char** argv) {
  const BenchArgs args = parse_bench_args(argc, argv);
  // At least one round, so the medians always have a sample.
  const int rounds = std::max(args.number(0, 9), 1);
  BenchDir dir("tax-books-bench");
  const std::string key = random_hex_key();
  DbConn conn = open_like_server(dir.fresh_file(), key, args);
  check(sync_schema(conn, key), "schema");
  const double built = seconds_of([&] { build_shop(conn); });
  std::printf("%d tax lines (%d products, %d orders), %d cash-book rows in %s: built in %.1f s; %s\n", kTaxLines,
              kProducts, kOrders, kCashBooks, kKey, built, args.settings_label());

  // One query serves all the routes. Its rates and money id must equal the values bound in the
  // bare statements (8, 1.5 and cash), or the two sides would read different rows. It names no
  // page, and the bare statements read the first 20 rows.
  QueryParams query;
  query.first["taxTimeKey"] = kKey;
  query.first["vatRate"] = "8";
  query.first["tncnRate"] = "1.5";
  query.first["moneyId"] = "cash";

  struct Case {
    std::string name;
    std::function<Json()> route;
    std::vector<BareStatement> bare;
  };
  std::vector<Case> cases;
  // Calls the route once, untimed, while the case is built, because the bare statements need the
  // order ids of its page. The stored route refers to conn and query, which must outlive the
  // cases.
  auto add_book = [&](const char* name, auto serve, const std::string& extra, std::vector<SqlValue> values) {
    auto route = [&conn, &query, serve] { return check(serve(conn, kShop, query), "book"); };
    cases.push_back({name, route, book_statements(extra, values, order_ids_of(route()))});
  };
  // Leaves out the one line in ten with rate -1, so 180,000 lines of 45,000 orders remain.
  add_book("GET /accounting/s1a, first page", serve_s1a_book<>, R"(AND tl."vatRate" != -1 AND tl."tncnRate" != -1)", {});
  add_book("GET /accounting/s2a, first page", serve_s2a_book<>, R"(AND tl."vatRate" = ? AND tl."tncnRate" = ?)", {8.0, 1.5});
  // In this shop 8 is paired only with 1.5, so this condition matches the same 60,000 lines as the
  // s2a one.
  add_book("GET /accounting/s2b, first page", serve_s2b_book<>, R"(AND tl."vatRate" = ?)", {8.0});

  // Has no condition on the rates, so the -1 pair forms a group too: four groups in all. The
  // overview case runs this same statement.
  const BareStatement groups{R"(SELECT tl."vatRate" AS "vatRate", tl."tncnRate" AS "tncnRate", COUNT(DISTINCT tl."referFromId") AS "totalOrder", SUM(tl."netAmount") AS "totalNetAmount")" +
                                 kLinesWhere + R"(GROUP BY tl."vatRate", tl."tncnRate" ORDER BY tl."vatRate", tl."tncnRate")",
                             book_values()};
  cases.push_back({"GET /accounting/statisticConfigRevenue",
                   [&] { return check(serve_statistic_config_revenue<>(conn, kShop, query), "statistics"); }, {groups}});
  const std::vector<SqlValue> by_key{kShop.shopId, std::string(kKey)};
  // build_shop puts no rows in TaxCosts or TaxDetailInventories, so the last two statements are
  // timed without any matching costs or stock details. The VAT is taken line by line: 10,000 at
  // rate 8 adds 800.
  cases.push_back(
      {"GET /accounting/overviewTax (profit path)", [&] { return check(serve_overview_tax<>(conn, kShop, query), "overview"); },
       {{R"(SELECT * FROM "TaxSettings" WHERE "shopId" = ? AND "taxTimeKey" = ? LIMIT 1)", by_key},
        groups,
        {R"(SELECT tl."vatRate" AS "vatRate", SUM(tl."netAmount") AS "totalNetAmount", SUM(tl."netAmount" * (tl."vatRate" / 100.0)) AS "totalVAT")" +
             kLinesWhere + R"(AND tl."vatRate" != -1 AND tl."tncnRate" != -1 GROUP BY tl."vatRate" ORDER BY tl."vatRate")",
         book_values()},
        {R"(SELECT "type", SUM("amount") AS "totalAmount" FROM "TaxCosts" WHERE "shopId" = ? AND "taxTimeKey" = ? GROUP BY "type")", by_key},
        {R"(SELECT SUM("netAmount") AS "total" FROM "TaxDetailInventories" WHERE "shopId" = ? AND "taxTimeKey" = ? AND "type" = 0)", by_key}}});

  // Shared by the page and its count, so both cover the same 30,000 rows.
  const std::string entries_from =
      R"( FROM "CashBooks" WHERE "shopId" = ? AND "time" >= ? AND "time" < ? AND "validTax" = 1 AND "typeOfMoneyId" = ?)";
  const std::vector<SqlValue> entry_values{kShop.shopId, std::string(kStart), std::string(kEnd), std::string("cash")};
  cases.push_back({"GET /accounting/s2e, first page", [&] { return check(serve_money_entries(conn, kShop, query), "s2e"); },
                   {{R"(SELECT "cashBookId", "time", "amount", "note", "type")" + entries_from + R"( ORDER BY "time" LIMIT 20 OFFSET 0)",
                     entry_values},
                    {R"(SELECT COUNT("cashBookId") AS "totalOrder")" + entries_from, entry_values}}});

  const std::vector<SqlValue> sum_values{kShop.shopId, std::string(kStart), std::string(kEnd), std::string("cash"),
                                         std::string("bank"), std::string("wallet")};
  // The second read asks for the quarter before kKey. The last one gives at most six rows, one for
  // each pair of the three sources and two types.
  const std::vector<BareStatement> money_reads = {
      {R"(SELECT * FROM "TaxSummaryMoneys" WHERE "shopId" = ? AND "taxTimeKey" = ?)", by_key},
      {R"(SELECT * FROM "TaxSummaryMoneys" WHERE "shopId" = ? AND "taxTimeKey" = ?)",
       {kShop.shopId, std::string("2024-Q1")}},
      {R"(SELECT "shopId", "shopName" FROM "Shops" WHERE "shopId" = ?)", {kShop.shopId}},
      {R"(SELECT "typeOfMoneyId", "type", SUM("amount") AS "totalAmount" FROM "CashBooks" WHERE "shopId" = ? AND "time" >= ? AND "time" < ? AND "validTax" = 1 AND "typeOfMoneyId" IN (?,?,?) GROUP BY "typeOfMoneyId", "type")",
       sum_values}};
  std::vector<BareStatement> money_bare = money_reads;
  // These write fixed numbers and not the sums read above, so the stored summaries must not be
  // taken for real totals after a bare round.
  for (const char* source : {"cash", "bank", "wallet"})
    money_bare.push_back(
        {R"(UPDATE "TaxSummaryMoneys" SET "openValue" = ?, "importValue" = ?, "exportValue" = ?, "endValue" = ?, "updatedAt" = ? WHERE "shopId" = ? AND "taxTimeKey" = ? AND "typeOfMoneyId" = ?)",
         {0.0, 1.0, 2.0, 3.0, format_now_iso(), kShop.shopId, std::string(kKey), std::string(source)}});
  // This case calls the computation directly inside timed, and the bare side below goes through
  // the same wrapper, so its cost falls on both sides of the ratio.
  cases.push_back({"GET /accounting/s2eStatistic (moneySource recompute)",
                   [&] {
                     Json out;
                     timed(conn, [&] { out = Json(check(compute_money_summaries(conn, kShop.shopId, kKey), "money")); });
                     return out;
                   },
                   money_bare});

  bool all_met = true;
  for (Case& c : cases) {
    std::printf("query plans of %s:\n", c.name.c_str());
    print_plans(conn, c.bare);
    // The case is recognised by its name, so renaming it without changing this text would run its
    // bare updates outside the timed wrapper.
    const bool writes = c.name.find("s2eStatistic") != std::string::npos;
    // The route's time includes turning its answer into text with dump, which the bare side has no
    // counterpart for.
    const auto [route_ms, bare_ms] = alternating_medians(
        rounds, [&] { return c.route().dump(); },
        [&] {
          if (!writes) return run_bare(conn, c.bare);
          std::size_t cells = 0;
          timed(conn, [&] { cells = run_bare(conn, c.bare); });
          return cells;
        });
    // Both limits must hold. With 40 ms bare, 58 ms passes (1.45) and 62 ms does not (1.55); 210
    // ms against 150 ms is a ratio of 1.4 but still misses the 200 ms limit.
    const bool met = route_ms <= 1.5 * bare_ms && route_ms < 200;
    all_met = all_met && met;
    std::printf("%-52s route %8.2f ms  bare %8.2f ms  ratio %5.2f  %s\n", c.name.c_str(), route_ms, bare_ms,
                route_ms / bare_ms, met ? "goal met" : "GOAL MISSED");
  }
  // Comes after the cases because it adds lines to the same quarter, which would change what they
  // read. With the default 9 rounds it makes 45 of its own, four sales each: 180 sales and 1,620
  // lines. Its result does not count towards the goals.
  time_sale_lines(conn, 5 * rounds);
  std::printf("%s\n", all_met ? "every goal met (within 1.5x of the bare statements, under 200 ms)" : "some goal missed");
  // A missed goal shows only in the printed text; the return value is the same.
  return 0;
}

}  // namespace tax_books_bench

// The row counts in this text are written out by hand and must be kept in step with kTaxLines and
// kCashBooks.
MIREL_BENCH(tax_books,
            "[rounds]: the first pages of the revenue books s1a, s2a and s2b, the revenue statistics, the tax "
            "overview, the money book's entries and its recompute on a quarter of 200,000 tax lines and 100,000 "
            "cash-book rows, against the same statements run bare (prints ratios and query plans).",
            tax_books_bench::run)
