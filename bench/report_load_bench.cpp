// A counter sale beside the long screens: the server program (a child
// process, shop_server.hpp) on the sale benchmarks' shop (20,000 products,
// 2,000 customers, 100,000 sales of 2024 by default), one client posting a
// five-line sale every 50 ms, alone (at rest) first and last, and between
// beside a second client that asks for one screen back to back: the year's
// profitSaleAdvance by product group, saleProfit by line employee, category
// and order type, the year's dashboard, and the tax books of the second
// quarter. Prints, per
// screen, the screen's median answer, the sale's median, 99th percentile
// and longest answer, the sales' longest wait for the database lock (what a
// sale waits behind a screen that holds it) and the phases of the slowest
// sale (the server's MIREL_PHASE_LOG: lock wait, work, commit...), then the
// server's resident memory at most under load and at rest.
// The goal: a sale never waits more than 200 ms behind any screen.
//
//   report_load [products=20000] [orders=100000] [seconds=15]
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "bench_common.hpp"
#include "bench_registry.hpp"
#include "served_sale_shop.hpp"

namespace report_load_bench {

using namespace mirel;
using namespace mirel::bench;
namespace fs = std::filesystem;

namespace {

constexpr auto kSalePeriod = std::chrono::milliseconds(50);

std::string path_of(const std::string& route, const std::vector<std::pair<std::string, std::string>>& pairs) {
  std::string path = route;
  for (std::size_t i = 0; i < pairs.size(); ++i)
    path += (i == 0 ? "?" : "&") + pairs[i].first + "=" + url_encoded(pairs[i].second);
  return path;
}

struct Screen {
  std::string name;
  std::string path;
};

std::vector<Screen> screens(const std::string& vat, const std::string& tncn) {
  const std::vector<std::pair<std::string, std::string>> year{{"startTime", kSaleYearStart}, {"endTime", kSaleYearEnd}};
  auto with = [&](std::vector<std::pair<std::string, std::string>> more) {
    auto all = year;
    all.insert(all.end(), more.begin(), more.end());
    return all;
  };
  std::vector<Screen> out{
      {"profitSaleAdvance by productGroup, 2024",
       path_of("/notify/report/profitSaleAdvance", with({{"actor", "productGroup"}}))},
      {"saleProfit/lineEmployee, 2024", path_of("/notify/report/saleProfit/lineEmployee", year)},
      {"saleProfit/category, 2024", path_of("/notify/report/saleProfit/category", year)},
      {"saleProfit/orderType, 2024", path_of("/notify/report/saleProfit/orderType", year)},
      {"dashboard (shop/overview), 2024",
       path_of("/notify/shop/overview", with({{"startTimeOfToday", kSaleYearStart}}))},
  };
  const std::pair<std::string, std::string> key{"taxTimeKey", "2024-Q2"};
  const std::vector<std::pair<std::string, std::string>> rated{key, {"vatRate", vat}, {"tncnRate", tncn}};
  for (const char* book : {"s1a", "s2bTaxAmount", "overviewTax", "statisticConfigRevenue"})
    out.push_back({std::string(book) + ", 2024-Q2", path_of(std::string("/accounting/") + book, {key})});
  for (const char* book : {"s2a", "s2aTaxAmount"})
    out.push_back({std::string(book) + ", 2024-Q2", path_of(std::string("/accounting/") + book, rated)});
  out.push_back({"s2b, 2024-Q2", path_of("/accounting/s2b", {key, {"vatRate", vat}})});
  return out;
}

struct Figures {
  std::vector<double> sales, screens;
  long failures = 0;
  long most_kb = 0;
};

// One client selling every 50 ms for `seconds` and, when `screen` is set, a
// second asking for it back to back meanwhile.
Figures run_load(const ShopServer& server, const std::string& token, const SaleShop& shop, const Screen* screen,
                 int seconds, int& round) {
  Figures out;
  std::atomic<bool> running{true};
  std::atomic<long> failures{0};
  std::thread reader;
  if (screen)
    reader = std::thread([&] {
      ShellClient c("127.0.0.1", server.port);
      c.set_read_timeout(std::chrono::seconds(120));
      while (running) {
        const auto at = Clock::now();
        const Json reply = server.get(c, screen->path, token);
        if (!reply.is_object() || !reply["error"].is_null()) {
          if (failures++ < 3)
            std::fprintf(stderr, "%s: %s\n", screen->name.c_str(), reply.dump().substr(0, 300).c_str());
        } else
          out.screens.push_back(ms_since(at));
      }
    });
  std::thread seller([&] { sell_every(server, token, shop, kSalePeriod, running, round, out.sales, failures); });
  const auto start = Clock::now();
  while (ms_since(start) < seconds * 1000.0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    out.most_kb = std::max(out.most_kb, server.resident_kb());
  }
  running = false;
  seller.join();
  if (reader.joinable()) reader.join();
  out.failures = failures;
  return out;
}

// The sales' longest wait for the database lock, then the phases (ms) of
// the slowest sale, that the server logged from byte `from` of its phase log
// on (a sale is the request that commits).
std::string slowest_sale_phases(const fs::path& log, std::streamoff from) {
  std::ifstream in(log);
  in.seekg(from);
  std::string slowest;
  double most = -1, longest_lock = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.find(" commit=") == std::string::npos) continue;
    const double total = std::atof(line.c_str() + line.find('=') + 1);
    if (total > most) most = total, slowest = line;
    if (const auto lock = line.find(" lock="); lock != std::string::npos)
      longest_lock = std::max(longest_lock, std::atof(line.c_str() + lock + 6) / 1e6);
  }
  char lock_text[32];
  std::snprintf(lock_text, sizeof lock_text, "%7.1f |", longest_lock);
  std::string out = lock_text;
  std::istringstream words(slowest);
  for (std::string word; words >> word;) {
    const auto eq = word.find('=');
    const double ms = std::atof(word.c_str() + eq + 1) / 1e6;
    if (ms >= 1) out += " " + word.substr(0, eq) + " " + std::to_string(int(ms));
  }
  return out;
}

void print_row(const std::string& name, const Figures& f, const std::string& slowest) {
  std::printf("%-42s %7s %6zu | %7.1f %7.1f %7.1f %5zu | %s%s\n", name.c_str(),
              f.screens.empty() ? "-" : std::to_string(int(median_of(f.screens))).c_str(), f.screens.size(),
              median_of(f.sales), at_fraction(f.sales, 0.99), at_fraction(f.sales, 1.0), f.sales.size(),
              slowest.c_str(), f.failures ? "  (refusals)" : "");
}

std::streamoff size_or_zero(const fs::path& path) {
  std::error_code ec;
  const auto size = fs::file_size(path, ec);
  return ec ? 0 : static_cast<std::streamoff>(size);
}

// The most frequent rate pair of the shop's tax lines, for the books by rate.
std::pair<std::string, std::string> busiest_rates(DbConn& conn, const Session& s) {
  Stmt st = check(conn.prepare_uncached(R"(SELECT "vatRate", "tncnRate" FROM "TaxLines" WHERE "shopId" = ? )"
                                        R"(GROUP BY 1, 2 ORDER BY COUNT(*) DESC, 1, 2 LIMIT 1)"),
                  "rates");
  st.bind_all({s.shopId});
  if (check(st.step(), "rates")) return {st.text(0), st.text(1)};
  return {"8", "1.5"};
}

}  // namespace

int run(int argc, char** argv) {
  const BenchArgs args = parse_bench_args(argc, argv);
  const SaleShop shop{.products = args.number(0, 20000), .customers = 2000};
  const int orders = args.number(1, 100000);
  const int seconds = args.number(2, 15);
  BenchDir dir("report-load-bench");
  ShopServer server;
  server.root = dir.fresh_file();
  std::pair<std::string, std::string> rates;
  build_served_sale_shop(server, shop, orders, [&](DbConn& conn, const Session& session) {
    refresh_bench_statistics(conn);
    rates = busiest_rates(conn, session);
  });
  // The shop's GBs, just written, go to the disk before the measurement: the
  // kernel would write them back during the first screens, every sync then
  // queuing behind them (commits of up to half a second), which a shop that
  // has been open a while does not see.
  ::sync();
  const fs::path phase_log = dir.fresh_file();
  ::setenv("MIREL_PHASE_LOG", phase_log.c_str(), 1);
  server.start();
  ::unsetenv("MIREL_PHASE_LOG");
  const std::string token = unlock_served_shop(server);

  int round = 0;
  std::printf("a five-line sale every 50 ms for %d s, beside each screen asked for back to back (ms)\n", seconds);
  std::printf("%-42s %7s %6s | %7s %7s %7s %5s | %7s | %s\n", "screen", "median", "count", "sale", "p99", "longest",
              "sales", "lock", "the slowest sale's phases");
  long most_kb = 0;
  std::streamoff from = size_or_zero(phase_log);
  const Figures rest = run_load(server, token, shop, nullptr, seconds, round);
  print_row("(at rest)", rest, slowest_sale_phases(phase_log, from));
  double worst = 0;
  for (const Screen& screen : screens(rates.first, rates.second)) {
    from = size_or_zero(phase_log);
    const Figures beside = run_load(server, token, shop, &screen, seconds, round);
    print_row(screen.name, beside, slowest_sale_phases(phase_log, from));
    worst = std::max(worst, at_fraction(beside.sales, 1.0));
    most_kb = std::max(most_kb, beside.most_kb);
  }
  // At rest once more: what the sales wait for beside no screen at all (the
  // server's own duties, the log's checkpoints) on the shop as it now is.
  from = size_or_zero(phase_log);
  const Figures rest_after = run_load(server, token, shop, nullptr, seconds, round);
  print_row("(at rest, after)", rest_after, slowest_sale_phases(phase_log, from));
  std::this_thread::sleep_for(std::chrono::seconds(3));
  std::printf("a sale's longest answer beside any screen: %.1f ms (goal 200 ms, 50 ms at best)\n", worst);
  std::printf("server resident memory: %.0f MB at most under load, %.0f MB at rest after it\n", most_kb / 1024.0,
              server.resident_kb() / 1024.0);
  server.stop();
  return 0;
}

}  // namespace report_load_bench

MIREL_BENCH(report_load,
            "[products] [orders] [seconds]: a five-line sale every 50 ms through the server program on a shop of "
            "100,000 sales, at rest and beside each long screen asked for back to back (the year's reports, the "
            "dashboard, the quarter's tax books): the screen's median, the sale's median, p99 and longest, and "
            "the server's memory.",
            report_load_bench::run)
