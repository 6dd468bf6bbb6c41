// The sell-order create on a shop with history, in process without HTTP,
// on one connection opened as the server opens its store (memory security
// on): counter sales of five lines (or as asked) of stock-tracked products, some made of
// ingredients, with a promotion, for a regular customer, on a catalogue of
// many products and a history of past sales (made by the real create with
// every listener, then copied). Timed three ways in the same run: the create
// with every listener of the event bus, the create with no listener, and
// hand-written prepared statements that make the same reads (products with
// their ingredients, customer, shop) and write every row a create with every
// listener writes (captured from real creates: rows added, columns changed,
// rows removed; see sale_capture.hpp). Prints the medians and the ratios to
// the hand-written side.
//
//   sell_order_create_bench [products=20000] [orders=10000] [rounds=25] [lines=5]
#include <cstdio>
#include <string>
#include <vector>

#include "bench_common.hpp"
#include "bench_registry.hpp"
#include "hand_records.hpp"
#include "order_reads_by_hand.hpp"
#include "sale_capture.hpp"
#include "sale_shop.hpp"
#include "statement_replay.hpp"
#include "modules/mod/event_bus.hpp"
#include "modules/sell_order/sell_create.hpp"
#include "modules/sell_order/sell_update.hpp"
#include "store/schema_sync.hpp"
#include "store/records.hpp"
#include "text/sql_identifier.hpp"

namespace sell_order_create_bench {

using namespace mirel;
using namespace mirel::bench;

namespace {

int kLines = 5;

// The edit of a stored sale (its note changed), through the route's
// operation without listeners.
void update_order(DbConn& conn, const Session& session, const Json& body, const std::string& order_id) {
  Json raw = body;
  raw["orderId"] = order_id;
  raw["note"] = "Bán tại quầy, đã sửa";
  auto request = check(read_sell_order_update(raw), "update body");
  OrderResult result = update_sell_order_with({}, conn, session, request);
  if (!result) die("update: " + result.error().text());
}

// The same edit by hand: the order, its lines and payments read, the lines
// deleted and written again, the order row updated.
struct HandUpdate {
  Stmt order, lines, pays, drop_lines, set_order;
  explicit HandUpdate(DbConn& conn) {
    order = check(conn.prepare_uncached("SELECT * FROM \"SellOrders\" WHERE \"orderId\" = ? AND \"shopId\" = ?"),
                  "prepare order");
    lines = check(conn.prepare_uncached("SELECT * FROM \"SellLines\" WHERE \"orderId\" = ?"), "prepare lines");
    pays = check(conn.prepare_uncached("SELECT * FROM \"OrderPays\" WHERE \"orderId\" = ?"), "prepare pays");
    drop_lines = check(conn.prepare_uncached("DELETE FROM \"SellLines\" WHERE \"orderId\" = ?"), "prepare drop");
    set_order = check(conn.prepare_uncached("UPDATE \"SellOrders\" SET \"note\" = ?, \"textSearch\" = ?, "
                                            "\"updatedAt\" = ? WHERE \"orderId\" = ?"),
                      "prepare set");
  }
  static void drain(Stmt& st, const char* what) {
    while (check(st.step(), what)) {
    }
    sqlite3_reset(st.raw());
  }
  void run(const Session& session, const std::string& id, const Json& stored_lines, HandRecords& hand_lines,
           const std::string& copy) {
    order.bind(1, id).bind(2, session.shopId);
    drain(order, "order");
    lines.bind(1, id);
    drain(lines, "lines");
    pays.bind(1, id);
    drain(pays, "pays");
    drop_lines.bind(1, id);
    drain(drop_lines, "drop lines");
    for (std::size_t i = 0; i < stored_lines.size(); ++i)
      hand_lines.insert(stored_lines[i], copy + "-" + std::to_string(i));
    set_order.bind(1, "Bán tại quầy, đã sửa")
        .bind(2, "ban tai quay da sua")
        .bind(3, "2025-01-01T09:00:00.000Z")
        .bind(4, id);
    drain(set_order, "set order");
  }
};

// A create's own statements replayed bare: the statements one create with
// every listener runs (captured, values written in, in a transaction rolled
// back, so its rows are not stored), prepared once, then run and committed;
// gives the milliseconds of the run and its commit. What the create costs
// beyond this is its own code: JSON, checks, the record store.
double replayed_create(DbConn& conn, const Session& session, const Json& body) {
  const std::vector<std::string> sql = capture_statements(
      conn, [&] { timed_rolled_back(conn, [&] { create_sale(conn, session, body, LISTENERS); }); }, true);
  // The transaction's own begin and end are the replay's; the statements
  // the full-text index runs on its shadow tables ('main'.'...') are run
  // again by the replayed statement that writes the index.
  std::vector<std::string> own;
  for (const std::string& s : sql)
    if (!s.starts_with("BEGIN") && !s.starts_with("ROLLBACK") && !s.starts_with("COMMIT") &&
        s.find("'main'.") == std::string::npos)
      own.push_back(s);
  ReplayedStatements replay(conn, own);
  return timed(conn, [&] { replay.run(); });
}

void report(const char* what, const std::vector<double>& times) {
  std::printf("%-58s median %8.2f ms\n", what, median_of(times));
}

// The times of the rounds, each side in its own list.
struct Timings {
  const std::vector<double>& with_listeners;
  const std::vector<double>& without_listeners;
  const std::vector<double>& by_hand;
  const std::vector<double>& replayed;
  const std::vector<double>& updates;
  const std::vector<double>& updates_by_hand;
};

void print_timings(const Timings& t) {
  report("create, every listener", t.with_listeners);
  report("create, no listener", t.without_listeners);
  report("hand-written reads and every row the full create writes", t.by_hand);
  const double full = median_of(t.with_listeners);
  std::printf("create with every listener / hand-written (medians): %.2f\n", full / median_of(t.by_hand));
  report("its own statements replayed bare, prepared once", t.replayed);
  std::printf("create with every listener / its statements replayed (medians): %.2f\n", full / median_of(t.replayed));
  report("update of one sale (note), no listener", t.updates);
  report("hand-written reads, lines rewritten, row updated", t.updates_by_hand);
  std::printf("update / hand-written (medians): %.2f\n", median_of(t.updates) / median_of(t.updates_by_hand));
}

// What each kept table's triggers cost one create with every listener: for
// every derived table (Local*) some trigger writes, the triggers that name it
// are dropped and made again around every other sale, and the medians of the
// sales with and without them are compared (the difference is their cost).
void trigger_costs(DbConn& conn, const Session& session, const SaleShop& shop, int rounds) {
  std::vector<std::string> tables;
  {
    Stmt st = check(conn.prepare_uncached("SELECT name FROM sqlite_master WHERE type = 'table' AND name LIKE 'Local%' "
                                          "ORDER BY name"),
                    "kept tables");
    while (check(st.step(), "kept tables")) tables.push_back(st.text(0));
  }
  std::printf("each kept table's triggers, per create with every listener (median of %d each way):\n", rounds);
  int next = 700000;
  for (const std::string& table : tables) {
    std::vector<std::pair<std::string, std::string>> triggers;  // name, sql
    Stmt st = check(conn.prepare_uncached("SELECT name, sql FROM sqlite_master WHERE type = 'trigger' AND "
                                          "instr(sql, '\"' || ?1 || '\"') > 0 ORDER BY name"),
                    "triggers");
    st.bind(1, table);
    while (check(st.step(), "triggers")) triggers.emplace_back(st.text(0), st.text(1));
    if (triggers.empty()) continue;
    std::vector<double> with, without;
    for (int r = 0; r < rounds; ++r) {
      const auto sale = [&] {
        const int n = ++next;
        const Json body = sale_body(n, shop, sale_customer_id(n % shop.customers), kLines, false);
        return timed(conn, [&] { create_sale(conn, session, body, LISTENERS); });
      };
      with.push_back(sale());
      for (const auto& t : triggers) check(conn.exec("DROP TRIGGER " + quote_identifier(t.first)), "drop");
      without.push_back(sale());
      for (const auto& t : triggers) check(conn.exec(t.second), "make again");
    }
    std::printf("  %-28s %2zu triggers: %7.2f ms with, %7.2f ms without: %+.2f ms a sale\n", table.c_str(),
                triggers.size(), median_of(with), median_of(without), median_of(with) - median_of(without));
  }
}

}  // namespace

int run(int argc, char** argv) {
  const BenchArgs args = parse_bench_args(argc, argv);
  const SaleShop shop{.products = args.number(0, 20000), .customers = 2000};
  const int orders = args.number(1, 10000);
  const int rounds = args.number(2, 25);
  kLines = args.number(3, 5);
  BenchDir dir("sell-order-create-bench");
  const std::string key = random_hex_key();
  DbConn conn = open_like_server(dir.fresh_file(), key, args);
  check(sync_schema(conn, key), "schema");
  auto start = Clock::now();
  const Session session = create_sale_shop(conn, shop);
  std::printf("%d products (every fifth made of two others), %d customers, %s: built in %.0f ms\n", shop.products,
              shop.customers, args.settings_label(), ms_since(start));
  start = Clock::now();
  const int made = grow_sale_history(conn, session, shop, orders, std::min(orders, 2000));
  refresh_bench_statistics(conn);
  std::printf("history of %d past sales (1-5 lines) built in %.0f ms\n", made, ms_since(start));
  std::printf("listeners of the full create:");
  for (const EventListener& l : LISTENERS) std::printf(" %.*s", int(l.module.size()), l.module.data());
  std::printf("\n");

  // The rows a create with every listener writes, captured from a few
  // creates made before the timed rounds.
  SaleCapture capture(conn);
  std::vector<std::vector<SaleCapture::Change>> captured;
  std::vector<Json> captured_bodies;
  for (int c = 0; c < 4; ++c) {
    const Json body = sale_body(50000 + c, shop, sale_customer_id(c), kLines, false);
    captured.push_back(capture.capture([&] { timed(conn, [&] { create_sale(conn, session, body, LISTENERS); }); }));
    captured_bodies.push_back(body);
  }
  std::printf("%d-line sale, net rows written by one create with every listener:\n%s", kLines,
              describe_changes(capture, captured.front()).c_str());

  const bool trace = std::getenv("MIREL_BENCH_TRACE") != nullptr;
  StatementProfile profile, hand_profile;
  HandReads reads(conn, kLines);
  HandRecords hand_lines(conn, "SellLines");
  HandUpdate hand_update(conn);
  std::vector<double> with_listeners, without_listeners, by_hand, replayed, updates, updates_by_hand;
  for (int r = 0; r < rounds; ++r) {
    const Json sale = sale_body(r, shop, sale_customer_id(r % shop.customers), kLines, false);
    if (trace) profile.attach(conn);
    with_listeners.push_back(timed(conn, [&] { create_sale(conn, session, sale, LISTENERS); }));
    if (trace) StatementProfile::detach(conn);
    Json order;
    const Json body = sale_body(rounds + r, shop, sale_customer_id((rounds + r) % shop.customers), kLines, false);
    without_listeners.push_back(timed(conn, [&] { order = create_sale(conn, session, body, {}); }));
    const std::string id = order["orderId"];
    const std::size_t which = std::size_t(r) % captured.size();
    if (trace) hand_profile.attach(conn);
    by_hand.push_back(timed(conn, [&] {
      reads.read(session, captured_bodies[which], shop.products);
      capture.replay(captured[which]);
    }));
    if (trace) StatementProfile::detach(conn);
    const int other = 3 * rounds + r;
    replayed.push_back(
        replayed_create(conn, session, sale_body(other, shop, sale_customer_id(other % shop.customers), kLines, false)));
    updates.push_back(timed(conn, [&] { update_order(conn, session, body, id); }));
    const Json stored_lines = order["SellLines"];
    updates_by_hand.push_back(timed(conn, [&] {
      reads.read(session, body, shop.products);
      hand_update.run(session, id, stored_lines, hand_lines, "upd-" + std::to_string(r));
    }));
  }
  if (trace) {
    std::printf("statements of the creates with every listener:\n");
    profile.print();
    std::printf("statements of the hand-written side:\n");
    hand_profile.print();
  }
  std::printf("shop of %d products and %d past sales:\n", shop.products, made);
  print_timings(Timings{with_listeners, without_listeners, by_hand, replayed, updates, updates_by_hand});
  trigger_costs(conn, session, shop, rounds);
  return 0;
}

}  // namespace sell_order_create_bench

MIREL_BENCH(sell_order_create,
            "[products] [orders] [rounds] [lines]: the sell-order create of a counter sale (stock-tracked "
            "products, some with ingredients, a promotion) on a catalogue of 20,000 products and a history of "
            "past sales, with every listener and with none, against hand-written prepared statements making the "
            "same reads and writing every row the create with every listener writes.",
            sell_order_create_bench::run)
