// Customer returns on a shop with a long history, on one connection opened
// as the server opens its store (memory security on unless
// --no-memory-security, labelled), each against hand-written prepared
// statements in the same run:
//   return:        POST /returnOrder/create's operation giving back one piece
//                  of each of the 50 lines of a received sale, refunded in
//                  cash, with every listener;
//   return+offset: the same with a counter offset of part of the refund
//                  against the customer's oldest debts;
//   list:          GET /returnOrder/list's first page (20 rows, with the
//                  count) over `returns` returns and as many sales.
// The hand-written side reads what a return reads and writes the same rows
// (see return_order_hand.hpp); every write runs in a transaction that
// commits (the commit counted), each round on a sale of its own. Prints the
// medians, the ratios and the query plans of the statements that find a
// sale's earlier returns and the list's page and count.
//
//   return_order_bench [returns=20000] [rounds=15] [--no-memory-security]
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bench_common.hpp"
#include "bench_registry.hpp"
#include "return_order_hand.hpp"
#include "return_order_shop.hpp"
#include "modules/mod/event_bus.hpp"
#include "modules/sell_order/list.hpp"
#include "modules/sell_order/return_create.hpp"
#include "modules/sell_order/return_list.hpp"
#include "store/schema_sync.hpp"

namespace return_order_bench {

using namespace mirel;
using namespace mirel::bench;

namespace {

void print_plan(DbConn& conn, const char* what, const std::string& sql, const std::vector<SqlValue>& params) {
  auto stmt = check(conn.prepare_uncached("EXPLAIN QUERY PLAN " + sql), "plan");
  stmt.bind_all(params);
  std::printf("  %s:\n", what);
  while (check(stmt.step(), "plan step")) std::printf("    %s\n", stmt.text(3).c_str());
}

void print_plans(DbConn& conn) {
  std::printf("query plans:\n");
  std::vector<SqlValue> lines = {kShopSession.shopId, std::int64_t{7}};
  for (int l = 0; l < kReturnLines; ++l) lines.emplace_back(sold_line_id(0, l));
  print_plan(conn, "earlier return lines of a sale",
             "SELECT * FROM \"SellLines\" WHERE \"shopId\" = ? AND \"orderStatus\" = ? AND \"parentLineId\" IN (" +
                 make_sql_placeholders(kReturnLines) + ")",
             lines);
  const std::vector<SqlValue> shop = {kShopSession.shopId, std::int64_t{-1}};
  print_plan(conn, "list page",
             "SELECT \"orderId\" FROM \"SellOrders\" WHERE \"shopId\" = ? AND \"kindOfOrder\" = ? "
             "ORDER BY \"time\" DESC NULLS FIRST LIMIT 20",
             shop);
  print_plan(conn, "list count", "SELECT COUNT(*) FROM \"SellOrders\" WHERE \"shopId\" = ? AND \"kindOfOrder\" = ?",
             shop);
}

// The medians of one kind of return: the operation with every listener and
// with none, and the hand-written statements.
struct Timings {
  std::vector<double> every, none, hand;
  void print(const std::string& what) const {
    const double h = median_of(hand);
    std::printf("%-40s every listener %8.2f ms  no listener %8.2f ms  hand %8.2f ms  ratios %5.2f / %5.2f\n",
                what.c_str(), median_of(every), median_of(none), h, median_of(every) / h, median_of(none) / h);
  }
};

std::string create_return(DbConn& conn, const Json& raw, std::span<const EventListener> listeners) {
  Json body = raw;
  const ReturnOrderRequest request = check(read_return_order_request(body), "return body");
  const Json answer = check(create_return_order(conn, kShopSession, request, listeners), "return");
  return answer["returnOrder"]["orderId"];
}

// Sales `sold` and `sold` + 1 returned with every listener and with none,
// the second's rows then written by hand.
void time_return(DbConn& conn, HandReturn& hand, Timings& t, int sold, bool offset) {
  const Json first = return_body(sold, sold, offset), second = return_body(sold + 1, sold + 1, offset);
  t.every.push_back(timed(conn, [&] { create_return(conn, first, LISTENERS); }));
  std::string id;
  t.none.push_back(timed(conn, [&] { id = create_return(conn, second, {}); }));
  const StoredReturnRows stored = read_stored_return(conn, id, second["moneyPay"].get<double>());
  if (offset && stored.entries.size() != 3) die("the offset was not booked");
  t.hand.push_back(timed(conn, [&] { hand.run(second, stored, "hand-" + std::to_string(sold)); }));
}

// Whether this build books counter offsets: one offset return tried and
// rolled back.
bool offsets_booked(DbConn& conn) {
  auto tx = check(Transaction::begin(conn), "begin");
  Json body = return_body(2, 2, true);
  const ReturnOrderRequest request = check(read_return_order_request(body), "return body");
  auto answer = create_return_order(conn, kShopSession, request, {});
  if (!answer) std::printf("counter offset left out: %s\n", answer.error().text().c_str());
  return answer.has_value();
}

// GET /returnOrder/list's first page as its statements run through the
// record store: the count, the page of every column newest first, the
// page's customers.
// The list route's operation: the count, the first page and its contacts.
Json list_first_page(DbConn& conn) {
  return check(list_return_orders(conn, kShopSession, Json::object()), "list");
}

void line(const char* what, const std::vector<double>& route, const std::vector<double>& hand) {
  const double a = median_of(route), b = median_of(hand);
  std::printf("%-58s route %8.2f ms  hand %8.2f ms  ratio %5.2f\n", what, a, b, a / b);
}

}  // namespace

int run(int argc, char** argv) {
  const BenchArgs args = parse_bench_args(argc, argv);
  const int returns = args.number(0, 20000);
  const int rounds = std::max(args.number(1, 15), 1);
  BenchDir dir("return-order-bench");
  const std::string key = random_hex_key();
  DbConn conn = open_like_server(dir.fresh_file(), key, args);
  check(sync_schema(conn, key), "schema");
  std::printf("%s\n", args.settings_label());
  const double built = seconds_of([&] { build_return_shop(conn, returns, 4 * rounds, 2 * rounds); });
  std::printf("%d sales with a return each, %d sales of %d lines to return: built in %.1f s\n", returns, 4 * rounds,
              kReturnLines, built);
  print_plans(conn);

  HandReturn hand(conn);
  HandReturnList hand_list(conn);
  Timings plain, offset;
  std::vector<double> list, list_hand;
  const bool with_offsets = offsets_booked(conn);
  for (int r = 0; r < rounds; ++r) {
    time_return(conn, hand, plain, 4 * r, false);
    if (with_offsets) time_return(conn, hand, offset, 4 * r + 2, true);
    const auto start = Clock::now();
    const Json page = list_first_page(conn);
    list.push_back(ms_since(start));
    if (page["orders"].size() != 20 || page["countTotal"].get<std::int64_t>() < returns)
      die("the list's first page is not as seeded");
    const auto hand_start = Clock::now();
    if (hand_list.first_page() != 20) die("the hand-written page is not full");
    list_hand.push_back(ms_since(hand_start));
  }
  plain.print("50-line return");
  if (with_offsets) offset.print("50-line return with a counter offset");
  line("GET /returnOrder/list first page with the count", list, list_hand);
  return 0;
}

}  // namespace return_order_bench

MIREL_BENCH(return_order,
            "[returns] [rounds]: a 50-line customer return of a received sale, with and without a counter offset, "
            "with every listener, and the return list's first page over 20,000 returns, against hand-written "
            "prepared statements reading and writing the same rows.",
            return_order_bench::run)
