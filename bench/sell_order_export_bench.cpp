// The workbook exports on a big shop (bench/sale_shop.hpp: 20,000 products,
// 2,000 customers, 100,000 orders of 2024 by default, with the cash-book and
// pay-book entries their real creates made), each export in a process of its
// own so that its peak memory is its own:
//   - "whole": the sell-order export the earlier way, by hand: every row read
//     into one vector, enriched at once and written into a workbook held in
//     memory, all under the database lock;
//   - "sell_orders", "cash_book", "pay_book", "products", "contacts",
//     "debt_goods", "preorders", "debt_report" (the busiest customer's
//     range report of the year): the route's way, prepare_* on a read
//     snapshot of a connection of its own (read_on_snapshot), rows a page at
//     a time, the workbook row by row (the debt report in memory).
// Meanwhile a thread makes a real counter sale (create with every listener,
// under the database lock) every 20 ms, first for 8 s at rest and then
// while the export runs (a shorter export again and again for 8 s). Prints the export's time (read and fill, then the
// save), the sales' longest wait for the lock and their p99 at rest and
// during the export, and the process's peak resident memory.
//
//   sell_order_export [products=20000] [orders=100000] [export names...] [--no-memory-security]
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench_common.hpp"
#include "bench_registry.hpp"
#include "modules/excel_export/export_files.hpp"
#include "store/read_snapshot.hpp"
#include "modules/excel_export/cash_book_export.hpp"
#include "modules/excel_export/contact_export.hpp"
#include "modules/excel_export/debt_goods_export.hpp"
#include "modules/excel_export/debt_report_workbook.hpp"
#include "modules/excel_export/pay_book_workbook.hpp"
#include "modules/excel_export/preorder_export.hpp"
#include "modules/excel_export/product_export.hpp"
#include "modules/excel_export/sell_order_export.hpp"
#include "modules/excel_export/sell_order_workbook.hpp"
#include "sale_shop.hpp"
#include "store/schema_sync.hpp"

namespace sell_order_export_bench {

using namespace mirel;
using namespace mirel::bench;

constexpr const char* kKeyVariable = "MIREL_BENCH_EXPORT_KEY";

// The process's peak resident memory since its exec (VmHWM: getrusage's
// figure would keep the forking parent's, the built shop's, peak).
long peak_rss_mib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("VmHWM:")) return std::atol(line.c_str() + 6) / 1024;
  }
  return -1;
}

SellOrderExportBody year_body() {
  SellOrderExportBody body;
  body.range = {"2024-01-01T00:00:00.000Z", "2025-01-01T00:00:00.000Z"};
  body.include_all = true;
  return body;
}

// The earlier way: one vector of every row, one workbook in memory, the
// caller holding the lock throughout.
Result<PreparedExport> whole_export(DbConn& conn, const Session& session, const std::filesystem::path& folder) {
  const SellOrderExportBody body = year_body();
  auto read = load_export_shop_labels(conn, session.shopId);
  if (!read) return fail(read.error());
  const SellOrderExportQuery query = sell_order_export_query(session, body);
  auto rows = query_json_rows(conn, query.sql, query.params);
  if (!rows) return fail(rows.error());
  if (auto enriched = enrich_sell_order_rows(conn, *rows); !enriched) return fail(enriched.error());
  auto book = ExportWorkbook::create(folder, WorkbookRows::InMemory);
  if (!book) return fail(book.error());
  const SellOrderSheetOptions options{.shop_id = session.shopId};
  auto writer = SellOrderWorkbookWriter::start(*book, options, read->labels);
  if (!writer) return fail(map_xlsx_error(XlsxStatus(std::unexpect, writer.error())).error());
  if (auto ok = map_xlsx_error(writer->write(*rows)); !ok) return fail(ok.error());
  return PreparedExport{std::move(*book), ExportFileName{"Don-Hang-Bench", 0}};
}

// The plan of the export's statement: the shop's orders walked on its
// (shopId, time) index, with a sort only among orders of the same time.
void print_plan(DbConn& conn, const Session& session) {
  const SellOrderExportQuery query = sell_order_export_query(session, year_body());
  auto st = check(conn.prepare_uncached("EXPLAIN QUERY PLAN " + query.sql), "plan");
  st.bind_all(query.params);
  std::printf("plan of the export's statement:\n");
  while (check(st.step(), "plan")) std::printf("  %s\n", st.text(3).c_str());
}

// What the sales saw: each sale's time (its wait for the lock, the create
// and the commit) and the longest wait.
struct SalesSeen {
  std::vector<double> times;
  double longest_wait = 0;
};

double p99_of(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, values.size() * 99 / 100)];
}

// A real counter sale every 20 ms until `done`, each in a transaction of its
// own under the database lock, as the route makes it.
SalesSeen sales_until(AppState& state, const Session& session, const SaleShop& shop, const std::atomic<bool>& done,
                      int& round) {
  SalesSeen seen;
  while (!done) {
    const int this_round = round++;
    const Json body = sale_body(this_round, shop, sale_customer_id(this_round % shop.customers), 5, false);
    const auto asked = Clock::now();
    {
      auto db = lock_database(state);
      seen.longest_wait = std::max(seen.longest_wait, ms_since(asked));
      auto tx = check(Transaction::begin(*db), "begin");
      create_sale(*db, session, body, LISTENERS);
      check(tx.commit(), "commit");
    }
    seen.times.push_back(ms_since(asked));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return seen;
}

// Seconds of sales at rest, and at least as long during the export.
constexpr int kSalesSeconds = 8;

const ExportTimeRange kYear{"2024-01-01T00:00:00.000Z", "2025-01-01T00:00:00.000Z"};

// The export `way` on the caller's connection.
Result<PreparedExport> prepare_way(const std::string& way, DbConn& conn, const Session& session,
                                   const std::filesystem::path& folder) {
  if (way == "sell_orders") return prepare_sell_order_export(conn, session, year_body(), folder);
  if (way == "cash_book") return prepare_cash_book_export(conn, session, kYear, folder);
  if (way == "pay_book") return prepare_pay_book_export(conn, session, kYear, folder);
  if (way == "products") return prepare_product_export(conn, session, folder);
  if (way == "contacts") return prepare_contact_export(conn, session, folder);
  if (way == "debt_goods") return prepare_debt_goods_export(conn, session, kYear, folder);
  if (way == "preorders") return prepare_preorder_export(conn, session, folder);
  if (way == "debt_report") {
    const DebtReportInput input{.contact_id = sale_customer_id(0), .start = kYear.start, .end = kYear.end};
    return prepare_debt_report_export(conn, session, input, folder);
  }
  die("no export " + way);
}

// One way, in this process: opens the store as the server does and prints
// the figures.
int measure(const std::string& way, const std::filesystem::path& db, const Session& session, const BenchArgs& args) {
  const char* key = std::getenv(kKeyVariable);
  if (key == nullptr) die("no key");
  AppState state;
  state.db_path = db;
  state.db_key = SecretText(key);
  state.db = open_like_server(db, key, args);
  const std::filesystem::path folder = db.parent_path() / ("exports-" + way);
  std::filesystem::create_directories(folder);
  // Sales at rest, then sales while the export runs.
  const SaleShop shop{.products = args.number(0, 20000), .customers = 2000};
  int round = 9'000'000 + static_cast<int>(getpid() % 1000) * 10'000;
  std::atomic<bool> done = false;
  SalesSeen at_rest;
  std::thread rest([&] { at_rest = sales_until(state, session, shop, done, round); });
  std::this_thread::sleep_for(std::chrono::seconds(kSalesSeconds));
  done = true;
  rest.join();
  done = false;
  SalesSeen during;
  std::thread sales([&] { during = sales_until(state, session, shop, done, round); });
  const auto started = Clock::now();
  auto export_once = [&]() -> Result<PreparedExport> {
    if (way == "whole") {
      auto locked = lock_database(state);
      return whole_export(*locked, session, folder);
    }
    return read_on_snapshot(state, [&](DbConn& conn) { return prepare_way(way, conn, session, folder); });
  };
  Result<PreparedExport> prepared = export_once();
  const double filled = ms_since(started);
  if (!prepared) die(prepared.error().text());
  const auto saving = Clock::now();
  check(prepared->workbook.close(), "save");
  const double saved = ms_since(saving);
  // A short export runs again until the sales have had as long as at rest,
  // so that their p99 rests on as many sales.
  int runs = 1;
  while (ms_since(started) < kSalesSeconds * 1000.0) {
    auto again = export_once();
    if (!again) die(again.error().text());
    check(again->workbook.close(), "save");
    ++runs;
  }
  done = true;
  sales.join();
  std::error_code ec;
  const auto bytes = std::filesystem::file_size(prepared->workbook.temporary_path(), ec);
  std::printf("%-11s read+fill %7.0f ms  save %6.0f ms  file %5.1f MiB  peak RSS %5ld MiB | sales: longest wait %5.0f ms, "
              "p99 %5.1f ms during (%zu sales, %d run%s) vs %5.1f ms at rest (%zu)\n",
              way.c_str(), filled, saved, static_cast<double>(bytes) / (1 << 20), peak_rss_mib(), during.longest_wait,
              p99_of(during.times), during.times.size(), runs, runs == 1 ? "" : "s", p99_of(at_rest.times),
              at_rest.times.size());
  return 0;
}

// Runs `mirel-bench sell_order_export --way WAY DB SHOP OWNER` in a new
// process.
void run_way(const std::string& way, const std::filesystem::path& db, const Session& session, const BenchArgs& args) {
  std::fflush(stdout);
  const pid_t child = fork();
  if (child < 0) die("fork");
  if (child == 0) {
    std::vector<std::string> words{"mirel-bench", "sell_order_export", "--way", way, db.string(), session.shopId,
                                   session.ownerId};
    words.push_back(std::to_string(args.number(0, 20000)));  // the catalogue the sales take from
    if (!args.memory_security) words.emplace_back("--no-memory-security");
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    execv("/proc/self/exe", argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) die("the " + way + " run failed");
}

int run(int argc, char** argv) {
  if (argc >= 6 && std::string(argv[1]) == "--way") {
    BenchArgs args = parse_bench_args(argc - 5, argv + 5);
    return measure(argv[2], argv[3], Session{argv[4], argv[5]}, args);
  }
  const BenchArgs args = parse_bench_args(argc, argv);
  const SaleShop shop{.products = args.number(0, 20000), .customers = 2000};
  const int orders = args.number(1, 100000);
  BenchDir dir("sell-order-export-bench");
  const std::string key = random_hex_key();
  const std::filesystem::path db = dir.fresh_file();
  Session owner;
  {
    DbConn conn = open_like_server(db, key, args);
    check(sync_schema(conn, key), "schema");
    const auto started = Clock::now();
    const Session session = create_sale_shop(conn, shop);
    const int made = grow_sale_history(conn, session, shop, orders, std::min(orders, 2000));
    refresh_bench_statistics(conn);
    owner = session;
    print_plan(conn, session);
    std::printf("shop of %d products, %d customers and %d sales of 2024 built in %.0f ms; %s\n", shop.products,
                shop.customers, made, ms_since(started), args.settings_label());
  }
  setenv(kKeyVariable, key.c_str(), 1);
  std::vector<std::string> ways = args.words;
  if (ways.empty())
    ways = {"whole", "sell_orders", "cash_book", "pay_book", "products", "contacts", "debt_goods", "preorders",
            "debt_report"};
  for (const std::string& way : ways) run_way(way, db, owner, args);
  return 0;
}

}  // namespace sell_order_export_bench

MIREL_BENCH(sell_order_export,
            "[products=20000] [orders=100000] [exports...]: every workbook export of a year's big shop off the lock, "
            "page by page and row by row, while real sales go on (the sell orders also the whole way under the "
            "lock); time, the sales' longest wait and p99 against rest, peak memory",
            sell_order_export_bench::run)
