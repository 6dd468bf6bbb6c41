// Readers that give way, on the server program (a child process) over the
// sale benchmarks' shop: clients reading back to back (reports on the
// snapshot road, some of them exporting the year's sales) beside clients
// selling five-line sales back to back.
// - log: for `seconds`, the -wal's size every 10 s and at most, the sales'
//   and the reads' answers, a read's wait at the readers' gate (the phase
//   log's "gate", p99 and longest), then the -wal 1, 2 and 5 s after the
//   readers stopped while the sales go on.
// - swap: a restore of a backup and a reset, each alone and asked under the
//   same load (after 5 s of it): their answers' times.
// - stop: SIGTERM 0.3 s into a backup and into an export: the time to the
//   process's exit.
//
// Words: `lists` has the readers that do not export read the sale list's
// and the debt list's first pages in turn instead of the report screens;
// `days=N` has the exporters export the sales of the year's first N days
// instead of the whole year (66: some 18,000 of 100,000); `folder=PATH`
// keeps the shop there for later runs (kept_shop.hpp; each run on a copy).
//
//   readers_give_way [products=20000] [orders=100000] [seconds=300]
//                    [readers=16] [exporters=4] [sellers=4] [phases=7: 1 log, 2 swap, 4 stop]
//                    [lists] [days=N] [folder=PATH]
#include <fmt/format.h>
#include <httplib.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

#include "answer_times.hpp"
#include "bench_common.hpp"
#include "bench_registry.hpp"
#include "kept_shop.hpp"
#include "served_backup.hpp"
#include "served_sale_shop.hpp"
#include "store/open.hpp"

namespace readers_give_way_bench {

using namespace mirel;
using namespace mirel::bench;
namespace fs = std::filesystem;

namespace {


// What the readers ask, the exporters' range and the rest of the load.
struct Settings {
  int seconds, readers, exporters, sellers;
  bool lists = false;
  Json range{{"startTime", kSaleYearStart}, {"endTime", kSaleYearEnd}};
};

const std::vector<std::string> kLists = {"/sellOrder/list?page=1", "/contact/debt"};
const std::vector<std::string> kScreens = {
    std::string("/notify/report/saleProfit/category?startTime=") + url_encoded(kSaleYearStart) +
        "&endTime=" + url_encoded(kSaleYearEnd),
    "/notify/report/debt/contact?sortBy=totalRemain",
    "/sellOrder/list?page=40",
    "/contact/debt",
    "/accounting/s1a?taxTimeKey=2024-Q2",
};

std::uintmax_t size_or_zero(const fs::path& path) {
  std::error_code ec;
  const auto size = fs::file_size(path, ec);
  return ec ? 0 : size;
}

double mb(std::uintmax_t bytes) { return double(bytes) / (1 << 20); }

using Times = AnswerTimes;

// Readers, exporters and sellers back to back until stop_readers() and
// stop_sellers().
class Load {
 public:
  Load(const ShopServer& server, const std::string& token, const SaleShop& shop, const Settings& s)
      : server_(server), token_(token), pages_(s.lists ? kLists : kScreens), range_(s.range) {
    for (int i = 0; i < s.readers; ++i)
      readers_.emplace_back([this, i, exporters = s.exporters] { read(i < exporters, i); });
    for (int i = 0; i < s.sellers; ++i) sellers_.emplace_back([this, i, &shop] { sell(shop, i); });
  }
  ~Load() {
    stop_readers();
    stop_sellers();
  }
  void stop_readers() { stop(reading_, readers_); }
  void stop_sellers() { stop(selling_, sellers_); }
  Times reports, exports, sales;

 private:
  static void stop(std::atomic<bool>& running, std::vector<std::thread>& threads) {
    running = false;
    for (auto& t : threads)
      if (t.joinable()) t.join();
  }
  void read(bool exporting, int i) {
    ShellClient c("127.0.0.1", server_.port);
    c.set_read_timeout(std::chrono::seconds(300));
    for (std::size_t round = i; reading_; ++round) {
      const auto at = Clock::now();
      const Json reply = exporting ? server_.post(c, "/tool/sellOrder/exportAsync", range_, token_)
                                   : server_.get(c, pages_[round % pages_.size()], token_);
      Times& into = exporting ? exports : reports;
      if (!reply.is_object() || !reply["error"].is_null()) {
        if (into.failures++ < 2) std::fprintf(stderr, "read refused: %s\n", reply.dump().substr(0, 200).c_str());
      } else {
        into.add(ms_since(at));
      }
    }
  }
  void sell(const SaleShop& shop, int i) {
    ShellClient c("127.0.0.1", server_.port);
    c.set_read_timeout(std::chrono::seconds(60));
    for (int round = 1000000 * (i + 1); selling_; ++round) {
      const Json body = sale_body(round, shop, sale_customer_id(round % shop.customers), 5, round % 7 == 3);
      const auto at = Clock::now();
      const Json reply = server_.post(c, "/sellOrder/create", body, token_);
      if (!reply.is_object() || !reply["error"].is_null()) {
        if (sales.failures++ < 2) std::fprintf(stderr, "sale refused: %s\n", reply.dump().substr(0, 200).c_str());
      } else {
        sales.add(ms_since(at));
      }
    }
  }

  const ShopServer& server_;
  std::string token_;
  const std::vector<std::string>& pages_;
  Json range_;
  std::atomic<bool> reading_{true}, selling_{true};
  std::vector<std::thread> readers_, sellers_;
};

// The gate waits (ms) of the snapshot reads the phase log holds from byte
// `from` on, but the `longest_work` reads whose work took longest (the
// exports: their lines do not name the route, and an export's work is
// seconds where a page's is milliseconds): p99 and longest.
std::pair<double, double> gate_waits(const fs::path& log, std::streamoff from, std::size_t longest_work = 0) {
  std::ifstream in(log);
  in.seekg(from);
  std::vector<std::pair<double, double>> reads;  // work, gate
  const auto field = [](const std::string& line, const char* name) {
    const auto at = line.find(name);
    return at == std::string::npos ? 0.0 : std::atof(line.c_str() + at + std::strlen(name)) / 1e6;
  };
  for (std::string line; std::getline(in, line);)
    if (line.find(" gate=") != std::string::npos) reads.emplace_back(field(line, " work="), field(line, " gate="));
  std::sort(reads.begin(), reads.end());
  reads.resize(reads.size() - std::min(longest_work, reads.size()));
  std::vector<double> waits;
  for (const auto& [work, gate] : reads) waits.push_back(gate);
  return {at_fraction(waits, 0.99), at_fraction(waits, 1.0)};
}

// The checkpointer's restarts the phase log holds from byte `from` on (its
// "restart ..." lines, store/log_restart.cpp): how many ended how, the
// gate's longest time shut to brief reads in each (p99, longest) and the
// line of the longest in ms.
std::string restart_figures(const fs::path& log, std::streamoff from) {
  std::ifstream in(log);
  in.seekg(from);
  std::map<std::string, int> outcomes;
  std::vector<double> shut;
  double longest = -1;
  std::string longest_line;
  for (std::string line; std::getline(in, line);) {
    if (!line.starts_with("restart ")) continue;
    std::istringstream words(line.substr(8));
    std::string text;
    double this_shut = 0;
    for (std::string word; words >> word;) {
      const auto eq = word.find('=');
      const std::string name = word.substr(0, eq), value = word.substr(eq + 1);
      if (name == "outcome") {
        ++outcomes[value];
        text += " " + value;
      } else if (name.ends_with("_count")) {
        text += " " + name + " " + value;
      } else {
        const double ms = std::atof(value.c_str()) / 1e6;
        if (name == "shut_longest") this_shut = ms;
        text += fmt::format(" {} {:.0f}", name, ms);
      }
    }
    shut.push_back(this_shut);
    if (this_shut > longest) longest = this_shut, longest_line = text;
  }
  std::string out = fmt::format("{} restarts tried (", shut.size());
  for (const auto& [outcome, n] : outcomes) out += fmt::format("{} {}, ", outcome, n);
  if (!outcomes.empty()) out.resize(out.size() - 2);
  out += fmt::format("); the gate shut to brief reads: p99 {:.0f} ms, longest {:.0f} ms:{}", at_fraction(shut, 0.99),
                     at_fraction(shut, 1.0), longest_line);
  return out;
}

void log_phase(const ShopServer& server, const std::string& token, const SaleShop& shop, const Settings& s,
               const fs::path& phase_log) {
  const fs::path wal = server.root / "data" / "mirel.db-wal";
  const auto from = static_cast<std::streamoff>(size_or_zero(phase_log));
  std::printf("log: %d readers (%d exporting the sales of %s to %s, the others reading %s) and %d sellers back to "
              "back for %d s\n",
              s.readers, s.exporters, s.range["startTime"].get<std::string>().c_str(),
              s.range["endTime"].get<std::string>().c_str(), s.lists ? "two list pages" : "five report screens",
              s.sellers, s.seconds);
  Load load(server, token, shop, s);
  std::uintmax_t largest = 0;
  const auto start = Clock::now();
  std::string every_10s;
  for (int tick = 1; ms_since(start) < s.seconds * 1000.0; ++tick) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    largest = std::max(largest, size_or_zero(wal));
    if (tick % 100 == 0) every_10s += " " + std::to_string(int(mb(size_or_zero(wal))));
  }
  const auto stopped = Clock::now();
  load.stop_readers();
  const auto reads_ended = Clock::now();
  const double readers_ended_ms = ms_since(stopped);
  std::string after;
  for (int at_ms : {1000, 2000, 5000}) {
    std::this_thread::sleep_until(reads_ended + std::chrono::milliseconds(at_ms));
    after += " " + std::to_string(int(mb(size_or_zero(wal))));
  }
  load.stop_sellers();
  const auto [gate_p99, gate_longest] = gate_waits(phase_log, from);
  const std::size_t exports = load.exports.copy().size() + std::size_t(load.exports.failures) + std::size_t(s.exporters);
  const auto [brief_p99, brief_longest] = gate_waits(phase_log, from, exports);
  std::printf("  -wal every 10 s (MB):%s\n  -wal at most %.0f MB; 1, 2, 5 s after the last read ended (MB):%s\n",
              every_10s.c_str(), mb(largest), after.c_str());
  std::printf("  the reads in flight took %.0f ms to end after the readers were told to stop\n", readers_ended_ms);
  std::printf("  a read's wait at the gate: p99 %.1f ms, longest %.1f ms; the exports' %zu lines left out (a short "
              "read's): p99 %.1f ms, longest %.1f ms\n",
              gate_p99, gate_longest, exports, brief_p99, brief_longest);
  std::printf("  sales   %s\n  reports %s\n  exports %s\n", load.sales.row().c_str(), load.reports.row().c_str(),
              load.exports.row().c_str());
  std::printf("  %s\n", restart_figures(phase_log, from).c_str());
}

double reset(const ShopServer& server) {
  ShellClient c("127.0.0.1", server.port);
  c.set_read_timeout(std::chrono::seconds(600));
  const auto at = Clock::now();
  const Json reply = server.post(c, "/local/reset", Json::object());
  const double ms = ms_since(at);
  if (!reply.is_object() || !reply["error"].is_null()) die("reset refused: " + reply.dump().substr(0, 200));
  return ms;
}

// The token of a new session: unlocked, or (after a reset) a new shop set up.
std::string session_of(const ShopServer& server, bool set_up) {
  ShellClient c("127.0.0.1", server.port);
  const Json made = set_up ? server.post(c, "/local/setup", {{"shopName", "Bench"}, {"pin", "1234"}})
                           : server.post(c, "/local/unlock", {{"pin", "1234"}});
  if (!made.is_object() || !made["token"].is_string()) die("no session: " + made.dump().substr(0, 200));
  return made["token"];
}

std::string make_backup(const ShopServer& server, const std::string& token) {
  auto [bytes, ms] = served_backup(server, token);
  std::printf("swap: a backup alone took %.0f ms\n", ms);
  return std::move(bytes);
}

// `swap()`'s time after 5 s of the load.
template <class Swap>
double under_load(const ShopServer& server, const std::string& token, const SaleShop& shop, const Settings& s,
                  Swap swap) {
  Load load(server, token, shop, s);
  std::this_thread::sleep_for(std::chrono::seconds(5));
  return swap();
}

void swap_phase(const ShopServer& server, std::string token, const SaleShop& shop, const Settings& s) {
  const std::string backup = make_backup(server, token);
  const double restore_alone = served_restore(server, token, backup);
  token = session_of(server, false);
  const double restore_loaded = under_load(server, token, shop, s, [&] { return served_restore(server, token, backup); });
  token = session_of(server, false);
  const double reset_loaded = under_load(server, token, shop, s, [&] { return reset(server); });
  token = session_of(server, true);
  (void)served_restore(server, token, backup);
  const double reset_alone = reset(server);
  token = session_of(server, true);
  (void)served_restore(server, token, backup);
  std::printf("  restore alone %.0f ms, under the load %.0f ms; reset alone %.0f ms, under the load %.0f ms\n",
              restore_alone, restore_loaded, reset_alone, reset_loaded);
}

// SIGTERM `after` into the request at `path` (run on a thread): the time to
// the process's exit (ms). The server is started again after.
double stop_during(ShopServer& server, const std::string& path, const Json& body) {
  const std::string token = session_of(server, false);
  std::thread request([&] {
    ShellClient c("127.0.0.1", server.port);
    c.set_read_timeout(std::chrono::seconds(600));
    (void)server.post(c, path, body, token);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const auto at = Clock::now();
  ::kill(server.pid, SIGTERM);
  int status = 0;
  ::waitpid(server.pid, &status, 0);
  const double ms = ms_since(at);
  request.join();
  server.start();
  return ms;
}

void stop_phase(ShopServer& server) {
  const Json range{{"startTime", kSaleYearStart}, {"endTime", kSaleYearEnd}};
  const double backup = stop_during(server, "/local/backup", Json::object());
  const double exporting = stop_during(server, "/tool/sellOrder/exportAsync", range);
  std::printf("stop: SIGTERM 0.3 s into a backup: exited after %.0f ms; into the year's sales export: %.0f ms\n",
              backup, exporting);
}

}  // namespace

int run(int argc, char** argv) {
  const BenchArgs args = parse_bench_args(argc, argv);
  const SaleShop shop{.products = args.number(0, 20000), .customers = 2000};
  const int orders = args.number(1, 100000);
  Settings settings{args.number(2, 300), args.number(3, 16), args.number(4, 4), args.number(5, 4)};
  const int phases = args.number(6, 7);
  settings.lists = args.has_word("lists");
  std::optional<BenchDir> temp;
  ShopServer kept;
  for (const std::string& w : args.words) {
    if (w.starts_with("days=")) settings.range["endTime"] = past_sale_time(0, 1, std::atoi(w.c_str() + 5));
    if (w.starts_with("folder=")) kept.root = w.substr(7);
  }
  if (kept.root.empty()) kept.root = temp.emplace("readers-give-way-bench").fresh_file();
  ensure_shop(kept, shop, orders);
  BenchDir dir("readers-give-way-work");
  ShopServer server = copy_of_kept_shop(kept, dir.fresh_file());
  ::sync();  // the shop just written goes to the disk before the measurement
  const fs::path phase_log = dir.fresh_file();
  ::setenv("MIREL_PHASE_LOG", phase_log.c_str(), 1);
  server.start();
  ::unsetenv("MIREL_PHASE_LOG");
  // The start-up backup holds the log until it ends: the load begins after it.
  wait_for_startup_backup(server);
  const std::string token = unlock_served_shop(server);
  if (phases & 1) log_phase(server, token, shop, settings, phase_log);
  if (phases & 4) stop_phase(server);
  if (phases & 2) swap_phase(server, unlock_served_shop(server), shop, settings);
  server.stop();
  return 0;
}

}  // namespace readers_give_way_bench

MIREL_BENCH(readers_give_way,
            "[products=20000] [orders=100000] [seconds=300] [readers=16] [exporters=4] [sellers=4] [phases=7] "
            "[lists] [days=N] [folder=PATH]: clients reading back to back (some exporting the year's sales or its "
            "first N days, the others reading report screens or list pages) beside clients selling, through the server program: the "
            "-wal's size, the reads' wait at the readers' gate, a restore and a reset under that load against "
            "alone, and a stop during a backup or an export.",
            readers_give_way_bench::run)
