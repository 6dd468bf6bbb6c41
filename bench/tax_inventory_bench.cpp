// The inventory book of one quarter on a shop of 20,000 tax goods and
// 200,000 stock tax lines (purchases, sales and customer returns, one busy
// product holding many of them), openings from the previous quarter's
// summary, on one connection opened as the server opens its store (memory
// security on unless --no-memory-security, labelled).
// - The build (build_tax_inventory, rolled back each round) against
//   hand-written statements on the same connection: the same read of the
//   quarter's stock lines and of the openings, and the same rows written
//   (the build's net changes captured once, replayed by sale_capture.hpp).
//   The build's peak resident memory, and the plans of its reads over
//   TaxLines.
// - The book list's first page and the busy product's detail against the
//   same statements run bare (statement_replay.hpp), with their plans.
//
//   tax_inventory_bench [goods=20000] [lines=200000] [rounds=5]
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "bench_common.hpp"
#include "bench_registry.hpp"
#include "sale_capture.hpp"
#include "statement_replay.hpp"
#include "modules/accounting/inventory_book_build.hpp"
#include "modules/accounting/inventory_book_reads.hpp"
#include "store/planner_stats.hpp"
#include "store/records.hpp"
#include "store/schema_sync.hpp"
#include "text/time.hpp"
#include "text/values.hpp"

namespace tax_inventory_bench {

using namespace mirel;
using namespace mirel::bench;

namespace {

const Session kInventoryShop{"bench-shop", "bench-owner"};
constexpr const char* kQuarter = "2024-Q2";
constexpr const char* kPreviousQuarter = "2024-Q1";
constexpr std::int64_t kQuarterStartMillis = 1711904400000;  // 2024-03-31T17:00:00.000Z
constexpr std::int64_t kQuarterMillis = 91 * kDayMillis;
const std::string kBusyProduct = "p0";

std::string good_id(int i) { return "p" + std::to_string(i); }

// The goods with their previous-quarter closing, and the quarter's stock
// lines: one in five a purchase, one in twenty a customer return, the rest
// sales; one line in twenty is the busy product's.
void build_inventory_shop(DbConn& conn, int goods, int lines) {
  auto tx = check(Transaction::begin(conn), "begin");
  check(insert_row(conn, "Shops", {{"shopId", kInventoryShop.shopId}, {"shopName", "Bench"}}), "shop");
  for (int i = 0; i < goods; ++i) {
    Json row = plain_product_row(kInventoryShop.shopId, good_id(i), i, "c-" + std::to_string(i), 1000 + i % 50, 100);
    row["pTaxId"] = good_id(i);
    row["isTaxGoods"] = true;
    check(insert_row_only(conn, "Products", row), "product");
    check(insert_row_only(conn, "TaxSummaryInventories",
                          {{"shopId", kInventoryShop.shopId},
                           {"taxTimeKey", kPreviousQuarter},
                           {"productId", good_id(i)},
                           {"endQuantity", 100},
                           {"endValue", 100.0 * (1000 + i % 50)}},
                          {.new_key = true}),
          "opening");
  }
  auto line = check(conn.prepare(R"(INSERT INTO "TaxLines" ("lineId","shopId","productId","pTaxId","quantity","time",)"
                                 R"("netAmount","taxMoney","taxStock","vatRate","tncnRate","referFromName","referFromId",)"
                                 R"("createdAt","updatedAt") VALUES (?,?,?,?,?,?,?,0,1,1,0.5,?,?,?,?))"),
                    "line statement");
  const std::string now = format_now_iso();
  for (int i = 0; i < lines; ++i) {
    const std::string product = i % 20 == 0 ? kBusyProduct : good_id(1 + (i * 7919) % (goods - 1));
    const char* kind = i % 5 == 0 ? "Import_Order" : i % 20 == 7 ? "Return_Order" : "Sell_Order";
    const double quantity = 1 + i % 3;
    const double sign = i % 5 == 0 || i % 20 == 7 ? 1 : -1;
    const std::string time =
        *format_time_millis(kQuarterStartMillis + static_cast<std::int64_t>(i) * (kQuarterMillis / lines));
    line.bind_all({generate_uuid(), kInventoryShop.shopId, product, product, sign * quantity, time,
                   sign * quantity * (900 + i % 200), std::string(kind), "order-" + std::to_string(i / 4), now, now});
    check(line.run(), "line");
  }
  check(tx.commit(), "commit");
  check(refresh_planner_statistics(conn), "planner statistics");
}

// Resident memory figures of the process, in MiB: the peak since the last
// reset, and now.
long status_mib(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field)) / 1024;
  return -1;
}
bool reset_peak_memory() {
  std::ofstream out("/proc/self/clear_refs");
  out << "5";
  return bool(out.flush());
}

// The statements of `work` that read TaxLines, with their values written in.
std::vector<std::string> tax_line_reads(DbConn& conn, const std::function<void()>& work) {
  std::vector<std::string> found;
  auto callback = [](unsigned, void* self, void* stmt, void*) -> int {
    auto* st = static_cast<sqlite3_stmt*>(stmt);
    const char* sql = sqlite3_sql(st);
    if (!sql || !std::strstr(sql, "\"TaxLines\"") || !sqlite3_stmt_readonly(st)) return 0;
    char* text = sqlite3_expanded_sql(st);
    auto* out = static_cast<std::vector<std::string>*>(self);
    if (text && std::find(out->begin(), out->end(), text) == out->end()) out->emplace_back(text);
    sqlite3_free(text);
    return 0;
  };
  sqlite3_trace_v2(conn.raw(), SQLITE_TRACE_PROFILE, callback, &found);
  work();
  sqlite3_trace_v2(conn.raw(), 0, nullptr, nullptr);
  return found;
}

void report(const char* what, double route, double bare) {
  std::printf("  %-42s route %8.2f ms | bare %8.2f ms | ratio %.2fx\n", what, route, bare, route / bare);
}

}  // namespace

int run(int argc, char** argv) {
  const BenchArgs args = parse_bench_args(argc, argv);
  const int goods = args.number(0, 20000);
  const int lines = args.number(1, 200000);
  const int rounds = args.number(2, 5);
  BenchDir dir("tax-inventory-bench");
  const std::string key = random_hex_key();
  DbConn conn = open_like_server(dir.fresh_file(), key, args);
  check(sync_schema(conn, key), "schema");
  const double built = seconds_of([&] { build_inventory_shop(conn, goods, lines); });
  std::printf("%d tax goods, %d stock tax lines in %s (busy product: every 20th line), openings from %s: built in "
              "%.1f s; %s\n",
              goods, lines, kQuarter, kPreviousQuarter, built, args.settings_label());

  auto build = [&] { check(build_tax_inventory(conn, kInventoryShop.shopId, kQuarter), "build"); };

  // The peak memory of a first build.
  const long before = status_mib("VmRSS:");
  const bool reset = reset_peak_memory();
  const double first = timed_rolled_back(conn, build);
  std::printf("first build %.0f ms; resident memory before %ld MiB, peak during the build %ld MiB%s\n", first, before,
              status_mib("VmHWM:"), reset ? "" : " (peak not reset: the process's peak so far)");

  SaleCapture capture(conn);
  const std::vector<SaleCapture::Change> changes = capture_rolled_back(conn, capture, build);
  std::printf("the build's net changes: %s\n", describe_changes(capture, changes).c_str());

  // By hand: the quarter's stock lines of the active tax goods in time
  // order, the open rows and the previous closing, then the same rows.
  Stmt stock = check(
      conn.prepare_uncached(
          R"(SELECT p."productId", tl."referFromId", tl."referFromName", tl."quantity", tl."netAmount", tl."time")"
          R"( FROM "TaxLines" tl JOIN "Products" p ON p."pTaxId" = tl."pTaxId" AND p."shopId" = tl."shopId")"
          R"( AND p."active" = 1 AND p."isTaxGoods" = 1 WHERE tl."shopId" = ? AND tl."taxStock" = 1)"
          R"( AND tl."time" >= ? AND tl."time" < ? ORDER BY tl."time")"),
      "prepare stock");
  Stmt openings = check(conn.prepare_uncached(R"(SELECT * FROM "TaxOpenInventories" WHERE "shopId" = ? AND "taxTimeKey" = ?)"),
                        "prepare openings");
  Stmt closings = check(
      conn.prepare_uncached(R"(SELECT * FROM "TaxSummaryInventories" WHERE "shopId" = ? AND "taxTimeKey" = ?)"),
      "prepare closings");
  const std::string start = *format_time_millis(kQuarterStartMillis);
  const std::string end = "2024-06-30T17:00:00.000Z";
  auto hand = [&] {
    stock.bind(1, kInventoryShop.shopId).bind(2, start).bind(3, end);
    drain_rows(stock);
    openings.bind(1, kInventoryShop.shopId).bind(2, std::string(kQuarter));
    drain_rows(openings);
    closings.bind(1, kInventoryShop.shopId).bind(2, std::string(kPreviousQuarter));
    drain_rows(closings);
    capture.replay(changes);
  };
  std::vector<double> build_times, hand_times;
  for (int r = 0; r < rounds; ++r) {
    build_times.push_back(timed_rolled_back(conn, build));
    hand_times.push_back(timed_rolled_back(conn, hand));
  }
  std::printf("medians of %d rounds (each rolled back):\n", rounds);
  report("build of the quarter's book", median_of(build_times), median_of(hand_times));

  // The stored book for the reads.
  {
    auto tx = check(Transaction::begin(conn), "begin stored build");
    build();
    check(tx.commit(), "commit stored build");
  }
  const TaxBookPageQuery list_query =
      check(read_tax_book_page_query(route_query({{"taxTimeKey", kQuarter}})), "list query");
  const TaxBookPageQuery detail_query =
      check(read_tax_book_page_query(route_query({{"taxTimeKey", kQuarter}, {"productId", kBusyProduct}})),
            "detail query");
  auto list = [&] { return check(list_inventory_book(conn, kInventoryShop, list_query), "list"); };
  auto detail = [&] { return check(inventory_book_detail(conn, kInventoryShop, detail_query), "detail"); };
  const std::size_t busy_lines = detail()["orders"].size();
  const auto list_sql = capture_statements(conn, [&] { (void)list(); });
  const auto detail_sql = capture_statements(conn, [&] { (void)detail(); });
  ReplayedStatements list_bare(conn, list_sql), detail_bare(conn, detail_sql);
  const auto [list_ms, list_bare_ms] = alternating_medians(rounds * 3, list, [&] { return list_bare.run(); });
  const auto [detail_ms, detail_bare_ms] = alternating_medians(rounds * 3, detail, [&] { return detail_bare.run(); });
  report("book list, first page", list_ms, list_bare_ms);
  report(("busy product's detail (" + std::to_string(busy_lines) + " lines on its page)").c_str(), detail_ms,
         detail_bare_ms);

  std::printf("plans of the build's reads over TaxLines:\n");
  print_statement_plans(conn, tax_line_reads(conn, [&] { timed_rolled_back(conn, build); }), 400);
  std::printf("plans of the book list:\n");
  print_statement_plans(conn, list_sql);
  std::printf("plans of the detail:\n");
  print_statement_plans(conn, detail_sql);
  return 0;
}

}  // namespace tax_inventory_bench

MIREL_BENCH(tax_inventory,
            "[goods] [lines] [rounds]: the quarter's inventory book built over 20,000 tax goods and 200,000 stock "
            "tax lines against hand-written statements reading the same lines and writing the same rows (with the "
            "build's peak memory and the plans of its reads over TaxLines), and the book list's first page and a "
            "busy product's detail against their statements run bare (ratios and plans).",
            tax_inventory_bench::run)
