// The server's memory beside a crowd of report clients: the server program
// (a child process, shop_server.hpp) on a copy of the sale benchmarks' shop
// kept in a folder (kept_shop.hpp), one client posting a five-line sale
// every 50 ms and `clients` others asking for the year's screens at once,
// each walking the list from its own place in it, for `seconds`. Prints each
// screen's median and longest answer over every client and how many of its
// answers took over 200 ms, the sale's median, p99 and longest, and the
// server's resident memory: the largest VmRSS sampled every 100 ms and its
// VmHWM at the end. The goals: under 300 MB resident while every screen
// answers within 200 ms.
//
// Other server programs named on the command line run the same load in
// turns after this build, each on its own copy of the shop (its triggers
// and indexes left as this build made them).
//
// `screens=field` asks instead the five screens of a crowd seen in the field
// (field_screens()).
//
//   report_crowd [products=20000] [orders=100000] [seconds=30] [clients=4] [shape=spread|packed] [folder=PATH]
//                [screens=field] [programs...]
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench_common.hpp"
#include "bench_registry.hpp"
#include "kept_shop.hpp"
#include "served_sale_shop.hpp"

namespace report_crowd_bench {

using namespace mirel;
using namespace mirel::bench;
namespace fs = std::filesystem;

namespace {

constexpr auto kSalePeriod = std::chrono::milliseconds(50);

struct Screen {
  std::string name;
  std::string path;
};

std::string year_path(const std::string& route, const std::vector<std::pair<std::string, std::string>>& more = {}) {
  std::string path = route + "?startTime=" + url_encoded(kSaleYearStart) + "&endTime=" + url_encoded(kSaleYearEnd);
  for (const auto& [k, v] : more) path += "&" + k + "=" + url_encoded(v);
  return path;
}

// The year's screens a shop's owner opens most: the dashboard, the shop
// report and its charts, the sale-profit report by its actors and the
// advanced profit report.
std::vector<Screen> year_screens() {
  std::vector<Screen> out{
      {"dashboard", year_path("/notify/shop/overview", {{"startTimeOfToday", "2024-12-30T17:00:00.000Z"}})},
      {"shop report", year_path("/notify/report/shop")},
      {"shop chart (income)", year_path("/notify/report/shopDataChartV39", {{"actor", "income"}, {"clientGMTOffset", "-7"}})},
      {"shop chart (totalCustomer)",
       year_path("/notify/report/shopDataChartV39", {{"actor", "totalCustomer"}, {"clientGMTOffset", "-7"}})},
  };
  for (const char* actor : {"customer", "employee", "product", "category", "order", "groupContact"})
    out.push_back({std::string("saleProfit/") + actor, year_path(std::string("/notify/report/saleProfit/") + actor)});
  out.push_back({"profitSaleAdvance groupContact", year_path("/notify/report/profitSaleAdvance", {{"actor", "groupContact"}})});
  out.push_back({"profitSaleAdvance productGroup", year_path("/notify/report/profitSaleAdvance", {{"actor", "productGroup"}})});
  return out;
}

// The set a crowd asked in the field: three advanced profit reports by the
// lines' sides, the year's dashboard and the last quarter's S1a book (the
// packed shop's sales all fall in it).
std::vector<Screen> field_screens() {
  std::vector<Screen> out;
  for (const char* actor : {"productGroup", "category", "lineEmployee"})
    out.push_back({std::string("profitSaleAdvance ") + actor,
                   year_path("/notify/report/profitSaleAdvance", {{"actor", actor}})});
  out.push_back({"dashboard", year_path("/notify/shop/overview", {{"startTimeOfToday", "2024-12-30T17:00:00.000Z"}})});
  out.push_back({"s1a 2024-Q4", "/accounting/s1a?taxTimeKey=2024-Q4"});
  return out;
}

long status_kb(pid_t pid, const char* field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with(field)) return std::atol(line.c_str() + std::strlen(field));
  return 0;
}

struct Figures {
  std::map<std::string, std::vector<double>> screens;
  std::vector<double> sales;
  long failures = 0, most_kb = 0, hwm_kb = 0;
};

// The seller and `clients` readers for `seconds` on the started `server`.
Figures run_crowd(const ShopServer& server, const std::string& token, const SaleShop& shop,
                  const std::vector<Screen>& list, int clients, int seconds, int& round) {
  Figures out;
  std::mutex mutex;
  std::atomic<bool> running{true};
  std::atomic<long> failures{0};
  std::vector<std::thread> readers;
  for (int k = 0; k < clients; ++k)
    readers.emplace_back([&, k] {
      ShellClient c("127.0.0.1", server.port);
      c.set_read_timeout(std::chrono::seconds(120));
      for (std::size_t at = std::size_t(k) * list.size() / std::size_t(clients); running; ++at) {
        const Screen& screen = list[at % list.size()];
        const auto started = Clock::now();
        const Json reply = server.get(c, screen.path, token);
        const double ms = ms_since(started);
        if (!reply.is_object() || !reply["error"].is_null()) {
          if (failures++ < 3) std::fprintf(stderr, "%s: %s\n", screen.name.c_str(), reply.dump().substr(0, 300).c_str());
          continue;
        }
        std::lock_guard lock(mutex);
        out.screens[screen.name].push_back(ms);
      }
    });
  std::thread seller([&] { sell_every(server, token, shop, kSalePeriod, running, round, out.sales, failures); });
  const auto start = Clock::now();
  while (ms_since(start) < seconds * 1000.0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    out.most_kb = std::max(out.most_kb, server.resident_kb());
  }
  running = false;
  seller.join();
  for (auto& r : readers) r.join();
  out.hwm_kb = status_kb(server.pid, "VmHWM:");
  out.failures = failures;
  return out;
}

void print_figures(const std::string& label, const Figures& f) {
  std::printf("%s\n%-34s %7s %7s %6s %9s\n", label.c_str(), "screen", "median", "longest", "count", "over 200");
  double longest = 0;
  std::size_t answers = 0, over = 0;
  for (const auto& [name, times] : f.screens) {
    const auto slow = static_cast<std::size_t>(std::ranges::count_if(times, [](double ms) { return ms > 200; }));
    std::printf("%-34s %7.1f %7.1f %6zu %9zu\n", name.c_str(), at_fraction(times, 0.5), at_fraction(times, 1.0),
                times.size(), slow);
    longest = std::max(longest, at_fraction(times, 1.0));
    answers += times.size();
    over += slow;
  }
  std::printf("screen answers over 200 ms: %zu of %zu\n", over, answers);
  std::printf("sale: median %.1f, p99 %.1f, longest %.1f ms over %zu%s\n", at_fraction(f.sales, 0.5),
              at_fraction(f.sales, 0.99), at_fraction(f.sales, 1.0), f.sales.size(), f.failures ? " (refusals)" : "");
  std::printf("longest screen %.1f ms (goal 200: %s); resident at most %.0f MB, VmHWM %.0f MB (goal < 300: %s)\n",
              longest, longest <= 200 ? "met" : "NOT MET", f.most_kb / 1024.0, f.hwm_kb / 1024.0,
              f.hwm_kb / 1024.0 < 300 ? "met" : "NOT MET");
}

}  // namespace

int run(int argc, char** argv) {
  const BenchArgs args = parse_bench_args(argc, argv);
  const SaleShop shop = sale_shop_of_shape(args.number(0, 20000), 2000, args.words);
  const int orders = args.number(1, 100000);
  const int seconds = args.number(2, 30);
  const int clients = std::max(1, args.number(3, 4));
  std::string folder;
  bool field_set = false;
  std::vector<std::string> programs{MIREL_SERVER_BIN};
  for (const std::string& w : args.words) {
    if (w.starts_with("shape=")) continue;
    if (w.starts_with("folder="))
      folder = w.substr(7);
    else if (w == "screens=field")
      field_set = true;
    else if (w.starts_with("screens=")) {
      std::fprintf(stderr, "screens=: only screens=field is known\n");
      return 2;
    } else
      programs.push_back(w);
  }
  BenchDir dir("report-crowd-bench");
  ShopServer kept;
  kept.root = folder.empty() ? dir.fresh_file() : fs::path(folder);
  ensure_shop(kept, shop, orders);
  ::sync();
  const std::vector<Screen> list = field_set ? field_screens() : year_screens();
  std::printf("a five-line sale every 50 ms beside %d clients asking for %s at once, %d s (ms)\n", clients,
              field_set ? "three profitSaleAdvance reports, the dashboard and s1a" : "the year's screens", seconds);
  int round = 0;
  for (const std::string& program : programs) {
    ShopServer server = copy_of_kept_shop(kept, dir.fresh_file());
    server.program = program;
    server.start();
    (void)wait_for_startup_backup(server);
    const std::string token = unlock_served_shop(server);
    std::printf("load average: %s", read_file_text("/proc/loadavg").c_str());
    print_figures(program == MIREL_SERVER_BIN ? std::string("this build") : program,
                  run_crowd(server, token, shop, list, clients, seconds, round));
    server.stop();
  }
  return 0;
}

}  // namespace report_crowd_bench

MIREL_BENCH(report_crowd,
            "[products=20000] [orders=100000] [seconds=30] [clients=4] [shape=spread|packed] [folder=PATH] "
            "[screens=field] [programs...]: a sale every 50 ms beside clients asking for the year's screens at once through the "
            "server program: each screen's median and longest, the sale's, and the server's resident peak.",
            report_crowd_bench::run)
