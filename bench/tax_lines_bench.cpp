// The accounting listener and the one-time tax-data build, in process
// without HTTP, on connections opened as the server opens its store (memory
// security on).
//
// Sales: completed counter sales of five lines, one of each kind of product
// (plain, a larger unit of a plain product, made of ingredients, a combo of
// two products, a holder of another product), made by the real create with
// every listener, one transaction each, first with the shop's tax-data gate
// open, then closed. The accounting listener is timed inside the bus (its
// entry of the listener table wrapped), so its share of each create is
// measured, not guessed from a difference.
//
// Build: a shop of `documents` such sales over the year, made with the gate
// closed, then PUT /settingShop/taxDataStatus/init's build
// (init_shop_tax_data) rolled back each round, against hand-written
// prepared statements on the same connection that read the same documents
// and write the same rows (the build's net changes captured once, replayed
// by sale_capture.hpp). Prints medians, ratios and the build's statement
// profile.
//
//   tax_lines_bench [products=20000] [sales=5000] [documents=20000] [rounds=3]
#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "bench_common.hpp"
#include "bench_registry.hpp"
#include "sale_capture.hpp"
#include "sale_shop.hpp"
#include "modules/accounting/tax_data_init.hpp"
#include "modules/events/sell_order.hpp"
#include "modules/mod/event_bus.hpp"
#include "shop/setting_shop_record.hpp"
#include "store/records.hpp"
#include "store/schema_sync.hpp"

namespace tax_lines_bench {

using namespace mirel;
using namespace mirel::bench;

namespace {

// The extra products of each kind, one per base product i of the catalogue.
std::string larger_unit_id(int i) { return "box-" + std::to_string(i); }
std::string combo_id(int i) { return "combo-" + std::to_string(i); }
std::string holder_id(int i) { return "holder-" + std::to_string(i); }
constexpr int kKinds = 200;  // products of each extra kind

// A box of 12 of product i (same classifyId, unitId 1), a combo of products
// i+1 and i+2, and a pack holding 6 of product i+3.
void add_mixed_products(DbConn& conn, const Session& session, const SaleShop& shop) {
  auto tx = check(Transaction::begin(conn), "begin products");
  for (int k = 0; k < kKinds; ++k) {
    const int i = k * 7 + 1;  // never a multiple of five: a plain product
    Json box = plain_product_row(session.shopId, larger_unit_id(k), i, "c-" + std::to_string(i), 12000, 1000000);
    box["unit"] = "Hộp";
    box["unitId"] = 1;
    box["ratioToBaseUnit"] = 12;
    box["price"] = 55000;
    box["units"] = {{{"id", 0}, {"label", "Cái"}, {"ratio", 1}}, {{"id", 1}, {"label", "Hộp"}, {"ratio", 12}}};
    check(insert_row(conn, "Products", box), "box");

    const std::string a = sale_product_id((i + 1) % shop.products), b = sale_product_id((i + 2) % shop.products);
    Json combo = plain_product_row(session.shopId, combo_id(k), shop.products + k, "cc-" + std::to_string(k), 3000,
                                   1000000);
    combo["type"] = 4;
    combo["price"] = 9000;
    combo["ingredientIds"] = {a, b};
    combo["ingredientQuantities"] = {{a, 1}, {b, 2}};
    combo["ingredientPrices"] = {{a, 5000}, {b, 2000}};
    check(insert_row(conn, "Products", combo), "combo");

    Json holder = plain_product_row(session.shopId, holder_id(k), 2 * shop.products + k, "ch-" + std::to_string(k),
                                    6000, 1000000);
    holder["price"] = 30000;
    holder["containId"] = sale_product_id((i + 3) % shop.products);
    holder["containQuantity"] = 6;
    check(insert_row(conn, "Products", holder), "holder");
  }
  check(tx.commit(), "commit products");
}

// A counter sale of one line of each kind, dated within January to November
// 2026 (a sale may not be dated after today).
Json mixed_sale_body(int round, const SaleShop& shop, const Session& session) {
  const int day = round % 330;
  char time[40];
  std::snprintf(time, sizeof time, "2026-%02d-%02dT%02d:%02d:00.000Z", 1 + day / 30, 1 + day % 28, 1 + round % 10,
                round % 60);
  Json body = sale_body(round, shop, round % 4 == 0 ? session.shopId : sale_customer_id(round % shop.customers), 5,
                        false, time);
  const int k = round % kKinds;
  Json& lines = body["SellLines"];
  lines[0]["productId"] = sale_product_id((round * 7 + 1) % shop.products);   // plain
  lines[1]["productId"] = larger_unit_id(k);                                  // a box
  lines[2]["productId"] = sale_product_id((round % (shop.products / 5)) * 5);  // ingredients
  lines[3]["productId"] = combo_id(k);
  lines[4]["productId"] = holder_id(k);
  return body;
}

// The shop with its mixed products, the gate as the first run leaves it.
Session mixed_shop(DbConn& conn, const SaleShop& shop) {
  const Session session = create_sale_shop(conn, shop);
  add_mixed_products(conn, session, shop);
  refresh_bench_statistics(conn);
  return session;
}

void set_gate(DbConn& conn, const Session& session, bool open) {
  auto tx = check(Transaction::begin(conn), "begin gate");
  check(write_setting_shop_field(conn, session.shopId, "taxDataStatus", open ? Json("completed") : Json(nullptr)),
        "gate");
  check(tx.commit(), "commit gate");
}

// The accounting listener wrapped: its time adds up here.
EventListener::Fn g_accounting = nullptr;
double g_accounting_ms = 0;
Status timed_accounting(DbConn& conn, const Session& session, std::string_view event, const Json& payload) {
  const auto start = Clock::now();
  Status done = g_accounting(conn, session, event, payload);
  g_accounting_ms += ms_since(start);
  return done;
}

std::array<EventListener, 10> listeners_with_timed_accounting() {
  std::array<EventListener, 10> table = LISTENERS;
  for (EventListener& l : table)
    if (l.module == "accounting") {
      g_accounting = l.run;
      l.run = timed_accounting;
    }
  if (!g_accounting) die("no accounting listener");
  return table;
}

void time_sales(DbConn& conn, const Session& session, const SaleShop& shop, int sales, int first, bool gate_open) {
  set_gate(conn, session, gate_open);
  const auto table = listeners_with_timed_accounting();
  const long lines_before = check(conn.query_int("SELECT count(*) FROM \"TaxLines\""), "count").value_or(0);
  std::vector<double> creates, shares;
  double create_total = 0, accounting_total = 0;
  for (int s = 0; s < sales; ++s) {
    const Json body = mixed_sale_body(first + s, shop, session);
    g_accounting_ms = 0;
    const double ms = timed(conn, [&] { create_sale(conn, session, body, table); });
    creates.push_back(ms);
    shares.push_back(g_accounting_ms / ms);
    create_total += ms;
    accounting_total += g_accounting_ms;
  }
  const long lines_after = check(conn.query_int("SELECT count(*) FROM \"TaxLines\""), "count").value_or(0);
  std::printf("  gate %-6s %d sales: create median %.2f ms (mean %.2f), accounting listener %.3f ms a sale; "
              "share %.1f %% of the total, median share %.1f %%; %.1f tax lines a sale\n",
              gate_open ? "open" : "closed", sales, median_of(creates), create_total / sales,
              accounting_total / sales, 100 * accounting_total / create_total, 100 * median_of(shares),
              double(lines_after - lines_before) / sales);
}

}  // namespace

int run(int argc, char** argv) {
  const BenchArgs args = parse_bench_args(argc, argv);
  const SaleShop shop{.products = args.number(0, 20000), .customers = 2000};
  const int sales = args.number(1, 5000);
  const int documents = args.number(2, 20000);
  const int rounds = args.number(3, 3);
  BenchDir dir("tax-lines-bench");
  const std::string key = random_hex_key();
  std::printf("tax_lines_bench, %s\n", args.settings_label());

  // Sales with the gate open, then closed.
  {
    DbConn conn = open_like_server(dir.fresh_file(), key, args);
    check(sync_schema(conn, key), "schema");
    const auto start = Clock::now();
    const Session session = mixed_shop(conn, shop);
    std::printf("shop of %d products + %d boxes, combos and holders built in %.0f ms\n", shop.products, kKinds,
                ms_since(start));
    // A few sales first, so that statements are prepared and pages warm.
    for (int s = 0; s < 50; ++s) create_sale(conn, session, mixed_sale_body(900000 + s, shop, session), LISTENERS);
    std::printf("completed sales of 5 lines (plain, box of 12, ingredients, combo, holder), one transaction each:\n");
    time_sales(conn, session, shop, sales, 0, true);
    time_sales(conn, session, shop, sales, sales, false);
  }

  // The one-time build over a year of documents.
  DbConn conn = open_like_server(dir.fresh_file(), key, args);
  check(sync_schema(conn, key), "schema");
  const Session session = mixed_shop(conn, shop);
  set_gate(conn, session, false);
  auto start = Clock::now();
  for (int d = 0; d < documents;) {
    auto tx = check(Transaction::begin(conn), "begin documents");
    for (int batch = 0; batch < 100 && d < documents; ++batch, ++d)
      create_sale(conn, session, mixed_sale_body(d, shop, session), LISTENERS);
    check(tx.commit(), "commit documents");
  }
  refresh_bench_statistics(conn);
  std::printf("%d completed sales of 2026 made with the gate closed in %.0f ms\n", documents, ms_since(start));

  auto build = [&] { check(init_shop_tax_data(conn, session.shopId), "build"); };
  SaleCapture capture(conn);
  const std::vector<SaleCapture::Change> changes = capture_rolled_back(conn, capture, build);
  std::printf("the build's net changes: %s\n", describe_changes(capture, changes).c_str());

  // The hand-written reads: the qualifying sales with their lines, and the
  // products those lines name.
  Stmt documents_read = check(
      conn.prepare_uncached("SELECT o.\"orderId\", o.\"changeStatusTime\", l.* FROM \"SellOrders\" o JOIN \"SellLines\" l"
                            " ON l.\"orderId\" = o.\"orderId\" WHERE o.\"shopId\" = ? AND o.\"kindOfOrder\" = ? AND"
                            " o.\"statusOfOrder\" = ? AND o.\"changeStatusTime\" >= ?"),
      "prepare documents");
  Stmt products_read = check(
      conn.prepare_uncached("SELECT * FROM \"Products\" WHERE \"productId\" IN (SELECT DISTINCT l.\"productId\" FROM"
                            " \"SellLines\" l WHERE l.\"shopId\" = ?)"),
      "prepare products");
  auto hand = [&] {
    documents_read.bind(1, session.shopId)
        .bind(2, std::int64_t{kOrderKindSale})
        .bind(3, std::int64_t{kOrderCompleted})
        .bind(4, std::string(kTaxDataCutOver));
    drain_rows(documents_read);
    products_read.bind(1, session.shopId);
    drain_rows(products_read);
    capture.replay(changes);
  };
  std::vector<double> build_times, hand_times, ratios;
  for (int r = 0; r < rounds; ++r) {
    const double b = timed_rolled_back(conn, build), h = timed_rolled_back(conn, hand);
    build_times.push_back(b);
    hand_times.push_back(h);
    ratios.push_back(b / h);
  }
  std::printf("tax-data build over %d documents (%d rounds, rolled back): build median %.0f ms, hand-written %.0f ms,"
              " ratio %.2fx (median of rounds %.2fx)\n",
              documents, rounds, median_of(build_times), median_of(hand_times),
              median_of(build_times) / median_of(hand_times), median_of(ratios));

  StatementProfile profile;
  profile.attach(conn);
  timed_rolled_back(conn, build);
  StatementProfile::detach(conn);
  std::printf("the build's statements:\n");
  profile.print();
  return 0;
}

}  // namespace tax_lines_bench

MIREL_BENCH(tax_lines,
            "[products] [sales] [documents] [rounds]: completed sales of five lines of mixed product kinds with "
            "the tax-data gate open and closed (the accounting listener's share of each create, timed inside the "
            "bus), and the one-time tax-data build over a year of 20,000 sales against hand-written statements "
            "reading the same documents and writing the same rows (ratio and the build's statement profile).",
            tax_lines_bench::run)
