// Answer times of the server program while thousands of connections hold it
// open without finishing a request: HEADS connections trickling a head, one
// byte a second; BODIES connections trickling an authorised sale's body, one
// byte a second; IDLE kept-alive connections that had one answer and send
// nothing more. Each one the server closes (the head's deadline, the body's
// least rate, the idle bound) is opened again at once, so the counts hold
// all through the measure. Measures GET /healthCheck (a fresh connection
// each), the sale list's first page and a five-line sale (kept clients),
// alone and then beside that load. Goals: health p99 within 100 ms; a list
// and a sale within their time alone + 50 ms (median and p99).
//
//   mirel-bench slow_connections [heads=1000] [bodies=1000] [idle=1000] [rounds=60] [products=2000] [orders=5000]
#include <fcntl.h>
#include <httplib.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "answer_times.hpp"
#include "bench_registry.hpp"
#include "served_sale_shop.hpp"

namespace slow_connections_bench {

using namespace mirel;
using namespace mirel::bench;

namespace {

constexpr double kHealthGoalMs = 100, kSlackMs = 50;

// One held connection and what it sends.
struct Held {
  enum class Kind { Head, Body, Idle } kind;
  int fd = -1;
};

int connect_to(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return -1;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  ::fcntl(fd, F_SETFL, O_NONBLOCK);
  return fd;
}

// The load: every held connection opened, its start sent, then a byte a
// second on the trickling ones; one the server closed is opened again.
class Load {
 public:
  Load(const ShopServer& server, const std::string& token, int heads, int bodies, int idle) : server_(server) {
    const std::string key = "x-app-key: " + server.app_key + "\r\n";
    starts_[0] = "GET /healthCheck HTTP/1.1\r\nHost: x\r\n";
    starts_[1] = "POST /sellOrder/create HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n" + key +
                 "token: " + token + "\r\nContent-Length: 100000\r\n\r\n{";
    starts_[2] = "GET /healthCheck HTTP/1.1\r\nHost: x\r\n" + key + "\r\n";
    for (int i = 0; i < heads; ++i) held_.push_back({Held::Kind::Head});
    for (int i = 0; i < bodies; ++i) held_.push_back({Held::Kind::Body});
    for (int i = 0; i < idle; ++i) held_.push_back({Held::Kind::Idle});
    for (auto& h : held_) open(h);
    thread_ = std::thread([this] { run(); });
  }
  ~Load() {
    running_ = false;
    thread_.join();
    for (auto& h : held_) ::close(h.fd);
  }
  long reopened() const { return reopened_; }

 private:
  void open(Held& h) {
    if (h.fd >= 0) ::close(h.fd);
    h.fd = connect_to(server_.port);
    const std::string& start = starts_[static_cast<int>(h.kind)];
    if (h.fd >= 0) (void)::send(h.fd, start.data(), start.size(), MSG_NOSIGNAL);
  }
  // True when the server closed `fd` (answers read and dropped).
  static bool closed(int fd) {
    char buf[4096];
    for (;;) {
      const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n > 0) continue;
      return n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
    }
  }
  void run() {
    while (running_) {
      for (auto& h : held_) {
        if (h.fd < 0 || closed(h.fd)) {
          open(h);
          ++reopened_;
        } else if (h.kind != Held::Kind::Idle) {
          (void)::send(h.fd, h.kind == Held::Kind::Head ? "x" : " ", 1, MSG_NOSIGNAL);
        }
      }
      std::this_thread::sleep_for(std::chrono::seconds(1));
    }
  }

  const ShopServer& server_;
  std::string starts_[3];
  std::vector<Held> held_;
  std::atomic<bool> running_{true};
  std::atomic<long> reopened_{0};
  std::thread thread_;
};

struct Figures {
  AnswerTimes health, lists, sales;
};

void measure(const ShopServer& server, const std::string& token, const SaleShop& shop, int rounds, int& round,
             Figures& f) {
  ShellClient c("127.0.0.1", server.port);
  c.set_read_timeout(std::chrono::seconds(60));
  for (int i = 0; i < rounds; ++i, ++round) {
    {
      ShellClient fresh("127.0.0.1", server.port);
      const auto at = Clock::now();
      auto r = fresh.Get("/healthCheck", server.headers(""));
      r && r->status == 200 ? f.health.add(ms_since(at)) : (void)f.health.failures++;
    }
    auto at = Clock::now();
    const Json list = server.get(c, "/sellOrder/list?page=1", token);
    list.is_object() && list.contains("error") && list["error"].is_null() ? f.lists.add(ms_since(at))
                                                                           : (void)f.lists.failures++;
    at = Clock::now();
    const Json sale = server.post(c, "/sellOrder/create", sale_body(round, shop, sale_customer_id(round % shop.customers), 5, false), token);
    sale.is_object() && sale["error"].is_null() ? f.sales.add(ms_since(at)) : (void)f.sales.failures++;
  }
}

const char* met(bool ok) { return ok ? "met" : "NOT MET"; }

void raise_open_files() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
  }
  ::getrlimit(RLIMIT_NOFILE, &limit);
  std::printf("open files: %llu\n", static_cast<unsigned long long>(limit.rlim_cur));
}

}  // namespace

int run(int argc, char** argv) {
  const BenchArgs args = parse_bench_args(argc, argv);
  const int heads = args.number(0, 1000), bodies = args.number(1, 1000), idle = args.number(2, 1000);
  const int rounds = args.number(3, 60);
  const SaleShop shop{.products = args.number(4, 2000), .customers = 500};
  raise_open_files();  // the server program inherits it too
  BenchDir temp("slow-connections-bench");
  ShopServer server;
  server.root = temp.fresh_file();
  build_served_sale_shop(server, shop, args.number(5, 5000));
  server.start();
  const std::string token = unlock_served_shop(server);
  int round = 1000000;
  Figures alone, loaded;
  measure(server, token, shop, rounds, round, alone);
  long reopened = 0;
  {
    Load load(server, token, heads, bodies, idle);
    std::this_thread::sleep_for(std::chrono::seconds(2));
    measure(server, token, shop, rounds, round, loaded);
    reopened = load.reopened();
  }
  server.stop();
  std::printf("alone\n  health %s\n  list   %s\n  sale   %s\n", alone.health.row().c_str(), alone.lists.row().c_str(),
              alone.sales.row().c_str());
  std::printf("beside %d trickling heads, %d trickling bodies, %d idle (%ld closed by the server and opened again)\n"
              "  health %s\n  list   %s\n  sale   %s\n",
              heads, bodies, idle, reopened, loaded.health.row().c_str(), loaded.lists.row().c_str(),
              loaded.sales.row().c_str());
  const bool health_met = loaded.health.at(0.99) <= kHealthGoalMs && loaded.health.failures == 0;
  auto within = [](AnswerTimes& a, AnswerTimes& b) {
    return b.median() <= a.median() + kSlackMs && b.at(0.99) <= a.at(0.99) + kSlackMs && b.failures == 0;
  };
  const bool lists_met = within(alone.lists, loaded.lists), sales_met = within(alone.sales, loaded.sales);
  std::printf("health p99 within %.0f ms: %s; list within alone + %.0f ms: %s; sale within alone + %.0f ms: %s\n",
              kHealthGoalMs, met(health_met), kSlackMs, met(lists_met), kSlackMs, met(sales_met));
  return health_met && lists_met && sales_met ? 0 : 1;
}

}  // namespace slow_connections_bench

MIREL_BENCH(slow_connections,
            "[heads=1000] [bodies=1000] [idle=1000] [rounds=60] [products=2000] [orders=5000]: /healthCheck, a list "
            "and a sale beside thousands of trickling and idle connections, against alone",
            slow_connections_bench::run)
