// What a request's hop through the front door costs: 2,000 requests each on
// a kept connection (the server closes one after 100, the client opens the
// next), asked as the shell asks, to an unknown route (404: the router's
// layers, on a worker), /local/status (a worker and a short read of the
// store) and /healthCheck (served on the event loop), in turns; each turn
// prints the mean and the median of one request in µs. With another
// program (another build of the server) the two answer in turns on shops of
// their own, for a comparison on one machine and load.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench_common.hpp"
#include "bench_registry.hpp"
#include "shop_server.hpp"

namespace mirel::bench {
namespace request_hop_bench {

struct Times {
  double mean_us = 0, median_us = 0;
  int unexpected = 0;  // answers of another status than the route's
};

Times ask(const ShopServer& server, const std::string& path, int status, int requests) {
  ShellClient c("127.0.0.1", server.port);
  c.set_keep_alive(true);
  const httplib::Headers headers{{"x-app-key", server.app_key}};
  std::vector<double> each;
  each.reserve(static_cast<std::size_t>(requests));
  Times t;
  for (int i = 0; i < requests; ++i) {
    const auto begun = std::chrono::steady_clock::now();
    auto r = c.Get(path, headers);
    each.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - begun).count());
    if (!r || r->status != status) ++t.unexpected;
  }
  double sum = 0;
  for (double v : each) sum += v;
  t.mean_us = sum / static_cast<double>(each.size());
  t.median_us = median_of(std::move(each));
  return t;
}

int run(int argc, char** argv) {
  const BenchArgs args = parse_bench_args(argc, argv);
  const int requests = args.number(0, 2000);
  const int turns = args.number(1, 3);
  BenchDir dir("request-hop-bench");
  std::vector<std::unique_ptr<ShopServer>> servers;
  servers.push_back(std::make_unique<ShopServer>());
  if (!args.words.empty()) {
    servers.push_back(std::make_unique<ShopServer>());
    servers.back()->program = args.words[0];
  }
  for (auto& s : servers) {
    s->root = dir.fresh_file();
    s->start();
  }
  struct Route {
    const char* path;
    int status;
  };
  const Route routes[] = {{"/no/such/route", 404}, {"/local/status", 200}, {"/healthCheck", 200}};
  std::printf("%d requests a turn on kept connections, Accept-Encoding: gzip, deflate\n", requests);
  for (int turn = 1; turn <= turns; ++turn)
    for (const auto& route : routes)
      for (std::size_t i = 0; i < servers.size(); ++i) {
        const Times t = ask(*servers[i], route.path, route.status, requests);
        std::printf("turn %d  %-16s %-8s mean %7.1f us  median %7.1f us%s\n", turn, route.path,
                    i == 0 ? "this" : "other", t.mean_us, t.median_us,
                    t.unexpected ? ("  (" + std::to_string(t.unexpected) + " unexpected)").c_str() : "");
      }
  for (auto& s : servers) s->stop();
  return 0;
}

}  // namespace request_hop_bench
}  // namespace mirel::bench

MIREL_BENCH(request_hop, "[requests] [turns] [other program]: one request's hop through the front door, in us",
            mirel::bench::request_hop_bench::run)
