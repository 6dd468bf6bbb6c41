// The snapshot road against the lock: the reads of the list and report
// families taken, as the server takes them, on a side reader of the pool
// (read_on_snapshot over an AppState whose database keeps a write-ahead
// log: lease, read transaction, its moment, the session read in the
// snapshot, the work, the rollback, the reader given back) and under the
// database lock on the live connection (the session read, then the work, as
// read_route runs them), in turns in the same rounds, on the sale
// benchmarks' shop. Every pair of answers must be the same bytes (the entry
// dies when they differ). Prints each read's medians, their ratio and
// difference, and where the snapshot road's time goes:
// - hand-over: read_on_snapshot of an empty read (lease, begin, the moment,
//   rollback, give back);
// - session: the session read in the snapshot, beyond the hand-over;
// - first / again: the read run twice in one read transaction on one
//   reader, the second finding the pages the first read in its cache;
// - after a commit: the snapshot road and the lock after a one-row commit
//   on the live connection (a commit by another connection makes SQLite
//   drop a reader's page cache at its next read transaction).
//
// folder=PATH takes the shop report_year keeps there (its spread layout)
// instead of building one.
//
//   snapshot_road [products=20000] [orders=20000] [rounds=15] [--no-memory-security] [folder=PATH]
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bench_common.hpp"
#include "bench_registry.hpp"
#include "http/session.hpp"
#include "modules/contact/list_routes.hpp"
#include "modules/money/cashbook_reads.hpp"
#include "modules/product/product_list_page.hpp"
#include "modules/product/sales_sync.hpp"
#include "modules/report/shop_overview.hpp"
#include "modules/report/shop_report.hpp"
#include "modules/sell_order/list.hpp"
#include "sale_shop.hpp"
#include "store/app_state.hpp"
#include "store/read_snapshot.hpp"
#include "store/schema_sync.hpp"
#include "text/json_writer.hpp"

namespace snapshot_road_bench {

using namespace mirel;
using namespace mirel::bench;

namespace {

using Operation = std::function<Result<Json>(DbConn&, const Session&)>;

struct Family {
  const char* name;
  Operation read;
};

const QueryParams kLastDay = route_query({{"startTime", "2024-12-30T17:00:00.000Z"},
                                         {"endTime", "2024-12-31T16:59:59.999Z"},
                                         {"startTimeOfToday", "2024-12-30T17:00:00.000Z"}});
const QueryParams kYear = route_query({{"startTime", "2023-12-31T17:00:00.000Z"},
                                      {"endTime", "2024-12-31T16:59:59.999Z"},
                                      {"startTimeOfToday", "2024-12-30T17:00:00.000Z"}});

const QueryParams kYearIncome = route_query({{"startTime", "2023-12-31T17:00:00.000Z"},
                                            {"endTime", "2024-12-31T16:59:59.999Z"},
                                            {"actor", "income"},
                                            {"clientGMTOffset", "-7"}});

std::vector<Family> families() {
  return {
      {"cash list p1 (cashbook/list, a year)",
       [](DbConn& c, const Session& s) -> Result<Json> {
         auto q = check_cash_book_list_query(
             route_query({{"startTime", "2024-01-01T00:00:00+07:00"}, {"endTime", "2024-12-31T23:59:59+07:00"}}));
         if (!q) return fail(q.error());
         return list_cash_book_entries(c, s, *q);
       }},
      {"contact list p1 (contact/listV44)",
       [](DbConn& c, const Session& s) -> Result<Json> {
         auto q = read_contact_list_v44_query(route_query({}));
         if (!q) return fail(q.error());
         return contact_list_v44(c, s, *q);
       }},
      {"listProduct p1", [](DbConn& c, const Session& s) { return serve_product_list(c, s, route_query({})); }},
      {"sale list p1 (sellOrder/listV34)", [](DbConn& c, const Session& s) { return list_sell_orders_v34(c, s, Json::object()); }},
      {"sale list p100", [](DbConn& c, const Session& s) { return list_sell_orders_v34(c, s, Json{{"page", "100"}}); }},
      {"sale list text search p1",
       [](DbConn& c, const Session& s) { return list_sell_orders_v34(c, s, Json{{"textSearch", "customer 1"}}); }},
      {"sales screen /init first batch",
       [](DbConn& c, const Session& s) {
         // Without its clock, which differs between two asks.
         auto batch = serve_sales_product_sync(c, s.shopId, std::nullopt, std::nullopt);
         if (batch) batch->erase("serverTime");
         return batch;
       }},
      {"dashboard, the last day (report)",
       [](DbConn& c, const Session& s) -> Result<Json> {
         auto q = read_shop_overview_query(kLastDay);
         if (!q) return fail(q.error());
         return shop_overview(c, s, *q);
       }},
      {"dashboard, the year (report)",
       [](DbConn& c, const Session& s) -> Result<Json> {
         auto q = read_shop_overview_query(kYear);
         if (!q) return fail(q.error());
         return shop_overview(c, s, *q);
       }},
      {"shop report, the year (report/shop)",
       [](DbConn& c, const Session& s) -> Result<Json> {
         auto q = read_shop_report_query(kYear);
         if (!q) return fail(q.error());
         return shop_report(c, s, *q);
       }},
      {"shop chart, the year (income by month)",
       [](DbConn& c, const Session& s) -> Result<Json> {
         auto q = read_shop_chart_query(kYearIncome);
         if (!q) return fail(q.error());
         return shop_chart(c, s, *q);
       }},
  };
}

// The read as read_route runs it: the session, then the work, under the lock.
std::string under_lock(AppState& state, const Operation& read) {
  auto db = lock_database(state);
  const Session session = check(read_session(*db), "session");
  return json_text(check(read(*db, session), "read under the lock"));
}

// A counter of the connection's (SQLITE_DBSTATUS_*), reset when asked.
int db_status(DbConn& conn, int what, bool reset = false) {
  int now = 0, most = 0;
  sqlite3_db_status(conn.raw(), what, &now, &most, reset ? 1 : 0);
  return now;
}

// The read as snapshot_read_route runs it; `pages`, when given, gets the
// pages the reader read into its cache meanwhile (each one decrypted).
std::string on_snapshot(AppState& state, const Operation& read, int* pages = nullptr) {
  return json_text(check(read_on_snapshot(state,
                                          [&](DbConn& conn) -> Result<Json> {
                                            if (pages) db_status(conn, SQLITE_DBSTATUS_CACHE_MISS, true);
                                            auto session = read_session(conn);
                                            if (!session) return fail(session.error());
                                            auto answer = read(conn, *session);
                                            if (pages) *pages = db_status(conn, SQLITE_DBSTATUS_CACHE_MISS);
                                            return answer;
                                          }),
                         "read on the snapshot"));
}

template <class F>
double ms_of(F&& f) {
  const auto at = Clock::now();
  f();
  return ms_since(at);
}

// A one-row commit on the live connection under the lock, as a sale's
// commit leaves the log changed for every reader.
void commit_meanwhile(AppState& state, int round) {
  auto db = lock_database(state);
  check(db->exec("INSERT INTO bench_ticks VALUES (" + std::to_string(round) + ")"), "tick");
}

struct Row {
  double lock = 0, snapshot = 0, first = 0, again = 0, lock_after = 0, snapshot_after = 0;
  int pages_after = 0;     // pages read into the reader's cache after a commit (median)
  double cache_mib = 0;    // the reader's cache once the read has run twice
};

Row measure(AppState& state, const Family& f, int rounds) {
  std::vector<double> lock, snap, first, again, lock_after, snap_after, pages;
  double cache_mib = 0;
  const std::string answer = under_lock(state, f.read);
  if (on_snapshot(state, f.read) != answer) die(std::string("the two roads answer differently: ") + f.name);
  for (int r = 0; r < rounds; ++r) {
    lock.push_back(ms_of([&] { (void)under_lock(state, f.read); }));
    snap.push_back(ms_of([&] {
      if (on_snapshot(state, f.read) != answer) die(std::string("a snapshot answer changed: ") + f.name);
    }));
    check(read_on_snapshot(state,
                           [&](DbConn& conn) -> Status {
                             const Session session = check(read_session(conn), "session");
                             first.push_back(ms_of([&] { (void)check(f.read(conn, session), "first"); }));
                             again.push_back(ms_of([&] { (void)check(f.read(conn, session), "again"); }));
                             cache_mib = db_status(conn, SQLITE_DBSTATUS_CACHE_USED) / double(1 << 20);
                             return {};
                           }),
          "twice");
    commit_meanwhile(state, 2 * r);
    lock_after.push_back(ms_of([&] { (void)under_lock(state, f.read); }));
    commit_meanwhile(state, 2 * r + 1);
    int read_in = 0;
    snap_after.push_back(ms_of([&] { (void)on_snapshot(state, f.read, &read_in); }));
    pages.push_back(read_in);
  }
  return {median_of(lock),       median_of(snap),       median_of(first),
          median_of(again),      median_of(lock_after), median_of(snap_after),
          int(median_of(pages)), cache_mib};
}

// The hand-over (an empty read) and the session read beyond it, medians.
std::pair<double, double> fixed_costs(AppState& state, int rounds) {
  std::vector<double> empty, session;
  for (int r = 0; r < rounds * 4; ++r) {
    empty.push_back(ms_of([&] { check(read_on_snapshot(state, [](DbConn&) -> Status { return {}; }), "empty"); }));
    session.push_back(ms_of([&] {
      check(read_on_snapshot(state, [](DbConn& conn) -> Result<Session> { return read_session(conn); }), "session");
    }));
  }
  const double handover = median_of(empty);
  return {handover, median_of(session) - handover};
}

void print(const std::vector<Family>& list, const std::vector<Row>& rows) {
  std::printf("\n%-40s %8s %8s %6s %8s | %8s %8s %5s | after a commit: %8s %8s %6s %6s\n", "read (medians, ms)", "lock",
              "snapshot", "ratio", "diff", "first", "again", "MiB", "lock", "snapshot", "ratio", "pages");
  bool met = true;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const Row& r = rows[i];
    const double ratio = r.snapshot / r.lock, diff = r.snapshot - r.lock;
    const bool ok = ratio <= 1.2 || (r.lock < 5 && diff <= 0.5);
    met = met && ok;
    std::printf("%-40s %8.3f %8.3f %5.2fx %+8.3f | %8.3f %8.3f %5.1f | %24.3f %8.3f %5.2fx %6d%s\n", list[i].name,
                r.lock, r.snapshot, ratio, diff, r.first, r.again, r.cache_mib, r.lock_after, r.snapshot_after,
                r.snapshot_after / r.lock_after, r.pages_after, ok ? "" : "  (over the goal)");
  }
  std::printf("goal (snapshot within 1.2x of the lock, or within 0.5 ms on a page under 5 ms): %s\n",
              met ? "met" : "missed");
}

}  // namespace

int run(int argc, char** argv) {
  const BenchArgs args = parse_bench_args(argc, argv);
  const SaleShop shop{.products = args.number(0, 20000), .customers = 2000};
  const int orders = args.number(1, 20000);
  const int rounds = args.number(2, 15);
  BenchDir dir("snapshot-road-bench");
  std::string folder;
  for (const std::string& w : args.words)
    if (w.starts_with("folder=")) folder = w.substr(7);
  std::string key = random_hex_key();
  AppState state;
  if (!folder.empty()) {
    // A shop report_year kept (its spread layout is this entry's shop, with
    // its excess kept on one receipt in a hundred): no build.
    std::ifstream facts(std::filesystem::path(folder) / "shop.txt");
    std::string shop_id, owner, layout;
    int kept_orders = 0;
    if (!(facts >> key >> shop_id >> owner >> kept_orders >> layout) || layout != "spread")
      die(folder + " holds no spread shop of report_year");
    state.db_path = std::filesystem::path(folder) / "shop.db";
    state.db_key = SecretText(key);
    state.db = open_like_server(*state.db_path, key, args);
    check(sync_schema(state.db, key), "schema");
    check(state.db.exec("CREATE TABLE IF NOT EXISTS bench_ticks(x)"), "ticks");
    check(state.db.exec("PRAGMA wal_checkpoint(TRUNCATE)"), "checkpoint");
    std::printf("kept shop of %d sales in %s; %d rounds\n", kept_orders, folder.c_str(), rounds);
  } else {
    state.db_path = dir.fresh_file();
    state.db_key = SecretText(key);
    state.db = open_like_server(*state.db_path, key, args);
  }
  if (folder.empty()) {
    DbConn& conn = state.db;
    check(sync_schema(conn, key), "schema");
    const auto started = Clock::now();
    const Session session = create_sale_shop(conn, shop);
    const int made = grow_sale_history(conn, session, shop, orders, std::min(orders, 2000));
    check(conn.exec("CREATE TABLE bench_ticks(x)"), "ticks");
    refresh_bench_statistics(conn);
    check(conn.exec("PRAGMA wal_checkpoint(TRUNCATE)"), "checkpoint");
    std::printf("shop of %d products, %d customers and %d sales built in %.0f ms; %d rounds\n", shop.products,
                shop.customers, made, ms_since(started), rounds);
  }
  const auto [handover, session] = fixed_costs(state, rounds);
  std::printf("hand-over (lease, begin, moment, rollback, give back) %.3f ms; the session read in the snapshot %+.3f ms\n",
              handover, session);
  const std::vector<Family> list = families();
  std::vector<Row> rows;
  for (const Family& f : list) rows.push_back(measure(state, f, rounds));
  print(list, rows);
  return 0;
}

}  // namespace snapshot_road_bench

MIREL_BENCH(snapshot_road,
            "[products=20000] [orders=20000] [rounds=15] [--no-memory-security] [folder=PATH]: the list and report families' reads "
            "on the snapshot road (read_on_snapshot on the pool's side readers) against the same reads under the "
            "lock on the live connection, in turns, with the answers compared, and where the snapshot road's time "
            "goes (the hand-over, the session read, a cold cache, after a commit).",
            snapshot_road_bench::run)
