// The sell-order export of a year's sales on a big shop (bench/sale_shop.hpp:
// 20,000 products, 2,000 customers, 100,000 orders by default), each way in
// a process of its own so that its peak memory is its own:
//   - "snapshot": the route's way (prepare_sell_order_export on a read
//     snapshot of a connection of its own, read_on_snapshot), the
//     rows through a cursor a page at a time, the workbook row by row;
//   - "whole": the earlier way, by hand: every row read into one vector,
//     enriched at once and written into a workbook held in memory, all
//     under the database lock.
// Meanwhile a thread takes the database lock every 20 ms for a one-row write,
// as a sale would; it reports its longest wait for the lock. Prints the
// export's time (read and fill, then the save), the longest wait and the
// process's peak resident memory.
//
//   sell_order_export [products=20000] [orders=100000] [--no-memory-security]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "bench_common.hpp"
#include "bench_registry.hpp"
#include "modules/excel_export/export_files.hpp"
#include "store/read_snapshot.hpp"
#include "modules/excel_export/sell_order_export.hpp"
#include "modules/excel_export/sell_order_workbook.hpp"
#include "sale_shop.hpp"
#include "store/schema_sync.hpp"

namespace sell_order_export_bench {

using namespace mirel;
using namespace mirel::bench;

constexpr const char* kKeyVariable = "MIREL_BENCH_EXPORT_KEY";

long peak_rss_mib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024;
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

// A sale's turn at the lock every 20 ms until `done`: the longest wait.
double sales_meanwhile(AppState& state, const std::string& shop_id, const std::atomic<bool>& done) {
  double longest = 0;
  while (!done) {
    const auto asked = Clock::now();
    {
      auto db = lock_database(state);
      longest = std::max(longest, ms_since(asked));
      auto tx = check(Transaction::begin(*db), "begin");
      auto write = check(db->prepare("UPDATE \"Shops\" SET \"shopName\" = \"shopName\" WHERE \"shopId\" = ?"),
                         "write");
      check(write.bind(1, shop_id).run(), "write");
      check(tx.commit(), "commit");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return longest;
}

// One way, in this process: opens the store as the server does and prints
// the figures.
int measure(const std::string& way, const std::filesystem::path& db, const std::string& shop_id,
            const BenchArgs& args) {
  const char* key = std::getenv(kKeyVariable);
  if (key == nullptr) die("no key");
  AppState state;
  state.db_path = db;
  state.db_key = SecretText(key);
  state.db = open_like_server(db, key, args);
  const Session session{shop_id, "bench-owner"};
  const std::filesystem::path folder = db.parent_path() / ("exports-" + way);
  std::filesystem::create_directories(folder);
  std::atomic<bool> done = false;
  double longest_wait = 0;
  std::thread sales([&] { longest_wait = sales_meanwhile(state, shop_id, done); });
  const auto started = Clock::now();
  auto export_once = [&]() -> Result<PreparedExport> {
    if (way == "whole") {
      auto locked = lock_database(state);
      return whole_export(*locked, session, folder);
    }
    return read_on_snapshot(
        state, [&](DbConn& conn) { return prepare_sell_order_export(conn, session, year_body(), folder); });
  };
  Result<PreparedExport> prepared = export_once();
  const double filled = ms_since(started);
  if (!prepared) die(prepared.error().text());
  const auto saving = Clock::now();
  check(prepared->workbook.close(), "save");
  const double saved = ms_since(saving);
  done = true;
  sales.join();
  std::error_code ec;
  const auto bytes = std::filesystem::file_size(prepared->workbook.temporary_path(), ec);
  std::printf("%-9s read+fill %8.0f ms  save %7.0f ms  longest sale wait for the lock %7.0f ms  peak RSS %5ld MiB  "
              "file %.1f MiB\n",
              way.c_str(), filled, saved, longest_wait, peak_rss_mib(), static_cast<double>(bytes) / (1 << 20));
  return 0;
}

// Runs `mirel-bench sell_order_export --way WAY DB SHOP` in a new process.
void run_way(const std::string& way, const std::filesystem::path& db, const std::string& shop_id,
             const BenchArgs& args) {
  std::fflush(stdout);
  const pid_t child = fork();
  if (child < 0) die("fork");
  if (child == 0) {
    std::vector<std::string> words{"mirel-bench", "sell_order_export", "--way", way, db.string(), shop_id};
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
  if (argc >= 5 && std::string(argv[1]) == "--way") {
    BenchArgs args = parse_bench_args(argc - 4, argv + 4);
    return measure(argv[2], argv[3], argv[4], args);
  }
  const BenchArgs args = parse_bench_args(argc, argv);
  const SaleShop shop{.products = args.number(0, 20000), .customers = 2000};
  const int orders = args.number(1, 100000);
  BenchDir dir("sell-order-export-bench");
  const std::string key = random_hex_key();
  const std::filesystem::path db = dir.fresh_file();
  std::string shop_id;
  {
    DbConn conn = open_like_server(db, key, args);
    check(sync_schema(conn, key), "schema");
    const auto started = Clock::now();
    const Session session = create_sale_shop(conn, shop);
    const int made = grow_sale_history(conn, session, shop, orders, std::min(orders, 2000));
    refresh_bench_statistics(conn);
    shop_id = session.shopId;
    print_plan(conn, session);
    std::printf("shop of %d products, %d customers and %d sales of 2024 built in %.0f ms; %s\n", shop.products,
                shop.customers, made, ms_since(started), args.settings_label());
  }
  setenv(kKeyVariable, key.c_str(), 1);
  for (const char* way : {"whole", "snapshot"}) run_way(way, db, shop_id, args);
  return 0;
}

}  // namespace sell_order_export_bench

MIREL_BENCH(sell_order_export,
            "[products=20000] [orders=100000]: the sell-order export of a year off the lock, by cursor and row by "
            "row, against the whole read under the lock; time, longest sale wait and peak memory",
            sell_order_export_bench::run)
