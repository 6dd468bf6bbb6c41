// Counter sales over HTTP from many clients at once, against the server
// program on a shop with history: the server is set up by its own first run,
// then the shop (catalogue, customers, past sales) is filled in with the
// server stopped, and the server started again. Each client posts five-line
// sales to POST /sellOrder/create for the given time. Prints the sales a
// second, the answer times, and the server's memory areas (the lines of
// /proc/<pid>/maps, sampled through the run): the kernel refuses new areas
// past vm.max_map_count (65,530 by default), and then allocations and thread
// starts fail.
//
// The server runs with its phase clock on (MIREL_PHASE_LOG, base/phase_clock.hpp):
// per run, the median of each phase of the sales (session, input, lock wait,
// begin, work, listeners, commit, answer, write), so that the time a sale
// spends outside its statements shows where it goes. Each run also prints
// the write-ahead log's largest size and its size a few seconds after the
// load (log_watch.hpp). Further numbers after
// the seconds are more client counts, run one after the other on the same
// server (`20000 100000 1 30 32`: one client, then 32).
//
//   sale_load_bench [products=20000] [orders=100000] [clients=64] [seconds=60] [clients...]
#include <httplib.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include "bench_common.hpp"
#include "bench_registry.hpp"
#include "log_watch.hpp"
#include "served_sale_shop.hpp"
#include "server_process.hpp"

namespace sale_load_bench {

using namespace mirel;
using namespace mirel::bench;
namespace fs = std::filesystem;

namespace {


// The number of memory areas of a process.
long memory_areas(pid_t pid) {
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  long n = 0;
  for (std::string line; std::getline(maps, line);) ++n;
  return n;
}
long resident_kb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  return 0;
}

// The phase lines the server wrote from byte `from` of its log on: the
// median and the mean milliseconds of each phase over the requests that ran
// it (phases in the order first met), and the number of requests. The means
// show what the medians hide: the few commits that checkpoint the log.
struct PhaseTime {
  std::string name;
  double median = 0, mean = 0;
};
struct PhaseMedians {
  std::vector<PhaseTime> medians;
  std::size_t requests = 0;
};
PhaseMedians read_phase_log(const fs::path& log, std::streamoff from) {
  std::ifstream in(log);
  in.seekg(from);
  std::vector<std::string> names;
  std::map<std::string, std::vector<double>> times;
  PhaseMedians out;
  for (std::string line; std::getline(in, line);) {
    if (!line.starts_with("total=")) continue;  // not a request's (base/phase_clock.hpp)
    ++out.requests;
    std::istringstream words(line);
    for (std::string word; words >> word;) {
      const auto eq = word.find('=');
      if (eq == std::string::npos) continue;
      std::string name = word.substr(0, eq);
      if (!times.contains(name)) names.push_back(name);
      times[name].push_back(std::atof(word.c_str() + eq + 1) / 1e6);
    }
  }
  for (const std::string& name : names) {
    const std::vector<double>& all = times[name];
    double sum = 0;
    for (double ms : all) sum += ms;
    out.medians.push_back({name, median_of(all), sum / double(all.size())});
  }
  return out;
}

void print_phases(const PhaseMedians& phases) {
  std::printf("phases of %zu requests (median / mean ms; work includes listeners):", phases.requests);
  for (const PhaseTime& p : phases.medians) std::printf(" %s %.2f / %.2f", p.name.c_str(), p.median, p.mean);
  std::printf("\n");
}

std::streamoff file_size_or_zero(const fs::path& path) {
  std::error_code ec;
  const auto size = fs::file_size(path, ec);
  return ec ? 0 : static_cast<std::streamoff>(size);
}

// `clients` threads posting five-line sales for `seconds`: prints the sales
// a second, the answer times and the server's memory while they ran.
void run_clients(const ShopServer& server, const std::string& token, const SaleShop& shop, int clients,
                 int seconds) {
  std::atomic<bool> running{true};
  std::atomic<long> failures{0};
  std::mutex times_mutex;
  std::vector<double> times;
  std::vector<std::thread> threads;
  const fs::path db = server.root / "data" / "mirel.db";
  LogWatch log(db);
  const auto load_start = Clock::now();
  for (int t = 0; t < clients; ++t) {
    threads.emplace_back([&, t] {
      ShellClient c("127.0.0.1", server.port);
      c.set_read_timeout(std::chrono::seconds(60));
      std::vector<double> mine;
      for (int n = 0; running; ++n) {
        const int round = clients * 10000000 + t * 100000 + n;
        const Json body = sale_body(round, shop, sale_customer_id(round % shop.customers), 5, n % 7 == 3);
        const auto at = Clock::now();
        const Json reply = server.post(c, "/sellOrder/create", body, token);
        if (!reply.is_object() || !reply["error"].is_null()) {
          if (failures++ < 3) std::fprintf(stderr, "refused: %s\n", reply.dump().substr(0, 300).c_str());
        } else
          mine.push_back(ms_since(at));
      }
      std::lock_guard lock(times_mutex);
      times.insert(times.end(), mine.begin(), mine.end());
    });
  }
  long most_areas = memory_areas(server.pid), most_kb = 0;
  while (ms_since(load_start) < seconds * 1000.0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    most_areas = std::max(most_areas, memory_areas(server.pid));
    most_kb = std::max(most_kb, resident_kb(server.pid));
  }
  running = false;
  for (auto& th : threads) th.join();
  const double elapsed = ms_since(load_start) / 1000.0;
  std::sort(times.begin(), times.end());
  std::printf("%d clients for %.0f s, five-line sales (every seventh on credit), %zu sales, %ld refused or failed\n",
              clients, elapsed, times.size(), failures.load());
  if (!times.empty())
    std::printf("%.1f sales a second; answer median %.1f ms, 95th percentile %.1f ms\n", times.size() / elapsed,
                times[times.size() / 2], times[times.size() * 95 / 100]);
  std::printf("server memory areas: at most %ld under load; resident at most %.0f MB\n", most_areas,
              most_kb / 1024.0);
  const auto largest = log.largest();
  const auto settled = log.size_after(kLogSettleTime);
  std::error_code ec;
  std::printf("write-ahead log: largest %.1f MB, %.1f MB %.0f s after the load; database %.1f MB\n", mib(largest),
              mib(settled), kLogSettleTime.count() / 1000.0, mib(fs::file_size(db, ec)));
}

}  // namespace

int run(int argc, char** argv) {
  const BenchArgs args = parse_bench_args(argc, argv);
  const SaleShop shop{.products = args.number(0, 20000), .customers = 2000};
  const int orders = args.number(1, 100000);
  const int clients = args.number(2, 64);
  const int seconds = args.number(3, 60);
  BenchDir dir("sale-load-bench");
  ShopServer server;
  server.root = dir.fresh_file();
  build_served_sale_shop(server, shop, orders);

  const fs::path phase_log = dir.fresh_file();
  ::setenv("MIREL_PHASE_LOG", phase_log.c_str(), 1);
  server.start();
  ::unsetenv("MIREL_PHASE_LOG");
  const std::string token = unlock_served_shop(server);
  const long areas_at_start = memory_areas(server.pid);
  std::vector<int> client_counts{clients};
  for (std::size_t i = 4; i < args.numbers.size(); ++i) client_counts.push_back(args.numbers[i]);
  for (int count : client_counts) {
    const std::streamoff from = file_size_or_zero(phase_log);
    run_clients(server, token, shop, count, seconds);
    print_phases(read_phase_log(phase_log, from));
  }
  const long areas_at_end = memory_areas(server.pid);
  server.stop();
  std::printf("server memory areas: %ld at start, %ld at the end\n", areas_at_start, areas_at_end);
  return 0;
}

}  // namespace sale_load_bench

MIREL_BENCH(sale_load,
            "[products] [orders] [clients] [seconds] [clients...]: counter sales over HTTP from many clients against "
            "the server program on a shop with history: sales a second, answer times, the median of each phase "
            "of a request and the server's memory areas; further client counts run in turn on the same server.",
            sale_load_bench::run)
