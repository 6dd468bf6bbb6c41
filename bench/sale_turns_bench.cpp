// The sale against other builds of the server, in turns on copies of one
// shop (the sale benchmarks' shop: 20,000 products, 100,000 past sales):
// each server started on its own copy and left to end its start-up backup,
// then per round each server in turn takes `sales` five-line sales back to
// back from one client over HTTP, so that the machine's load weighs on all
// alike. Per server: the sale's median, 99th percentile, longest and the
// sales over 200 ms, the bytes the server process wrote per sale
// (/proc/<pid>/io: write_bytes, the page-cache memory its writes dirtied,
// and wchar, what it handed to write()), the log's frames per sale, the
// times the log started over and the -wal's largest size.
//
// A server program named on the command line runs on its copy with the
// shop's triggers and indexes that its own first run does not make dropped
// (found on a shop that program sets up afresh), so that an earlier build
// pays for its own tables only. A word "drop:NAME[,NAME...]" adds this build
// once more with the triggers whose names begin with one of the NAMEs
// dropped once it has started (its start makes them again): the cost of
// those kept tables per sale, against this build with them.
//
// With the word "paced" each server instead sells at each pace of
// kPaces (sales a second; 0: back to back) for kPacedSeconds, in turns, and
// the -wal's largest size at each pace is printed: one client's pace must
// not let the log run away.
//
// The shop is built in the folder of the word `folder=PATH` (or
// MIREL_BENCH_SHOP_DIR) when given and reused by later runs (its copies are
// made afresh every run); `shape=packed` builds its history into the year's
// last 33 hours (sale_shop.hpp's shapes; a folder keeps the shape it was
// built with).
//
//   sale_turns [products=20000] [orders=100000] [sales=400] [rounds=3] [shape=spread|packed]
//              [folder=PATH] [paced] [drop:NAMES...] [programs...]
#include <httplib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "bench_common.hpp"
#include "bench_registry.hpp"
#include "kept_shop.hpp"
#include "log_watch.hpp"
#include "sale_shop.hpp"
#include "served_sale_shop.hpp"
#include "shop_server.hpp"
#include "store/open.hpp"

namespace sale_turns_bench {

using namespace mirel;
using namespace mirel::bench;
namespace fs = std::filesystem;

namespace {

// The paces of the paced mode, sales a second (0: back to back), and how
// long each is held.
constexpr int kPaces[] = {20, 50, 100, 0};
constexpr int kPacedSeconds = 15;

struct Server {
  std::string label;
  ShopServer server;
  std::vector<std::string> drop_after_start;  // trigger name prefixes
  std::string token;
  std::unique_ptr<httplib::Client> client;
  std::vector<double> sales;  // ms, over every round
  std::vector<double> frames;  // the log's frames each sale appended (sales the log did not start over in)
  int log_restarts = 0;  // sales after which the log held fewer frames than before (it started over)
  std::uint64_t write_bytes = 0, wchar = 0, sold = 0;
  std::uintmax_t log_largest = 0;
  std::map<int, std::pair<double, std::uintmax_t>> paced;  // pace -> (sales a second reached, log largest)
};

// Every server started, so that a failure stops them before the entry dies.
std::vector<std::unique_ptr<Server>>* started_servers = nullptr;

[[noreturn]] void stop_all_and_die(const std::string& what) {
  if (started_servers)
    for (auto& s : *started_servers)
      if (s->server.pid > 0) s->server.stop();
  die(what);
}

// write_bytes and wchar of the process now.
std::pair<std::uint64_t, std::uint64_t> process_writes(pid_t pid) {
  std::ifstream io("/proc/" + std::to_string(pid) + "/io");
  std::uint64_t write_bytes = 0, wchar = 0;
  for (std::string line; std::getline(io, line);) {
    if (line.rfind("write_bytes:", 0) == 0) write_bytes = std::stoull(line.substr(12));
    if (line.rfind("wchar:", 0) == 0) wchar = std::stoull(line.substr(6));
  }
  return {write_bytes, wchar};
}

using Objects = std::set<std::pair<std::string, std::string>>;  // (type, name)

Objects schema_objects(DbConn& conn) {
  Objects out;
  auto st = check(conn.prepare_uncached("SELECT type, name FROM sqlite_master WHERE type IN ('index', 'trigger') AND "
                                        "name NOT LIKE 'sqlite_autoindex%'"),
                  "schema");
  while (check(st.step(), "schema row")) out.insert({std::string(st.text_view(0)), std::string(st.text_view(1))});
  return out;
}

// The triggers and indexes `program` makes on a shop it sets up afresh.
Objects objects_of_program(const std::string& program, const fs::path& root) {
  ShopServer fresh;
  fresh.program = program;
  fresh.root = root;
  fs::create_directories(root / "config");
  fresh.start();
  ShellClient c("127.0.0.1", fresh.port);
  const Json made = fresh.post(c, "/local/setup", {{"shopName", "Bench"}, {"pin", "1234"}});
  if (!made.is_object() || !made["shopId"].is_string()) die("set-up failed on " + program);
  fresh.stop();
  DbConn conn = check(open_encrypted(root / "data" / "mirel.db", fresh.db_key()), "open fresh");
  return schema_objects(conn);
}

// Drops from the copy the triggers and indexes not in `keep`; gives their names.
std::vector<std::string> drop_objects_but(const ShopServer& server, const Objects& keep) {
  DbConn conn = check(open_encrypted(server.root / "data" / "mirel.db", server.db_key()), "open copy");
  std::vector<std::string> dropped;
  for (const auto& [type, name] : schema_objects(conn)) {
    if (keep.contains({type, name})) continue;
    check(conn.exec("DROP " + std::string(type == "index" ? "INDEX " : "TRIGGER ") + "\"" + name + "\""), "drop");
    dropped.push_back(name);
  }
  return dropped;
}

// Drops, beside the running server, the triggers whose names begin with one
// of `prefixes` (the server's statements are prepared again on their next run).
int drop_triggers(const ShopServer& server, const std::vector<std::string>& prefixes) {
  DbConn conn = check(open_encrypted(server.root / "data" / "mirel.db", server.db_key()), "open beside");
  int dropped = 0;
  for (const auto& [type, name] : schema_objects(conn))
    for (const std::string& p : prefixes)
      if (type == "trigger" && name.starts_with(p)) {
        check(conn.exec("DROP TRIGGER \"" + name + "\""), "drop trigger");
        ++dropped;
        break;
      }
  return dropped;
}

void start(Server& s) {
  s.server.start();
  s.client = std::make_unique<ShellClient>("127.0.0.1", s.server.port);
  s.client->set_read_timeout(std::chrono::seconds(60));
  const Json unlocked = s.server.post(*s.client, "/local/unlock", {{"pin", "1234"}});
  if (!unlocked.is_object() || !unlocked["token"].is_string()) stop_all_and_die("unlock failed on " + s.label);
  s.token = unlocked["token"];
}

void settle(Server& s) {
  wait_for_startup_backup(s.server);
  if (!s.drop_after_start.empty())
    std::printf("%s: %d triggers dropped\n", s.label.c_str(), drop_triggers(s.server, s.drop_after_start));
}

double sell_one(Server& s, const SaleShop& shop, int round) {
  const Json body = sale_body(round, shop, sale_customer_id(round % shop.customers), 5, round % 7 == 3);
  const auto at = Clock::now();
  const Json reply = s.server.post(*s.client, "/sellOrder/create", body, s.token);
  if (!reply.is_object() || !reply["error"].is_null())
    stop_all_and_die(s.label + " refused: " + reply.dump().substr(0, 300));
  return ms_since(at);
}

// The frames of the log now: the wal-index header's mxFrame (a u32 at byte
// 16 of the -shm file, in the machine's order).
std::int64_t log_frames(const fs::path& db) {
  std::ifstream shm(path_with_suffix(db, "-shm"), std::ios::binary);
  std::uint32_t frames = 0;
  shm.seekg(16);
  if (!shm.read(reinterpret_cast<char*>(&frames), sizeof frames)) return -1;
  return frames;
}

void back_to_back(Server& s, const SaleShop& shop, int sales, int first_round) {
  const fs::path db = s.server.root / "data" / "mirel.db";
  LogWatch log(db);
  const auto [bytes0, chars0] = process_writes(s.server.pid);
  for (int n = 0; n < sales; ++n) {
    const std::int64_t before = log_frames(db);
    s.sales.push_back(sell_one(s, shop, first_round + n));
    const std::int64_t after = log_frames(db);
    if (before >= 0 && after > before) s.frames.push_back(double(after - before));
    if (after >= 0 && after < before) ++s.log_restarts;
  }
  const auto [bytes1, chars1] = process_writes(s.server.pid);
  s.write_bytes += bytes1 - bytes0;
  s.wchar += chars1 - chars0;
  s.sold += static_cast<std::uint64_t>(sales);
  s.log_largest = std::max(s.log_largest, log.largest());
}

void paced(Server& s, const SaleShop& shop, int pace, int first_round) {
  const fs::path db = s.server.root / "data" / "mirel.db";
  LogWatch log(db);
  const auto start = Clock::now();
  const auto end = start + std::chrono::seconds(kPacedSeconds);
  int n = 0;
  for (auto next = start; Clock::now() < end; ++n) {
    if (pace > 0) {
      std::this_thread::sleep_until(next);
      next += std::chrono::microseconds(1000000 / pace);
    }
    (void)sell_one(s, shop, first_round + n);
  }
  const double rate = n / (ms_since(start) / 1000.0);
  auto& [reached, largest] = s.paced[pace];
  reached = std::max(reached, rate);
  largest = std::max(largest, log.largest());
}

}  // namespace

int run(int argc, char** argv) {
  const BenchArgs args = parse_bench_args(argc, argv);
  const SaleShop shop = sale_shop_of_shape(args.number(0, 20000), 2000, args.words);
  const int orders = args.number(1, 100000);
  const int sales = args.number(2, 400);
  const int rounds = args.number(3, 3);
  const bool paced_mode = args.has_word("paced");
  BenchDir dir("sale-turns-bench");
  ShopServer kept;
  const char* env_dir = std::getenv("MIREL_BENCH_SHOP_DIR");
  const auto folder = std::ranges::find_if(args.words, [](const std::string& w) { return w.starts_with("folder="); });
  kept.root = folder != args.words.end() ? fs::path(folder->substr(7))
              : env_dir && *env_dir      ? fs::path(env_dir)
                                         : dir.fresh_file();
  ensure_shop(kept, shop, orders);

  std::vector<std::unique_ptr<Server>> servers;
  const auto add = [&](const std::string& label, const std::string& program) -> Server& {
    auto& s = *servers.emplace_back(std::make_unique<Server>());
    s.label = label;
    s.server.program = program;
    s.server.root = dir.fresh_file();
    copy_shop_folder(kept.root, s.server.root);
    return s;
  };
  add("this build", MIREL_SERVER_BIN);
  for (const std::string& word : args.words) {
    if (word == "paced" || word.starts_with("shape=") || word.starts_with("folder=")) continue;
    if (word.starts_with("drop:")) {
      Server& s = add("this build, " + word, MIREL_SERVER_BIN);
      std::string names = word.substr(5);
      for (std::size_t at = 0; at <= names.size();) {
        const std::size_t comma = std::min(names.find(',', at), names.size());
        if (comma > at) s.drop_after_start.push_back(names.substr(at, comma - at));
        at = comma + 1;
      }
      continue;
    }
    Server& s = add(word, word);
    const Objects own = objects_of_program(word, dir.fresh_file());
    const std::vector<std::string> dropped = drop_objects_but(s.server, own);
    std::printf("%s: %zu triggers and indexes it does not make dropped from its copy:", word.c_str(), dropped.size());
    for (const std::string& name : dropped) std::printf(" %s", name.c_str());
    std::printf("\n");
  }
  started_servers = &servers;
  for (auto& s : servers) start(*s);
  for (auto& s : servers) settle(*s);
  // A few sales each to warm the caches, then the rounds.
  for (std::size_t i = 0; i < servers.size(); ++i)
    for (int n = 0; n < 20; ++n) (void)sell_one(*servers[i], shop, 80000000 + n);
  std::printf("load average at the start: %s", read_file_text("/proc/loadavg").c_str());
  for (int round = 0; round < rounds; ++round)
    for (std::size_t i = 0; i < servers.size(); ++i) {
      const int first = 90000000 + round * 1000000 + int(i) * 100000;
      if (!paced_mode) {
        back_to_back(*servers[i], shop, sales, first);
        continue;
      }
      int at = first;
      for (int pace : kPaces) paced(*servers[i], shop, pace, at += 20000);
    }
  std::printf("load average at the end: %s", read_file_text("/proc/loadavg").c_str());
  for (auto& s : servers) s->server.stop();

  const Server& ours = *servers[0];
  const double our_median = at_fraction(ours.sales, 0.5);
  const double our_bytes = ours.sold ? double(ours.write_bytes) / double(ours.sold) : 0;
  for (const auto& s : servers) {
    if (paced_mode) {
      std::printf("%-48s", s->label.c_str());
      for (const auto& [pace, figures] : s->paced)
        std::printf(" | pace %s: %.0f sales/s, log largest %.1f MB", pace ? std::to_string(pace).c_str() : "max",
                    figures.first, mib(figures.second));
      std::printf("\n");
      continue;
    }
    const double median = at_fraction(s->sales, 0.5);
    const double p99 = at_fraction(s->sales, 0.99);
    const double bytes = s->sold ? double(s->write_bytes) / double(s->sold) : 0;
    const auto over_200 = std::ranges::count_if(s->sales, [](double ms) { return ms > 200; });
    std::printf(
        "%-48s %zu sales: median %.2f ms (this build / it %.2f), p99 %.2f ms (%.1fx its median), longest %.2f ms, "
        "%td over 200 ms; per sale write_bytes %.0f KB (this build / it %.2f), wchar %.0f KB; log frames per sale "
        "%.0f (median); the log started over %d times; log largest %.1f MB\n",
        s->label.c_str(), s->sales.size(), median, median > 0 ? our_median / median : 0, p99,
        median > 0 ? p99 / median : 0, std::ranges::max(s->sales), over_200, bytes / 1024,
        bytes > 0 ? our_bytes / bytes : 0, s->sold ? double(s->wchar) / double(s->sold) / 1024 : 0,
        at_fraction(s->frames, 0.5), s->log_restarts, mib(s->log_largest));
  }
  return 0;
}

}  // namespace sale_turns_bench

MIREL_BENCH(sale_turns,
            "[products] [orders] [sales] [rounds] [shape=spread|packed] [folder=PATH] [paced] [drop:NAMES] "
            "[programs...]: five-line sales back to back "
            "from one client over HTTP, this build and other server programs (or this build with some triggers "
            "dropped) in turns on copies of one shop: median, p99, bytes written per sale, the log's largest size; "
            "with 'paced', the log's largest size at paces up to back to back.",
            sale_turns_bench::run)
