// The write-ahead log's bound against a sale: one client sells back to back
// on a shop with history, on the server as it runs (the log brought back
// past its restart size) and on the same server program with the bound
// lifted (MIREL_TEST_LOG_RESTART_MIB: the log only checkpointed, never
// restarted; a server built with the test hooks only), in turns on the
// same shop, each after the start-up backup has ended. Per turn: the
// sale's median, 99th percentile and longest answer, the log's largest
// size and its size a few seconds after; then
// the stop's time (SIGTERM: the log is cut to nothing at the stop), the
// -wal left behind and the next start's first answer. First, a turn that
// sells while the start-up backup runs (the log held, not restarted, until
// the backup ends); last, where one sale's log goes: the frames one sale
// appends, the distinct pages among them, and those pages by table or
// index (dbstat). The shop is kept in the folder given (or
// MIREL_BENCH_SHOP_DIR) and reused by later runs, as backup_load keeps it.
//
//   log_bound [products=20000] [orders=100000] [sales=400] [turns=2] [folder]
#include <httplib.h>
#include <arpa/inet.h>

#include <cstring>
#include <fstream>
#include <map>
#include <set>

#include "bench_common.hpp"
#include "bench_registry.hpp"
#include "log_watch.hpp"
#include "sale_shop.hpp"
#include "kept_shop.hpp"
#include "shop_server.hpp"
#include "store/open.hpp"

namespace log_bound_bench {

using namespace mirel;
using namespace mirel::bench;
namespace fs = std::filesystem;

namespace {

// The bound is lifted through a test hook (MIREL_TEST_LOG_RESTART_MIB),
// which only a server built with -DMIREL_TEST_HOOKS=ON reads; without them
// the benchmark measures the bounded turns alone.
#ifdef MIREL_TEST_HOOKS
constexpr bool kServerHasTestHooks = true;
#else
constexpr bool kServerHasTestHooks = false;
#endif

// A size no load of the benchmark reaches: the log is never restarted.
constexpr const char* kNoBoundMib = "1000000";

struct Turn {
  std::vector<double> sales;  // ms, sorted
  std::uintmax_t largest = 0, settled = 0, left_at_stop = 0;
  double stop_ms = 0, next_start_ms = 0;
};

double at_rank(const std::vector<double>& sorted, double rank) {
  if (sorted.empty()) return 0;
  return sorted[std::min(sorted.size() - 1, static_cast<std::size_t>(rank * double(sorted.size())))];
}

std::string unlock(ShopServer& server, httplib::Client& c) {
  const Json unlocked = server.post(c, "/local/unlock", {{"pin", "1234"}});
  if (!unlocked.is_object() || !unlocked["token"].is_string()) die("unlock failed");
  return unlocked["token"];
}

enum class When { AfterStartupBackup, DuringStartupBackup };

// `sales` sales back to back from one client on a server started with or
// without the bound, after a few to warm its caches: once the start-up
// backup and the first planner statistics are done, or while the backup
// runs (the turn then sells until it ends, and the settled size is taken
// after its end).
Turn sell(ShopServer& server, const SaleShop& shop, int sales, bool bounded, When when, int turn) {
  if (!bounded) ::setenv("MIREL_TEST_LOG_RESTART_MIB", kNoBoundMib, 1);
  server.start();
  ::unsetenv("MIREL_TEST_LOG_RESTART_MIB");
  ShellClient c("127.0.0.1", server.port);
  c.set_read_timeout(std::chrono::seconds(60));
  const std::string token = unlock(server, c);
  const fs::path db = server.root / "data" / "mirel.db";
  const bool quiet_start = when == When::AfterStartupBackup;
  if (quiet_start) {
    wait_for_startup_backup(server);
    std::this_thread::sleep_for(std::chrono::seconds(3));
  }
  Turn out;
  const auto sale = [&](int n) {
    const int round = 90000000 + turn * 100000 + n;
    const Json body = sale_body(round, shop, sale_customer_id(round % shop.customers), 5, n % 7 == 3);
    const auto at = Clock::now();
    const Json reply = server.post(c, "/sellOrder/create", body, token);
    if (!reply.is_object() || !reply["error"].is_null()) die("refused: " + reply.dump().substr(0, 300));
    return ms_since(at);
  };
  if (quiet_start)
    for (int n = 0; n < 20; ++n) sale(-1 - n);
  {
    LogWatch log(db);
    const auto backup_over = [&] { return read_file_text(server.root / "stdout").contains("Đã sao lưu tự động"); };
    for (int n = 0; quiet_start ? n < sales : !backup_over(); ++n) out.sales.push_back(sale(n));
    out.largest = log.largest();
    out.settled = log.size_after(kLogSettleTime);
  }
  std::sort(out.sales.begin(), out.sales.end());
  const auto at = Clock::now();
  server.stop();
  out.stop_ms = ms_since(at);
  std::error_code ec;
  out.left_at_stop = fs::exists(path_with_suffix(db, "-wal")) ? fs::file_size(path_with_suffix(db, "-wal"), ec) : 0;
  out.next_start_ms = server.start();
  server.stop();
  return out;
}

void print_turn(const char* name, const Turn& t) {
  std::printf(
      "%-11s %zu sales: median %.1f ms, p99 %.1f ms, longest %.1f ms; log largest %.1f MB, %.1f MB %.0f s after; "
      "stop %.0f ms leaving %.1f MB of log, next start answers after %.0f ms\n",
      name, t.sales.size(), at_rank(t.sales, 0.5), at_rank(t.sales, 0.99), t.sales.empty() ? 0 : t.sales.back(),
      mib(t.largest), mib(t.settled), kLogSettleTime.count() / 1000.0, t.stop_ms, mib(t.left_at_stop),
      t.next_start_ms);
}

std::uint32_t big_endian(const unsigned char* at) {
  std::uint32_t v;
  std::memcpy(&v, at, 4);
  return ntohl(v);
}

// The page numbers of the log's frames from frame `from` on.
std::vector<std::uint32_t> frame_pages(const fs::path& wal, std::size_t from) {
  std::ifstream in(wal, std::ios::binary);
  unsigned char header[32];
  if (!in.read(reinterpret_cast<char*>(header), sizeof header)) return {};
  const std::uint32_t page_size = big_endian(header + 8);
  std::vector<std::uint32_t> pages;
  std::vector<unsigned char> frame(24 + page_size);
  in.seekg(32 + std::streamoff(from) * std::streamoff(frame.size()));
  while (in.read(reinterpret_cast<char*>(frame.data()), std::streamsize(frame.size())))
    pages.push_back(big_endian(frame.data()));
  return pages;
}

std::size_t frame_count(const fs::path& wal) {
  std::error_code ec;
  const auto size = fs::file_size(wal, ec);
  return ec || size < 32 ? 0 : (size - 32) / (24 + 4096);
}

// The table or index each page of the database belongs to, from dbstat
// (which the server's library leaves out) through the sqlcipher shell.
std::map<std::uint32_t, std::string> page_owners(const ShopServer& server, const fs::path& db) {
  const fs::path script = server.root / "dbstat.sql";
  std::ofstream(script) << "PRAGMA key = \"x'" << server.db_key() << "'\";\n.mode list\n"
                        << "SELECT pageno, name FROM dbstat;\n";
  const std::string command = "sqlcipher -batch '" + db.string() + "' < '" + script.string() + "' 2>&1";
  std::map<std::uint32_t, std::string> owner;
  std::FILE* out = ::popen(command.c_str(), "r");
  if (!out) return owner;
  char line[512];
  while (std::fgets(line, sizeof line, out)) {
    std::string text(line);
    const auto bar = text.find('|');
    if (bar == std::string::npos) continue;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    owner[static_cast<std::uint32_t>(std::strtoul(text.c_str(), nullptr, 10))] = text.substr(bar + 1);
  }
  ::pclose(out);
  fs::remove(script);
  return owner;
}

// One sale on a server without the bound, its frames read from the log
// (the log does not start over during it), its pages named through dbstat.
void where_a_sale_writes(ShopServer& server, const SaleShop& shop) {
  ::setenv("MIREL_TEST_LOG_RESTART_MIB", kNoBoundMib, 1);
  server.start();
  ::unsetenv("MIREL_TEST_LOG_RESTART_MIB");
  ShellClient c("127.0.0.1", server.port);
  const std::string token = unlock(server, c);
  const fs::path db = server.root / "data" / "mirel.db";
  const fs::path wal = path_with_suffix(db, "-wal");
  std::map<std::uint32_t, std::size_t> by_page;  // distinct pages of each sale, counted over the sales
  std::size_t frames = 0, distinct = 0;
  constexpr int kSales = 10;
  for (int n = 0; n < kSales; ++n) {
    const std::size_t before = frame_count(wal);
    const int round = 95000000 + n;
    const Json reply = server.post(c, "/sellOrder/create",
                                   sale_body(round, shop, sale_customer_id(round % shop.customers), 5, false), token);
    if (!reply.is_object() || !reply["error"].is_null()) die("refused: " + reply.dump().substr(0, 300));
    const auto pages = frame_pages(wal, before);
    frames += pages.size();
    const std::set<std::uint32_t> unique(pages.begin(), pages.end());
    distinct += unique.size();
    for (std::uint32_t page : unique) ++by_page[page];
  }
  std::map<std::string, std::size_t> by_object;
  const auto owner = page_owners(server, db);
  for (const auto& [page, n] : by_page) {
    const auto it = owner.find(page);
    by_object[it == owner.end() ? "(free list or header)" : it->second] += n;
  }
  server.stop();
  std::printf("one five-line sale (mean of %d): %.0f frames appended (%.2f MB), %.0f distinct pages; by object:\n",
              kSales, double(frames) / kSales, double(frames) * 4120 / kSales / 1048576.0, double(distinct) / kSales);
  std::vector<std::pair<std::size_t, std::string>> sorted;
  for (const auto& [name, n] : by_object) sorted.push_back({n, name});
  std::sort(sorted.rbegin(), sorted.rend());
  for (const auto& [n, name] : sorted) std::printf("  %6.1f  %s\n", double(n) / kSales, name.c_str());
}

}  // namespace

int run(int argc, char** argv) {
  const BenchArgs args = parse_bench_args(argc, argv);
  const SaleShop shop{.products = args.number(0, 20000), .customers = 2000};
  const int orders = args.number(1, 100000);
  const int sales = args.number(2, 400);
  const int turns = args.number(3, 2);
  const char* env_dir = std::getenv("MIREL_BENCH_SHOP_DIR");
  std::optional<BenchDir> temp;
  ShopServer server;
  if (!args.words.empty()) server.root = args.words[0];
  else if (env_dir && *env_dir) server.root = env_dir;
  else server.root = temp.emplace("log-bound-bench").fresh_file();
  ensure_shop(server, shop, orders);
  print_turn("backup", sell(server, shop, sales, true, When::DuringStartupBackup, 0));
  for (int t = 1; t <= turns; ++t) {
    if (kServerHasTestHooks)
      print_turn("no bound", sell(server, shop, sales, false, When::AfterStartupBackup, 2 * t));
    print_turn("bounded", sell(server, shop, sales, true, When::AfterStartupBackup, 2 * t + 1));
  }
  if (kServerHasTestHooks)
    where_a_sale_writes(server, shop);
  else
    std::printf("the turns without the bound and the frames of one sale need a server with the test hooks: "
                "configure the benchmarks' build with -DMIREL_TEST_HOOKS=ON\n");
  return 0;
}

}  // namespace log_bound_bench

MIREL_BENCH(log_bound,
            "[products] [orders] [sales] [turns]: one client selling back to back with the log's bound and without "
            "it, in turns on one shop: median, p99 and longest sale, the log's sizes, the stop and the next start; "
            "then the frames and pages one sale writes, by table and index.",
            log_bound_bench::run)
