// The reports a shop owner opens at the end of a month, a quarter or a year,
// on a shop of 20,000 products, 2,000 customers and 100,000 sales (made by
// the real create with every listener, then copied; see sale_shop.hpp), with
// their lines, receipts, vouchers and tax lines, in one of two layouts:
//   - spread (the default): the sales over the 366 days of 2024, measured
//     for June and for the year;
//   - packed: the same sales within two days (June 14th and 15th), as a
//     month of a very busy shop or a shop that imported its history has
//     them, measured for the year and for four hours and twenty minutes of
//     the first day (about 9,000 sales).
// The tax books are measured for the second quarter in both (the packed
// quarter topped up to 500,000 revenue tax lines, as a shop this busy books
// them). The shop is
// built once into a folder (under the temporary folder unless folder=PATH)
// and reused by later runs (the schema sync of each run adds what a newer
// build declares, as it does for a server's store). Each report is called as
// its route calls it (no HTTP), and in turn the very statements it ran are
// replayed bare on the same connection (prepared once, every cell read, no
// JSON built); for the tax books those are the statements of their plain
// grouped reads, whose answers must equal the route's (a difference is
// printed). Prints the medians, the ratios and the query plans.
//
//   report_year [rounds=5] [--no-memory-security] [rebuild] [plans] [pages] [uncovered] [packed] [folder=PATH]
//               [sales=N] [only=TEXT] [answers=FILE] [warm]
//
// sales=N builds a shop of N sales instead of 100,000 (a smaller shop of the
// same shape while developing; name a folder of its own); only=TEXT runs the
// cases (and the kept-excess sums) whose name holds TEXT; answers=FILE writes
// each case's answer (name, then the JSON) to FILE, so that two builds'
// answers can be compared byte for byte; warm times each run after an
// untimed one of the same side, as a screen asked for twice finds SQLite's
// page cache (without it, the bare replay of the route's statements, which
// may read a wider index, can leave the route to read its pages again).
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bench_common.hpp"
#include "bench_registry.hpp"
#include "sale_shop.hpp"
#include "statement_replay.hpp"
#include "modules/accounting/revenue_books.hpp"
#include "modules/accounting/tax_overview.hpp"
#include "modules/report/cash_book_aggregation.hpp"
#include "modules/report/cash_book_report.hpp"
#include "modules/report/purchase_reports.hpp"
#include "modules/report/activity_request.hpp"
#include "modules/report/profit_advance.hpp"
#include "modules/report/profit_report.hpp"
#include "modules/report/sale_profit.hpp"
#include "modules/report/shop_overview.hpp"
#include "modules/report/shop_report.hpp"
#include "store/schema_sync.hpp"
#include "text/values.hpp"

namespace report_year_bench {

using namespace mirel;
using namespace mirel::bench;

constexpr int kOrders = 100000;
constexpr int kRealSales = 2000;

struct Period {
  const char* name;
  const char* start;
  const char* end;
};

// Where the shop's sales fall and the two periods its reports are measured
// over (a short one first, then the year).
struct Layout {
  const char* name;
  int first_day, days;
  Period short_period, year;
};
constexpr Period kYear{"2024", "2023-12-31T17:00:00.000Z", "2024-12-31T16:59:59.999Z"};
constexpr Layout kSpread{"spread", 0, 365, {"June", "2024-05-31T17:00:00.000Z", "2024-06-30T16:59:59.999Z"}, kYear};
constexpr Layout kPacked{
    "packed", 165, 2, {"4h20 of June 14", "2024-06-14T09:00:00.000Z", "2024-06-14T13:19:59.999Z"}, kYear};
constexpr const char* kQuarterKey = "2024-Q2";

// The shop kept between runs: its database, its key and its owner's session.
struct KeptShop {
  std::filesystem::path folder;
  Layout layout;
  int orders = kOrders;
  std::filesystem::path db() const { return folder / "shop.db"; }
  std::filesystem::path facts() const { return folder / "shop.txt"; }
};

// One sale receipt in a hundred kept an excess of 1,000 for its customer, a
// fifth of it paying older debts (the record as the payment writes it).
void keep_some_excess(DbConn& conn, const Session& session) {
  auto tx = check(Transaction::begin(conn), "begin kept");
  std::vector<std::pair<std::string, std::string>> receipts;
  {
    Stmt st = check(conn.prepare_uncached(R"(SELECT "cashBookId", "referFromId" FROM "CashBooks" WHERE "shopId" = ? )"
                                          R"(AND "type" = 1 AND "referFromName" = 'Sell_Order' AND rowid % 100 = 0)"),
                    "receipts");
    st.bind_all({session.shopId});
    while (check(st.step(), "receipt")) receipts.emplace_back(st.text(0), st.text(1));
  }
  for (const auto& [receipt, order] : receipts) {
    const Json kept = {
        {"cashBookId", receipt}, {"retainedAmount", 1000}, {"debtPaymentAmount", 200}, {"status", "complete"}};
    check(update_rows(conn, "SellOrders", {{"extraInfo", {{"retainedChange", kept}}}},
                      {StoreFilter::Eq("orderId", order)}),
          "kept excess");
  }
  check(tx.commit(), "commit kept");
  std::printf("  %zu sales kept an excess\n", receipts.size());
}

DbConn open_or_build(const KeptShop& kept, const BenchArgs& args, Session& session) {
  if (args.has_word("rebuild")) std::filesystem::remove_all(kept.folder);
  std::ifstream in(kept.facts());
  std::string key, layout;
  int orders = 0;
  if (in >> key >> session.shopId >> session.ownerId >> orders >> layout) {
    if (layout != kept.layout.name || orders != kept.orders)
      die(kept.folder.string() + " holds a " + layout + " shop of " + std::to_string(orders) +
          " sales: name another folder or add the word rebuild");
    DbConn conn = open_like_server(kept.db(), key, args);
    const double synced = seconds_of([&] { check(sync_schema(conn, key), "schema"); });
    std::printf("kept shop %s reopened; schema sync %.1f s\n", kept.db().c_str(), synced);
    return conn;
  }
  std::filesystem::remove_all(kept.folder);
  std::filesystem::create_directories(kept.folder);
  key = random_hex_key();
  DbConn conn = open_like_server(kept.db(), key, args);
  check(sync_schema(conn, key), "schema");
  const SaleShop shop{.history_first_day = kept.layout.first_day, .history_days = kept.layout.days};
  const double built = seconds_of([&] {
    session = create_sale_shop(conn, shop);
    grow_sale_history(conn, session, shop, kept.orders, std::min(kRealSales, kept.orders));
    keep_some_excess(conn, session);
    refresh_bench_statistics(conn);
  });
  std::ofstream(kept.facts()) << key << ' ' << session.shopId << ' ' << session.ownerId << ' ' << kept.orders << ' '
                              << kept.layout.name << '\n';
  std::printf("%s shop of %d products, %d customers, %d sales built in %.1f s into %s\n", kept.layout.name,
              shop.products, shop.customers, kept.orders, built, kept.db().c_str());
  return conn;
}

// The revenue tax lines the packed shop's quarter holds: a shop this busy
// books about five a sale. The copies made of the sales give fewer, so the
// quarter is topped up with copies of its own lines (each a line of an
// order of its own: the order id and the line key get a suffix), once, when
// the kept shop holds fewer.
constexpr int kPackedQuarterTaxLines = 500000;
constexpr const char* kRevenueLinesOfQuarter =
    R"( FROM "TaxLines" WHERE "shopId" = ? AND "taxMoney" = 1 AND "time" >= '2024-03-31T17:00:00.000Z' AND )"
    R"("time" < '2024-06-30T17:00:00.000Z')";

void top_up_quarter_tax_lines(DbConn& conn, const Session& session, int wanted) {
  const std::int64_t held =
      check(conn.query_int(std::string("SELECT COUNT(*)") + kRevenueLinesOfQuarter, {session.shopId}), "tax lines")
          .value_or(0);
  if (held >= wanted) return;
  auto tx = check(Transaction::begin(conn), "begin tax lines");
  for (int copy = 1; copy * held < wanted && held > 0; ++copy) {
    const std::int64_t more = std::min<std::int64_t>(held, wanted - copy * held);
    const std::string suffix = "'~tax" + std::to_string(copy) + "'";
    Stmt st = check(conn.prepare_uncached(
              R"(INSERT INTO "TaxLines" ("lineId", "shopId", "productId", "pTaxId", "quantity", "time", "price", )"
              R"("netAmount", "taxMoney", "taxStock", "vatRate", "tncnRate", "referFromName", "referFromId", )"
              R"("createdAt", "updatedAt") SELECT "lineId" || )" + suffix +
              R"(, "shopId", "productId", "pTaxId", "quantity", "time", "price", "netAmount", "taxMoney", )"
              R"("taxStock", "vatRate", "tncnRate", "referFromName", "referFromId" || )" + suffix +
              R"(, "createdAt", "updatedAt")" + kRevenueLinesOfQuarter + " AND \"lineId\" NOT LIKE '%~tax%' LIMIT " +
              std::to_string(more)),
          "copy tax lines");
    st.bind_all({session.shopId});
    while (check(st.step(), "copy tax lines")) {
    }
  }
  check(tx.commit(), "commit tax lines");
  refresh_bench_statistics(conn);
  std::printf("  the quarter's revenue tax lines topped up from %lld to %d\n", static_cast<long long>(held), wanted);
}

struct Case {
  std::string name;
  std::function<Json()> route;
  // When set, the plain grouped read of the same answer: its statements
  // are the ones replayed bare, and its answer must be the route's.
  std::function<Json()> grouped = {};
};

// The kept-excess sums of a period by the recount statement and by the
// leaf index's, each prepared once; both answers are printed.
void time_kept_sums(DbConn& conn, const Session& s, const Period& p, int rounds) {
  auto statement = [&](const std::string& sql) {
    Stmt st = check(conn.prepare_uncached(sql), "kept sums");
    st.bind_all({s.shopId, std::string(p.start), std::string(p.end)});
    return st;
  };
  Stmt recount = statement(kept_excess_recount_sql()), leaf = statement(kept_excess_sums_sql());
  auto rows = [](Stmt& st) {
    std::string out;
    while (check(st.step(), "kept row")) out += st.text(0) + "=" + st.text(1) + "/" + st.text(2) + " ";
    sqlite3_reset(st.raw());
    return out;
  };
  std::printf("kept-excess sums, %s: recount [%s] leaf index [%s]\n", p.name, rows(recount).c_str(), rows(leaf).c_str());
  const auto [recount_ms, leaf_ms] = alternating_medians(
      rounds, [&] { return drain_rows(recount); }, [&] { return drain_rows(leaf); });
  std::printf("%-40s recount %9.2f ms  leaf index %9.2f ms\n", (std::string("kept-excess sums, ") + p.name).c_str(),
              recount_ms, leaf_ms);
}

// The case of a report whose query reads; one that does not is named and
// left out (an empty route).
template <class Q, class Op>
Case report_case(std::string name, DbConn& conn, const Session& session, Result<Q> query, Op op) {
  if (!query) {
    std::printf("%s left out: its query does not read (%s)\n", name.c_str(), query.error().text().c_str());
    return {std::move(name), nullptr};
  }
  return {std::move(name), [&conn, session, q = std::move(*query), op] { return check(op(conn, session, q), "report"); }};
}

// The most frequent value of a SellLines column among the completed lines
// (the busiest regular customer, the best-selling product); of equal counts
// the smallest value, so that every build asks the same question whatever
// its indexes.
std::string busiest(DbConn& conn, const Session& s, const char* column, const std::string& not_this) {
  Stmt st = check(conn.prepare_uncached(std::string("SELECT ") + quote_identifier(column) +
                                        R"( FROM "SellLines" WHERE "shopId" = ? AND "orderStatus" = 5 AND )" +
                                        quote_identifier(column) + " <> ? GROUP BY 1 ORDER BY COUNT(*) DESC, 1 LIMIT 1"),
                  "busiest");
  st.bind_all({s.shopId, not_this});
  return check(st.step(), "busiest") ? st.text(0) : std::string();
}

// The query `read` makes of the period for a party (a placeholder UUID, as
// the route wants one), naming `party` (the bench's own ids are no UUIDs).
template <class Read>
Result<PartyPurchaseQuery> party_query(Read read, const char* id_name, const std::string& party, const Period& p) {
  auto query = read(route_query(
      {{id_name, "00000000-0000-4000-8000-000000000000"}, {"startTime", p.start}, {"endTime", p.end}}));
  if (query) query->party_id = party;
  return query;
}

// The purchase reports of one party over the period: the products the
// busiest regular customer bought, and the customers of the best-selling
// product (both their first pages).
void add_purchase_cases(std::vector<Case>& cases, DbConn& conn, const Session& s, const Period& p) {
  static const std::string customer = busiest(conn, s, "contactId", s.shopId);
  static const std::string classify = busiest(conn, s, "classifyId", "");
  const std::string at = std::string(", ") + p.name;
  cases.push_back(report_case("productBoughtByCustomer" + at, conn, s,
                              party_query(read_bought_by_customer_query, "contactId", customer, p),
                              product_bought_by_customer));
  cases.push_back(report_case("customerBoughtProduct" + at, conn, s,
                              party_query(read_customer_bought_query, "classifyId", classify, p),
                              customer_bought_product));
}

// The activity report from `start` to `end` (at most the route's week).
void add_activity_case(std::vector<Case>& cases, DbConn& conn, const Session& s, const char* name, const char* start,
                       const char* end) {
  ActivityRequest week;
  week.start = start;
  week.end = end;
  week.array_status = Json::array({5, 7});
  week.time_type = "time";
  week.client_offset = -7;
  week.offset_hours = -7;
  // A range of more rows than the route takes is refused ("too much data"),
  // as the route answers it.
  cases.push_back({std::string("activityData, ") + name, [&conn, s, week] {
                     auto answer = activity_report(conn, s, week);
                     return answer ? std::move(*answer) : Json{{"refused", answer.error().text()}};
                   }});
}

void add_period_cases(std::vector<Case>& cases, DbConn& conn, const Session& s, const Period& p) {
  const std::string at = std::string(", ") + p.name;
  const auto range = [&](std::initializer_list<std::pair<std::string, std::string>> more) {
    QueryParams q = route_query({{"startTime", p.start}, {"endTime", p.end}});
    for (const auto& [k, v] : more) {
      q.first.emplace(k, v);
      q.all.emplace_back(k, v);
    }
    return q;
  };
  cases.push_back(report_case("overview" + at, conn, s,
                              read_shop_overview_query(route_query(
                                  {{"startTime", p.start}, {"endTime", p.end}, {"startTimeOfToday", p.start}})),
                              shop_overview));
  cases.push_back(report_case("profit" + at, conn, s, read_profit_report_query(range({})), profit_report));
  cases.push_back(report_case("cashbook" + at, conn, s, read_time_range(range({})), cash_book_report));
  cases.push_back(report_case("shop report" + at, conn, s, read_shop_report_query(range({})), shop_report));
  for (const char* actor : {"product", "date", "customer", "month", "employee", "category", "lineEmployee", "hour",
                            "weekday", "monthday", "order", "orderType", "groupContact"})
    cases.push_back(report_case(std::string("saleProfit/") + actor + at, conn, s,
                                read_sale_profit_query(actor, range({})), sale_profit_report));
  for (const char* actor : {"product", "date", "customer", "month", "employee", "productGroup", "category",
                            "lineEmployee", "hour", "weekday", "monthday", "order", "orderType", "groupContact"})
    cases.push_back(report_case(std::string("profitSaleAdvance ") + actor + at, conn, s,
                                read_profit_advance_query(range({{"actor", actor}})), profit_sale_advance));
  add_purchase_cases(cases, conn, s, p);
}

void add_tax_cases(std::vector<Case>& cases, DbConn& conn, const Session& s) {
  // The most frequent rate pair of the shop's lines, for the books by rate.
  Stmt st = check(conn.prepare_uncached(R"(SELECT "vatRate", "tncnRate" FROM "TaxLines" WHERE "shopId" = ? )"
                                        R"(GROUP BY 1, 2 ORDER BY COUNT(*) DESC, 1, 2 LIMIT 1)"),
                  "rates");
  st.bind_all({s.shopId});
  std::string vat = "8", tncn = "1.5";
  if (check(st.step(), "rates")) vat = st.text(0), tncn = st.text(1);
  const QueryParams key = route_query({{"taxTimeKey", kQuarterKey}});
  const QueryParams rated = route_query({{"taxTimeKey", kQuarterKey}, {"vatRate", vat}, {"tncnRate", tncn}});
  const QueryParams vat_rated = route_query({{"taxTimeKey", kQuarterKey}, {"vatRate", vat}});
  using Serve = Result<Json> (*)(DbConn&, const Session&, const QueryParams&);
  struct Book {
    const char* name;
    Serve folded, grouped;
    const QueryParams* query;
  };
  // Each book against its grouped statements (the fold's fallback).
  const Book books[] = {
      {"s1a", serve_s1a_book<>, serve_s1a_book<RevenueRead::Grouped>, &key},
      {"s2a", serve_s2a_book<>, serve_s2a_book<RevenueRead::Grouped>, &rated},
      {"s2b", serve_s2b_book<>, serve_s2b_book<RevenueRead::Grouped>, &vat_rated},
      {"s2aTaxAmount", serve_s2a_tax_amount<>, serve_s2a_tax_amount<RevenueRead::Grouped>, &rated},
      {"s2bTaxAmount", serve_s2b_tax_amount<>, serve_s2b_tax_amount<RevenueRead::Grouped>, &key},
      {"overviewTax", serve_overview_tax<>, serve_overview_tax<RevenueRead::Grouped>, &key},
      {"statisticConfigRevenue", serve_statistic_config_revenue<>,
       serve_statistic_config_revenue<RevenueRead::Grouped>, &key}};
  for (const Book& book : books)
    cases.push_back({std::string(book.name) + ", " + kQuarterKey,
                     [&conn, s, q = *book.query, serve = book.folded] { return check(serve(conn, s, q), "tax book"); },
                     [&conn, s, q = *book.query, serve = book.grouped] { return check(serve(conn, s, q), "tax book"); }});
}

// The covering index of the revenue tax lines, dropped by the word
// "uncovered" for a figure of the tax books without it (the next run's schema
// sync makes it again).
constexpr const char* kRevenueIndex =
    "TaxLines_shopId_taxMoney_time_referFromId_referFromName_vatRate_tncnRate_netAmount";

// The text after `prefix` of the first word that starts with it, or "".
std::string word_value(const BenchArgs& args, std::string_view prefix) {
  for (const std::string& w : args.words)
    if (w.starts_with(prefix)) return w.substr(prefix.size());
  return {};
}

int run(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const BenchArgs args = parse_bench_args(argc, argv);
  const int rounds = std::max(args.number(0, 5), 1);
  Session session;
  const Layout layout = args.has_word("packed") ? kPacked : kSpread;
  KeptShop kept{std::filesystem::temp_directory_path() / (layout.days == 2 ? "mirel-report-packed-shop"
                                                                           : "mirel-report-year-shop"),
                layout};
  if (const std::string folder = word_value(args, "folder="); !folder.empty()) kept.folder = folder;
  if (const std::string sales = word_value(args, "sales="); !sales.empty()) kept.orders = std::stoi(sales);
  if (kept.orders <= 0) die("sales=N wants a positive number");
  DbConn conn = open_or_build(kept, args, session);
  if (layout.days == 2) top_up_quarter_tax_lines(conn, session, kPackedQuarterTaxLines * kept.orders / kOrders);
  if (args.has_word("uncovered"))
    check(conn.exec(std::string("DROP INDEX IF EXISTS ") + quote_identifier(kRevenueIndex)), "drop index");
  std::printf("%s; median of %d%s\n", args.settings_label(), rounds,
              args.has_word("uncovered") ? "; without the revenue lines' covering index" : "");
  const std::string only = word_value(args, "only=");
  if (std::string_view("kept-excess sums").find(only) != std::string_view::npos)
    for (const Period& p : {layout.short_period, layout.year}) time_kept_sums(conn, session, p, rounds);
  std::vector<Case> cases;
  add_period_cases(cases, conn, session, layout.short_period);
  add_period_cases(cases, conn, session, layout.year);
  if (layout.days == 2)
    add_activity_case(cases, conn, session, "an hour of June 14", "2024-06-14T09:00:00.000Z", "2024-06-14T09:59:59.999Z");
  else
    add_activity_case(cases, conn, session, "a week of June", "2024-06-09T17:00:00.000Z", "2024-06-16T16:59:59.999Z");
  add_tax_cases(cases, conn, session);
  const std::string answers_file = word_value(args, "answers=");
  std::ofstream answers;
  if (!answers_file.empty()) answers.open(answers_file);
  for (const Case& c : cases) {
    if (!c.route || c.name.find(only) == std::string::npos) continue;
    if (answers.is_open()) answers << c.name << '\n' << c.route().dump() << '\n';
    if (c.grouped && c.grouped().dump() != c.route().dump())
      std::printf("%s: ANSWER DIFFERS from the grouped read\n", c.name.c_str());
    const std::vector<std::string> sql = capture_statements(conn, [&] { (void)(c.grouped ? c.grouped : c.route)(); });
    if (args.has_word("plans")) {
      std::printf("query plans of %s:\n", c.name.c_str());
      print_statement_plans(conn, sql, 150);
    }
    if (args.has_word("pages")) {
      std::printf("pages each statement of %s reads into an emptied cache:\n", c.name.c_str());
      print_statement_pages(conn, sql, 150);
    }
    ReplayedStatements bare(conn, sql);
    const auto [route_ms, bare_ms] = alternating_medians(
        rounds, [&] { return c.route().dump(); }, [&] { return bare.run(); }, args.has_word("warm"));
    std::printf("%-40s route %9.2f ms  bare %9.2f ms  ratio %5.2f\n", c.name.c_str(), route_ms, bare_ms,
                route_ms / bare_ms);
    std::fflush(stdout);
  }
  return 0;
}

}  // namespace report_year_bench

MIREL_BENCH(report_year,
            "[rounds=5] [--no-memory-security] [rebuild] [plans] [pages] [uncovered] [packed] [folder=PATH] [sales=N] "
            "[only=TEXT] [answers=FILE] [warm]: every report over a short period and the year and a quarter's tax books on "
            "a kept shop of 100,000 sales spread over 2024 or packed within two days (warm: each timed run after an "
            "untimed one of the same side)",
            report_year_bench::run)
