// The rent-order create of a 50-line handover (orderType 1: the goods leave
// with the customer, the money is taken at pickup), in process without
// HTTP, on one connection opened as the server opens its store (memory
// security on), on a catalogue of 20,000 stock-tracked products of the sale
// shop. Timed in the same run against hand-written prepared statements that
// make the same reads (products with their ingredients, customer, shop) and
// write the same rows (captured from real creates; see sale_capture.hpp):
// the create without listeners against the rows it writes itself, and the
// create with every listener against every row it and the listeners write.
// Prints the medians and the ratios.
//
//   rent_create_bench [products=20000] [rounds=25] [lines=50]
#include <cstdio>
#include <string>
#include <variant>
#include <vector>

#include "bench_common.hpp"
#include "bench_registry.hpp"
#include "order_reads_by_hand.hpp"
#include "sale_capture.hpp"
#include "sale_shop.hpp"
#include "modules/mod/event_bus.hpp"
#include "modules/rent_order/rent_create.hpp"
#include "store/schema_sync.hpp"

namespace rent_create_bench {

using namespace mirel;
using namespace mirel::bench;

namespace {

// A handover of `lines` products of the sale shop, paid in full at pickup.
Json handover_body(int round, const SaleShop& shop, int lines) {
  Json body = sale_body(round, shop, sale_customer_id(round % shop.customers), lines, false);
  body["orderType"] = 1;
  body["deliveringTime"] = nullptr;
  body["appointmentTime"] = "2025-01-05T08:00:00.000Z";
  body["extraInfo"] = {{"depositHoldDate", 0}};
  return body;
}

// The create as the route runs it after its body check: the stored order.
Json create_rent(DbConn& conn, const Session& session, Json raw, std::span<const EventListener> listeners) {
  auto request = check(read_create_rent_order_request(raw), "rent body");
  OrderResult result = create_rent_order(conn, session, request, listeners);
  if (!result) die("rent create: " + result.error().text());
  if (!std::holds_alternative<Json>(*result)) die("rent create: out of stock");
  return std::get<Json>(*result)["order"];
}

void report(const char* what, const std::vector<double>& times) {
  std::printf("%-62s median %8.2f ms\n", what, median_of(times));
}

}  // namespace

int run(int argc, char** argv) {
  const BenchArgs args = parse_bench_args(argc, argv);
  const SaleShop shop{.products = args.number(0, 20000), .customers = 2000};
  const int rounds = args.number(1, 25);
  const int lines = args.number(2, 50);
  BenchDir dir("rent-create-bench");
  const std::string key = random_hex_key();
  DbConn conn = open_like_server(dir.fresh_file(), key, args);
  check(sync_schema(conn, key), "schema");
  auto start = Clock::now();
  const Session session = create_sale_shop(conn, shop);
  refresh_bench_statistics(conn);
  std::printf("%d products (every fifth made of two others), %d customers, %s: built in %.0f ms\n", shop.products,
              shop.customers, args.settings_label(), ms_since(start));

  // The rows each kind of create writes, captured before the timed rounds.
  SaleCapture capture(conn);
  std::vector<std::vector<SaleCapture::Change>> with_rows, without_rows;
  std::vector<Json> bodies;
  for (int c = 0; c < 4; ++c) {
    const Json body = handover_body(50000 + c, shop, lines);
    with_rows.push_back(capture.capture([&] { timed(conn, [&] { create_rent(conn, session, body, LISTENERS); }); }));
    without_rows.push_back(capture.capture([&] { timed(conn, [&] { create_rent(conn, session, body, {}); }); }));
    bodies.push_back(body);
  }
  std::printf("%d-line handover, net rows written by one create with every listener:\n%s", lines,
              describe_changes(capture, with_rows.front()).c_str());

  HandReads reads(conn, lines);
  std::vector<double> with_listeners, without_listeners, hand_with, hand_without;
  for (int r = 0; r < rounds; ++r) {
    const Json a = handover_body(r, shop, lines), b = handover_body(rounds + r, shop, lines);
    with_listeners.push_back(timed(conn, [&] { create_rent(conn, session, a, LISTENERS); }));
    without_listeners.push_back(timed(conn, [&] { create_rent(conn, session, b, {}); }));
    const std::size_t which = std::size_t(r) % bodies.size();
    hand_with.push_back(timed(conn, [&] {
      reads.read(session, bodies[which], shop.products);
      capture.replay(with_rows[which]);
    }));
    hand_without.push_back(timed(conn, [&] {
      reads.read(session, bodies[which], shop.products);
      capture.replay(without_rows[which]);
    }));
  }
  std::printf("catalogue of %d products, %d rounds:\n", shop.products, rounds);
  report("create, no listener", without_listeners);
  report("hand-written reads and the rows the create writes itself", hand_without);
  std::printf("create without listeners / hand-written (medians): %.2f\n",
              median_of(without_listeners) / median_of(hand_without));
  report("create, every listener", with_listeners);
  report("hand-written reads and every row the full create writes", hand_with);
  std::printf("create with every listener / hand-written (medians): %.2f\n",
              median_of(with_listeners) / median_of(hand_with));
  return 0;
}

}  // namespace rent_create_bench

MIREL_BENCH(rent_create,
            "[products] [rounds] [lines]: a 50-line rent handover on a catalogue of 20,000 products, without "
            "listeners and with every listener, against hand-written prepared statements making the same reads "
            "and writing the same rows.",
            rent_create_bench::run)
