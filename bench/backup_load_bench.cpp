// Backups, exports and restores while the counter sells, against the server
// program on a shop built as sale_shop.hpp builds one: one client posts
// sales without a pause and another asks a sell-order list page every 50 ms,
// at rest and during each job. Prints the longest wait of any request, a
// sale's 99th percentile against at rest, the server's peak resident
// memory, the backup's time against a start-up backup's copy of the same
// shop and against the server's own start-up backup (which every start
// makes; the jobs wait until it has ended), and the first answer after start. The shop is kept in the folder
// given (or MIREL_BENCH_SHOP_DIR) and reused by later runs; without one it
// is built in a temporary folder. The server runs with its phase clock on
// (MIREL_PHASE_LOG, base/phase_clock.hpp): each job also prints the phases
// of its slowest request and the most the machine held as dirty or
// written-back file pages (/proc/meminfo) while it ran, and the write-ahead
// log's largest size during it and its size a few seconds after, with the
// longest wait of those seconds (the clients go on selling and listing).
//
// With padding asked, the shop is first made large cheaply, once per
// folder: `pad_db_mib` MiB of rows of 1 MiB in a table of their own
// ("BenchPadding", counted again in the restored shop) and `pad_image_mib`
// MiB of image files; the restore then runs beside the clients too, and the
// server's resident peak (VmHWM) and the restored shop's check are printed.
//
// With `backup_seconds` asked, two clients then post backups back to back
// for that long beside the seller and the lister (each file removed once
// answered): the write-ahead log's largest size, every 20 ms, and how many
// of its samples of each second passed 256 MB.
//
//   mirel-bench backup_load [products=2000] [orders=10000] [pad_db_mib=0] [pad_image_mib=0] [backup_seconds=0] [folder]
#include <fmt/format.h>
#include <httplib.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <thread>

#include "bench_common.hpp"
#include "bench_registry.hpp"
#include "log_watch.hpp"
#include "sale_shop.hpp"
#include "served_backup.hpp"
#include "kept_shop.hpp"
#include "shop_server.hpp"
#include "store/open.hpp"
#include "store/database_copy.hpp"

namespace backup_load_bench {
using namespace mirel;
using namespace mirel::bench;
namespace fs = std::filesystem;

struct Figures {
  double job_ms = 0, longest_ms = 0, longest_sale_ms = 0, sale_p50_ms = 0, sale_p99_ms = 0;
  long peak_kb = 0, dirty_kb = 0;
  // The write-ahead log during the job and kLogSettleTime after it, and the
  // longest wait of a request in that time after, while its checkpoints
  // bring the log back.
  std::uintmax_t log_largest = 0, log_after = 0;
  double after_longest_ms = 0;
  std::string slowest;  // the phase line of the slowest request
  std::size_t sales = 0, lists = 0, failures = 0;
};

// The `percent`th percentile of `v` (0 when empty).
double percentile(std::vector<double> v, std::size_t percent) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, v.size() * percent / 100)];
}

// Dirty plus Writeback of /proc/meminfo, in KiB: file pages the kernel has
// still to write, which past its limits make every writer wait.
long unwritten_kb() {
  std::ifstream info("/proc/meminfo");
  long kb = 0;
  for (std::string line; std::getline(info, line);)
    if (line.starts_with("Dirty:") || line.starts_with("Writeback:")) kb += std::atol(line.c_str() + line.find(':') + 1);
  return kb;
}

// The line with the largest total among the phase lines from byte `from` of
// `log` on of the requests that waited for the database lock (the job's own
// request does not), in milliseconds.
std::string slowest_phase_line(const fs::path& log, std::streamoff from) {
  std::ifstream in(log);
  in.seekg(from);
  double most = -1;
  std::string out;
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string text;
    double total = 0;
    for (std::string word; words >> word;) {
      const auto eq = word.find('=');
      if (eq == std::string::npos || word.starts_with("route=")) continue;
      const double ms = std::atof(word.c_str() + eq + 1) / 1e6;
      if (word.starts_with("total=")) total = ms;
      text += fmt::format(" {} {:.1f}", word.substr(0, eq), ms);
    }
    if (text.find(" lock ") != std::string::npos && total > most) most = total, out = text;
  }
  return out;
}

std::streamoff size_or_zero(const fs::path& path) {
  std::error_code ec;
  const auto size = fs::file_size(path, ec);
  return ec ? 0 : static_cast<std::streamoff>(size);
}

fs::path phase_log_of(const ShopServer& server) { return server.root / "phase.log"; }

// Runs `job` while the two clients work and the memory is sampled.
Figures under_load(const ShopServer& server, const std::string& token, const SaleShop& shop,
                   const std::function<void()>& job) {
  std::atomic<bool> running{true};
  std::mutex m;
  Figures f;
  std::vector<double> sales, all;
  std::atomic<long> peak{0};
  std::atomic<bool> after{false};
  auto note = [&](double ms, bool ok, bool sale) {
    std::lock_guard lock(m);
    if (after) {
      f.after_longest_ms = std::max(f.after_longest_ms, ms);
      return;
    }
    all.push_back(ms);
    if (!ok) ++f.failures;
    if (sale) f.longest_sale_ms = std::max(f.longest_sale_ms, ms);
    if (!ok) return;
    if (sale) sales.push_back(ms);
    else ++f.lists;
  };
  std::thread seller([&] {
    ShellClient c("127.0.0.1", server.port);
    c.set_read_timeout(std::chrono::seconds(600));
    for (int n = 0; running; ++n) {
      const Json body = sale_body(900000 + n, shop, sale_customer_id(n % shop.customers), 5, false);
      const auto at = Clock::now();
      const Json reply = server.post(c, "/sellOrder/create", body, token);
      note(ms_since(at), reply.is_object() && reply["error"].is_null(), true);
    }
  });
  std::thread lister([&] {
    ShellClient c("127.0.0.1", server.port);
    c.set_read_timeout(std::chrono::seconds(600));
    while (running) {
      const auto at = Clock::now();
      const Json reply = server.get(c, "/sellOrder/list?page=1", token);
      note(ms_since(at), reply.is_object() && reply["error"].is_null(), false);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  });
  std::thread sampler([&] {
    while (running) {
      peak = std::max(peak.load(), server.resident_kb());
      f.dirty_kb = std::max(f.dirty_kb, unwritten_kb());
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  const std::streamoff log_from = size_or_zero(phase_log_of(server));
  LogWatch log(server.root / "data" / "mirel.db");
  const auto at = Clock::now();
  job();
  f.job_ms = ms_since(at);
  after = true;
  f.log_largest = log.largest();
  f.log_after = log.size_after(kLogSettleTime);
  running = false;
  for (auto* t : {&seller, &lister, &sampler}) t->join();
  f.slowest = slowest_phase_line(phase_log_of(server), log_from);
  f.sales = sales.size();
  f.sale_p50_ms = percentile(sales, 50);
  f.sale_p99_ms = percentile(sales, 99);
  f.longest_ms = all.empty() ? 0 : *std::max_element(all.begin(), all.end());
  f.peak_kb = peak;
  return f;
}

void print(const char* what, const Figures& f, const Figures& rest) {
  std::printf("%-8s %9.0f ms  longest wait %7.1f ms (a sale %7.1f ms)  sale median %5.1f ms (%+.1f at rest)  "
              "p99 %6.1f ms (%+.1f at rest, %.2fx)  peak %5.0f MB  %zu sales, %zu list pages, %zu failed\n",
              what, f.job_ms, f.longest_ms, f.longest_sale_ms, f.sale_p50_ms, f.sale_p50_ms - rest.sale_p50_ms,
              f.sale_p99_ms, f.sale_p99_ms - rest.sale_p99_ms, rest.sale_p99_ms > 0 ? f.sale_p99_ms / rest.sale_p99_ms : 0,
              f.peak_kb / 1024.0, f.sales, f.lists, f.failures);
  std::printf("         unwritten file pages up to %.0f MB; slowest request (ms):%s\n", f.dirty_kb / 1024.0, f.slowest.c_str());
  std::printf("         write-ahead log up to %.1f MB, %.1f MB %.0f s after; longest wait in those seconds %.1f ms\n",
              mib(f.log_largest), mib(f.log_after), kLogSettleTime.count() / 1000.0, f.after_longest_ms);
}

// Two clients posting backups back to back for `seconds` beside the
// seller and the lister (under_load); each file is removed once answered.
void backups_back_to_back(const ShopServer& server, const std::string& token, const SaleShop& shop,
                          const Figures& rest, int seconds) {
  const fs::path exports = server.root / "data" / "mirel-exports";
  std::atomic<int> made{0}, failed{0};
  std::atomic<long> over{0}, samples{0};
  const auto end = Clock::now() + std::chrono::seconds(seconds);
  const Figures backups = under_load(server, token, shop, [&] {
    std::atomic<bool> going{true};
    std::thread watcher([&] {
      LogWatch log(server.root / "data" / "mirel.db");
      while (going) {
        ++samples;
        if (log.now() > (std::uintmax_t(256) << 20)) ++over;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    });
    std::vector<std::thread> clients;
    for (int i = 0; i < 2; ++i)
      clients.emplace_back([&] {
        ShellClient c("127.0.0.1", server.port);
        c.set_read_timeout(std::chrono::seconds(600));
        while (Clock::now() < end) {
          const Json answer = server.post(c, "/local/backup", Json::object(), token);
          if (!answer.is_object() || !answer["fileName"].is_string()) {
            ++failed;
            continue;
          }
          ++made;
          std::error_code ec;
          fs::remove(exports / answer["fileName"].get<std::string>(), ec);
        }
      });
    for (auto& t : clients) t.join();
    going = false;
    watcher.join();
  });
  print("backups", backups, rest);
  std::printf("         %d backups back to back in %d s (%d failed); the log over 256 MB in %ld of %ld samples\n",
              made.load(), seconds, failed.load(), over.load(), samples.load());
}

// A start-up backup's copy (snapshot_export on a connection of its own) of
// the shop, with the server stopped.
double startup_copy_ms(const ShopServer& server) {
  const std::string key = server.db_key();
  DbConn conn = check(open_encrypted(server.root / "data" / "mirel.db", key), "open");
  const fs::path target = server.root / "startup-copy.db";
  fs::remove(target);
  const auto at = Clock::now();
  check(snapshot_export(conn, target, key), "start-up copy");
  const double ms = ms_since(at);
  fs::remove(target);
  return ms;
}

void remove_entries(const fs::path& folder, std::string_view prefix) {
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (it->path().filename().string().starts_with(prefix)) fs::remove_all(it->path(), ec);
}

// Makes the kept shop large, once (a note in the folder says it was): rows
// of 1 MiB of random bytes in "BenchPadding", written in batches of 64, and
// image files of 64 MiB.
void pad_shop(const ShopServer& server, int db_mib, int image_mib) {
  const fs::path note = server.root / "padded.txt";
  const std::string wanted = fmt::format("{} {}", db_mib, image_mib);
  if (fs::exists(note)) {
    if (read_file_text(note) != wanted) die(server.root.string() + " is padded otherwise: name another folder");
    return;
  }
  const auto at = Clock::now();
  DbConn conn = check(open_encrypted(server.root / "data" / "mirel.db", server.db_key()), "open");
  check(conn.exec("CREATE TABLE IF NOT EXISTS BenchPadding (id INTEGER PRIMARY KEY, pad BLOB NOT NULL)"), "padding");
  for (int done = 0; done < db_mib; done += 64)
    check(conn.exec(fmt::format("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < {}) "
                                "INSERT INTO BenchPadding (pad) SELECT randomblob(1048576) FROM n",
                                std::min(64, db_mib - done))),
          "padding rows");
  check(conn.exec("PRAGMA wal_checkpoint(TRUNCATE)"), "checkpoint");
  std::string block(64u << 20, '\0');
  std::uint32_t x = 2463534242u;
  for (auto& c : block) x ^= x << 13, x ^= x >> 17, x ^= x << 5, c = static_cast<char>(x);
  fs::create_directories(server.root / "data" / "mirel-images");
  for (int i = 0; i * 64 < image_mib; ++i) {
    block[0] = static_cast<char>(i);  // no two files alike
    std::ofstream(server.root / "data" / "mirel-images" / fmt::format("pad-{:04}.png", i), std::ios::binary)
        .write(block.data(), static_cast<std::streamsize>(block.size()));
  }
  std::ofstream(note) << wanted;
  std::printf("shop padded with %d MiB of rows and %d MiB of images in %.0f s\n", db_mib, image_mib, ms_since(at) / 1000);
}

// The restored shop, the server stopped: its padding rows and quick check.
void check_restored(const ShopServer& server, int db_mib) {
  DbConn conn = check(open_encrypted(server.root / "data" / "mirel.db", server.db_key()), "open");
  const auto rows = check(conn.query_text("SELECT count(*) FROM BenchPadding"), "count");
  const auto ok = check(conn.query_text("PRAGMA quick_check"), "quick check");
  const int expected = db_mib;
  std::printf("restored shop: %s padding rows (%d made), quick_check %s\n", rows ? rows->c_str() : "-", expected,
              ok ? ok->c_str() : "-");
  if (!rows || std::stoi(*rows) != expected || !ok || *ok != "ok") die("the restored shop differs");
}

int run(int argc, char** argv) {
  const BenchArgs args = parse_bench_args(argc, argv);
  const SaleShop shop{.products = args.number(0, 2000), .customers = 2000};
  const int orders = args.number(1, 10000);
  const int pad_db_mib = args.number(2, 0), pad_image_mib = args.number(3, 0);
  const bool padded = pad_db_mib > 0 || pad_image_mib > 0;
  const char* env_dir = std::getenv("MIREL_BENCH_SHOP_DIR");
  std::optional<BenchDir> temp;
  ShopServer server;
  if (!args.words.empty()) server.root = args.words[0];
  else if (env_dir && *env_dir) server.root = env_dir;
  else server.root = temp.emplace("backup-load-bench").fresh_file();
  ensure_shop(server, shop, orders);
  if (padded) pad_shop(server, pad_db_mib, pad_image_mib);

  fs::remove(phase_log_of(server));
  ::setenv("MIREL_PHASE_LOG", phase_log_of(server).c_str(), 1);
  const double first_ms = server.start();
  ::unsetenv("MIREL_PHASE_LOG");
  ShellClient c("127.0.0.1", server.port);
  c.set_read_timeout(std::chrono::seconds(600));
  c.set_write_timeout(std::chrono::seconds(600));  // a restore's upload may stall behind the disk
  auto at = Clock::now();
  const Json unlocked = server.post(c, "/local/unlock", {{"pin", "1234"}});
  const double unlock_ms = ms_since(at);
  if (!unlocked.is_object() || !unlocked["token"].is_string()) die("unlock failed");
  std::string token = unlocked["token"];
  std::printf("first answer after start %.0f ms, first database answer (unlock) %.0f ms; shop folder %s\n", first_ms,
              unlock_ms, server.root.c_str());
  // The server's own start-up backup (from the start to its log line), at rest.
  const double startup_backup_ms = first_ms + unlock_ms + wait_for_startup_backup(server);
  std::printf("start-up backup %.0f ms from the start\n", startup_backup_ms);

  const Figures rest = under_load(server, token, shop, [] { std::this_thread::sleep_for(std::chrono::seconds(5)); });
  print("at rest", rest, rest);
  std::string backup_name;
  const Figures backup = under_load(server, token, shop, [&] {
    const Json made = server.post(c, "/local/backup", Json::object(), token);
    if (!made.is_object() || !made["fileName"].is_string()) die("backup failed: " + made.dump());
    backup_name = made["fileName"];
  });
  print("backup", backup, rest);
  const Figures exported = under_load(server, token, shop, [&] {
    const Json body = {{"startTime", "2024-01-01T00:00:00.000Z"}, {"endTime", "2025-12-31T23:59:59.999Z"}};
    const Json job = server.post(c, "/tool/sellOrder/exportAsync", body, token);
    const std::string id = job.value("jobId", "");
    while (!id.empty()) {
      const Json status = server.get(c, "/tool/sellOrder/exportStatus?jobId=" + id, token);
      if (status.value("status", "") != "" && status.value("status", "") != "pending") break;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  print("export", exported, rest);
  if (const int seconds = args.number(4, 0); seconds > 0) backups_back_to_back(server, token, shop, rest, seconds);

  const fs::path exports = server.root / "data" / "mirel-exports";
  const fs::path file = exports / backup_name;
  const auto file_size = fs::file_size(file);
  if (padded) {
    // Beside the clients, as the backup ran.
    const Figures restore = under_load(server, token, shop, [&] { (void)served_restore_file(server, token, file); });
    print("restore", restore, rest);
  } else {
    std::atomic<bool> restoring{true};
    std::atomic<long> restore_peak{0};
    std::thread sampler([&] {
      while (restoring) {
        restore_peak = std::max(restore_peak.load(), server.resident_kb());
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    });
    const double restore_ms = served_restore_file(server, token, file);  // dies unless the restore succeeded
    restoring = false;
    sampler.join();
    std::printf("restore  %9.0f ms  peak %5.0f MB  (ok)\n", restore_ms, restore_peak / 1024.0);
  }
  std::printf("server resident peak (VmHWM) over the run %.0f MB\n", server.resident_peak_kb() / 1024.0);
  server.stop();
  if (padded) check_restored(server, pad_db_mib);
  remove_entries(exports, "mirel-backup-");
  remove_entries(server.root / "data" / "mirel-backups", "");

  const double copy_ms = startup_copy_ms(server);
  std::printf("backup %.0f ms against a start-up copy %.0f ms: %.2fx, against this start's start-up backup: %.2fx; "
              "backup file %.0f MB\n",
              backup.job_ms, copy_ms, backup.job_ms / copy_ms, backup.job_ms / startup_backup_ms, file_size / 1048576.0);
  return 0;
}

}  // namespace backup_load_bench

MIREL_BENCH(backup_load,
            "[products=2000] [orders=10000] [pad_db_mib=0] [pad_image_mib=0] [backup_seconds=0] [folder]: backup, "
            "export and restore while the counter sells",
            backup_load_bench::run)
