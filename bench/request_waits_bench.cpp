// The bounds of a request's waits (store/request_waits.hpp), on the server
// program (a child process) over the sale benchmarks' shop: many clients
// waiting at once where a request waits longest, and what the others get
// meanwhile. Each phase runs on a fresh copy of the shop, built once into
// the folder (`folder=PATH`, kept for later runs) or a temporary one.
//
// In the three waiting phases `waiting` clients each ask one request until
// it gets its real answer; the busy answer ({"error":"ERROR","ms":"Dữ liệu
// không hợp lệ"}) is asked again after 100 ms, as a screen retries. While
// they wait: /healthCheck on a fresh connection every 20 ms, and one client
// selling five-line sales back to back, against the same sales at rest on
// the same server. Every answer a waiter got must come within the 30 s bound.
// - opening (1): an upgrade's first start (the "earlier" structures of
//   upgrade_shop.hpp dropped, built by the store's open): the waiters ask
//   GET /local/status from the first health answer on; the sales begin once
//   the unlock answered (they wait at the opening gate for the build),
//   beside the start-up backup, and are compared with
//   the same sales right after the next start, without waiters.
// - swap (2): a restore of the shop's own backup held with the data files
//   its own before its swap (MIREL_TEST_RESTORE_SWAP_HOLD) for `hold`
//   seconds: the waiters read the sale list's and the debt list's first
//   pages, which wait for the data files; the database lock stays free.
// - gate (4): one sales export held in its snapshot (MIREL_TEST_SNAPSHOT_READ_HOLD)
//   while sales fill the log past its restart: the checkpointer closes the
//   readers' gate to row reads and waits for it; the waiters ask a day's
//   sales export, which waits at the gate. The hold ends after `hold` seconds
//   (under the gate's own 20 s drain). Then the gate waits of the phase
//   log (MIREL_PHASE_LOG).
// - beside (8): four clients reading the two list pages and four selling,
//   back to back, at rest and during a restore of the shop's own backup
//   (no hook): the times of the requests begun during the restore against
//   at rest.
// - burst (16): `burst` clients (200) each ask the sale list's first page
//   once, all at once, on an idle server, just after a restart, just after
//   a start that built the upgrade's structures and just after a restore:
//   the busy answers among them (the goal: none) and the answers' times.
// Phases 2 and 4 need a build with -DMIREL_TEST_HOOKS=ON (keep it in a
// build folder of its own: the Release build users run holds no hook);
// without them they are skipped, and say so.
//
//   request_waits [products=20000] [orders=100000] [waiting=300] [hold=40]
//                 [phases=15: 1 opening, 2 swap, 4 gate, 8 beside, 16 burst]
//                 [burst=200] [folder=PATH]
#include <fmt/format.h>
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "answer_times.hpp"
#include "bench_common.hpp"
#include "bench_registry.hpp"
#include "kept_shop.hpp"
#include "served_backup.hpp"
#include "served_sale_shop.hpp"
#include "store/open.hpp"
#include "upgrade_shop.hpp"

namespace request_waits_bench {

using namespace mirel;
using namespace mirel::bench;
namespace fs = std::filesystem;

namespace {

// The bound of a request's wait and what an answer may take beyond it (the
// answer written, the client's own turn on a loaded machine).
constexpr double kBoundMs = 30000, kBoundSlackMs = 1000;
constexpr double kHealthGoalMs = 100, kSaleSlackMs = 50, kReadSlackMs = 1000;

const std::vector<std::string> kListPages = {"/sellOrder/list?page=1", "/contact/debt"};

bool busy_answer(const Json& reply) {
  return reply.is_object() && reply.value("error", Json()) == "ERROR" && reply.value("ms", Json()) == "Dữ liệu không hợp lệ";
}

const char* met(bool yes) { return yes ? "met" : "NOT MET"; }

// `count` clients each asking `ask` until it gets a real answer (a busy
// answer or a failed connection: again after 100 ms), or stop() came.
class Waiters {
 public:
  using Ask = std::function<Json(httplib::Client&, int)>;
  Waiters(const ShopServer& server, int count, Ask ask) : ask_(std::move(ask)) {
    for (int i = 0; i < count; ++i)
      threads_.emplace_back([this, &server, i] {
        ShellClient c("127.0.0.1", server.port);
        c.set_read_timeout(std::chrono::seconds(120));
        while (running_) {
          const auto at = Clock::now();
          const Json reply = ask_(c, i);
          const double ms = ms_since(at);
          if (reply.is_object() && reply.contains("transport")) {
            ++failed_connections;
          } else if (busy_answer(reply)) {
            busy.add(ms);
          } else {
            real.add(ms);
            return;
          }
          std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
      });
  }
  ~Waiters() { join(); }
  // Waits at most `most_ms` for every waiter's real answer, then stops them.
  void join(double most_ms = 0) {
    const auto at = Clock::now();
    while (most_ms > 0 && ms_since(at) < most_ms && real.copy().size() < threads_.size())
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    running_ = false;
    for (auto& t : threads_)
      if (t.joinable()) t.join();
  }
  std::size_t count() const { return threads_.size(); }
  AnswerTimes busy, real;
  std::atomic<long> failed_connections{0};

 private:
  Ask ask_;
  std::atomic<bool> running_{true};
  std::vector<std::thread> threads_;
};

// /healthCheck on a fresh connection every 20 ms until stopped.
class HealthProbe {
 public:
  explicit HealthProbe(const ShopServer& server)
      : thread_([this, &server] {
          while (running_) {
            ShellClient c("127.0.0.1", server.port);
            c.set_read_timeout(std::chrono::seconds(60));
            const auto at = Clock::now();
            auto r = c.Get("/healthCheck", {{"x-app-key", server.app_key}});
            const double ms = ms_since(at);
            if (r && r->status == 200) times.add(ms);
            else ++times.failures;
            if (ms > longest_ms) longest_ms = ms, longest_at_ms = ms_since(started_) - ms;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
          }
        }) {}
  ~HealthProbe() { stop(); }
  void stop() {
    running_ = false;
    if (thread_.joinable()) thread_.join();
  }
  AnswerTimes times;
  // The longest answer and when it was asked (ms after the probe began);
  // read after stop().
  double longest_ms = 0, longest_at_ms = 0;

 private:
  Clock::time_point started_ = Clock::now();
  std::atomic<bool> running_{true};
  std::thread thread_;
};

// Five-line sales one after another on one client: their times.
void sell(const ShopServer& server, const std::string& token, const SaleShop& shop, int count, int& round,
          AnswerTimes& into) {
  ShellClient c("127.0.0.1", server.port);
  c.set_read_timeout(std::chrono::seconds(120));
  for (int i = 0; i < count; ++i, ++round) {
    const Json body = sale_body(round, shop, sale_customer_id(round % shop.customers), 5, false);
    const auto at = Clock::now();
    const Json reply = server.post(c, "/sellOrder/create", body, token);
    if (!reply.is_object() || !reply["error"].is_null()) {
      if (into.failures++ < 2)
        std::fprintf(stderr, "sale refused after %.0f ms: %s\n", ms_since(at), reply.dump().substr(0, 200).c_str());
    } else {
      into.add(ms_since(at));
    }
  }
}

std::string session_of(const ShopServer& server) {
  ShellClient c("127.0.0.1", server.port);
  c.set_read_timeout(std::chrono::seconds(120));
  for (int tries = 0; tries < 600; ++tries) {
    const Json made = server.post(c, "/local/unlock", {{"pin", "1234"}});
    if (made.is_object() && made["token"].is_string()) return made["token"];
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  die("no session");
}

// The figures of a waiting phase and its verdict.
struct WaitFigures {
  AnswerTimes health, sales, alone;
};

void print_waits(const char* phase, Waiters& waiters, WaitFigures& f) {
  const std::vector<double> real = waiters.real.copy(), busy = waiters.busy.copy();
  const double longest = std::max(at_fraction(real, 1.0), at_fraction(busy, 1.0));
  std::printf("  %zu of %zu waiters answered; %zu busy answers on the way (longest %.0f ms); their real answers: "
              "median %.0f, longest %.0f ms; %ld failed connections\n",
              real.size(), waiters.count(), busy.size(), at_fraction(busy, 1.0), median_of(real),
              at_fraction(real, 1.0), waiters.failed_connections.load());
  std::printf("  health  %s\n  sales   %s\n  alone   %s\n", f.health.row().c_str(), f.sales.row().c_str(),
              f.alone.row().c_str());
  const bool health_met = f.health.at(1.0) <= kHealthGoalMs && f.health.failures == 0;
  const bool sales_met = f.sales.median() <= f.alone.median() + kSaleSlackMs &&
                         f.sales.at(1.0) <= f.alone.at(1.0) + kSaleSlackMs && f.sales.failures == 0;
  const bool bound_met = longest <= kBoundMs + kBoundSlackMs && real.size() == waiters.count();
  std::printf("  %s: health within %.0f ms %s; a sale within its time alone + %.0f ms (median and longest) %s; "
              "every waiter answered, each answer within the 30 s bound %s\n",
              phase, kHealthGoalMs, met(health_met), kSaleSlackMs, met(sales_met), met(bound_met));
}

// Starts `server` with the environment `env` set for the child only, and
// waits for the store's open and then for its start-up backup.
void start_with(ShopServer& server, const std::vector<std::pair<const char*, std::string>>& env) {
  for (const auto& [name, value] : env) ::setenv(name, value.c_str(), 1);
  server.start();
  for (const auto& [name, value] : env) ::unsetenv(name);
  wait_for_startup_backup(server);
}

void opening_phase(const ShopServer& kept, const fs::path& work, const SaleShop& shop, int waiting) {
  ShopServer server = copy_of_kept_shop(kept, work);
  {
    DbConn conn = check(open_encrypted(server.root / "data" / "mirel.db", server.db_key()), "open");
    drop_structures(conn, "earlier");
  }
  std::printf("opening: %d waiters at an upgrade's first start (the earlier build's structures dropped)\n", waiting);
  const auto key_file = server.root / "appkey";
  const auto at = Clock::now();
  server.pid = spawn_server_program(server.root, server.port, key_file);
  for (;;) {
    server.app_key = read_file_text(key_file);
    if (!server.app_key.empty()) {
      ShellClient c("127.0.0.1", server.port);
      if (auto r = c.Get("/healthCheck", {{"x-app-key", server.app_key}}); r && r->status == 200) break;
    }
    if (ms_since(at) > 120000) die("the server did not answer");
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  const double health_at = ms_since(at);
  WaitFigures f;
  HealthProbe health(server);
  Waiters waiters(server, waiting, [&](httplib::Client& c, int) { return server.get(c, "/local/status"); });
  const std::string token = session_of(server);
  const double open_at = ms_since(at);
  int round = 3000000;
  sell(server, token, shop, 20, round, f.sales);
  waiters.join(kBoundMs * 2);
  health.stop();
  std::printf("  the longest health answer (%.0f ms) was asked %.0f ms after the first answer\n", health.longest_ms,
              health.longest_at_ms);
  f.health.ms = health.times.copy();
  f.health.failures = health.times.failures.load();
  // Alone: the same sales right after a start without waiters (its
  // structures now built), beside the start-up backup as above.
  wait_for_startup_backup(server);
  server.stop();
  server.start();
  sell(server, session_of(server), shop, 20, round, f.alone);
  std::printf("  first health answer %.0f ms after the start, a session (the unlock, served once the tables stand) "
              "after %.0f ms; alone: the "
              "sales right after a start without waiters\n",
              health_at, open_at);
  print_waits("opening", waiters, f);
  server.stop();
}

// A new backup of the running shop: its bytes.
std::string backup_of(const ShopServer& server, const std::string& token) {
  auto [bytes, ms] = served_backup(server, token);
  std::printf("  a backup took %.0f ms\n", ms);
  return std::move(bytes);
}

// The waits (ms) at `field` (" gate=": at the gate or for the data files;
// " lock=": for the database lock) of the requests the phase log holds from
// byte `from` on, the requests that waited (over 1 ms) alone.
std::vector<double> waits_of(const fs::path& log, std::streamoff from, const char* field) {
  std::ifstream in(log);
  in.seekg(from);
  std::vector<double> waits;
  const std::size_t length = std::strlen(field);
  for (std::string line; std::getline(in, line);)
    if (const auto at = line.find(field); at != std::string::npos)
      if (const double ms = std::atof(line.c_str() + at + length) / 1e6; ms > 1) waits.push_back(ms);
  return waits;
}

#ifdef MIREL_TEST_HOOKS
void touch(const fs::path& p) { std::ofstream(p) << "hold"; }

void wait_for_file(const fs::path& p, const char* what) {
  const auto at = Clock::now();
  while (!fs::exists(p)) {
    if (ms_since(at) > 600000) die(std::string("no sign of ") + what);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// Health and sales measured while the waiters wait, from 1 s after they
// began, for 5 s and 20 sales at least.
void measure_while_waiting(const ShopServer& server, const std::string& token, const SaleShop& shop, WaitFigures& f,
                           int& round) {
  std::this_thread::sleep_for(std::chrono::seconds(1));
  HealthProbe health(server);
  const auto at = Clock::now();
  sell(server, token, shop, 20, round, f.sales);
  while (ms_since(at) < 5000) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  health.stop();
  f.health.ms = health.times.copy();
  f.health.failures = health.times.failures.load();
}

void swap_phase(const ShopServer& kept, const fs::path& work, const SaleShop& shop, int waiting, int hold_s) {
  ShopServer server = copy_of_kept_shop(kept, work);
  const fs::path hold = work / "swap-hold";
  std::printf("swap: %d waiters reading list pages behind a restore held %d s before its swap\n", waiting, hold_s);
  start_with(server, {{"MIREL_TEST_RESTORE_SWAP_HOLD", hold.string()}});
  std::string token = session_of(server);
  WaitFigures f;
  int round = 4000000;
  sell(server, token, shop, 20, round, f.alone);
  const std::string backup = backup_of(server, token);
  touch(hold);
  double restore_ms = 0;
  std::thread restoring([&] { restore_ms = served_restore(server, token, backup); });
  wait_for_file(fs::path(hold.string() + ".held"), "the restore's hold");
  const auto held_at = Clock::now();
  {
    Waiters waiters(server, waiting, [&](httplib::Client& c, int i) {
      return server.get(c, kListPages[i % kListPages.size()], token);
    });
    measure_while_waiting(server, token, shop, f, round);
    while (ms_since(held_at) < hold_s * 1000.0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    fs::remove(hold);
    restoring.join();
    waiters.join(kBoundMs * 2);
    std::printf("  the restore answered after %.0f ms (held %d s)\n", restore_ms, hold_s);
    print_waits("swap", waiters, f);
  }
  server.stop();
}


// The sales of day `day` of 2024 (UTC), which the shop's history spreads
// some 270 to a day.
Json day_range(int day) {
  return Json{{"startTime", past_sale_time(0, 1, day)}, {"endTime", past_sale_time(0, 1, day + 1)}};
}

void gate_phase(const ShopServer& kept, const fs::path& work, const SaleShop& shop, int waiting, int hold_s) {
  ShopServer server = copy_of_kept_shop(kept, work);
  const fs::path hold = work / "read-hold", phase_log = work / "phases.log";
  hold_s = std::min(hold_s, 15);  // under the gate's drain (20 s), so the gate stays closed meanwhile
  std::printf("gate: %d waiters exporting a day's sales at a gate closed behind an export held %d s\n", waiting,
              hold_s);
  start_with(server, {{"MIREL_TEST_SNAPSHOT_READ_HOLD", hold.string()}, {"MIREL_PHASE_LOG", phase_log.string()}});
  const std::string token = session_of(server);
  WaitFigures f;
  int round = 5000000;
  sell(server, token, shop, 20, round, f.alone);
  const auto from = static_cast<std::streamoff>(fs::file_size(phase_log));
  touch(hold);
  std::thread exporting([&] {
    ShellClient c("127.0.0.1", server.port);
    c.set_read_timeout(std::chrono::seconds(600));
    (void)server.post(c, "/tool/sellOrder/exportAsync", day_range(100), token);
  });
  wait_for_file(fs::path(hold.string() + ".held"), "the export's hold");
  // The log past its restart, and a few of the checkpointer's rounds: the
  // restart held back by the export, the gate closes. Under the log's hard
  // bound (64 MiB), where commits would wait for a restart.
  const fs::path wal = server.root / "data" / "mirel.db-wal";
  AnswerTimes filling;
  const auto filling_at = Clock::now();
  while (fs::file_size(wal) < (20u << 20) && ms_since(filling_at) < 120000) sell(server, token, shop, 1, round, filling);
  for (int i = 0; i < 10; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    sell(server, token, shop, 1, round, filling);
  }
  std::printf("  the log filled to %.0f MB by %zu sales\n", fs::file_size(wal) / 1048576.0, filling.copy().size());
  const auto waiting_at = Clock::now();
  {
    Waiters waiters(server, waiting, [&](httplib::Client& c, int i) {
      return server.post(c, "/tool/sellOrder/exportAsync", day_range(i % 300), token);
    });
    measure_while_waiting(server, token, shop, f, round);
    while (ms_since(waiting_at) < hold_s * 1000.0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    fs::remove(hold);
    exporting.join();
    waiters.join(kBoundMs * 2);
    print_waits("gate", waiters, f);
  }
  const std::vector<double> waits = waits_of(phase_log, from, " gate="), locks = waits_of(phase_log, from, " lock=");
  std::printf("  %zu requests waited at the gate or for the data files: median %.0f, longest %.0f ms; %zu for the "
              "database lock: median %.0f, longest %.0f ms\n",
              waits.size(), median_of(waits), at_fraction(waits, 1.0), locks.size(), median_of(locks),
              at_fraction(locks, 1.0));
  server.stop();
}

#endif

// Readers and sellers back to back, each answer kept with its start (ms
// from the load's start); a session refused after a restore is made anew.
class Load {
 public:
  struct Timed {
    double begun, ms;
  };
  Load(const ShopServer& server, std::string token, const SaleShop& shop, int readers, int sellers)
      : server_(server), token_(std::move(token)), at_(Clock::now()) {
    for (int i = 0; i < readers; ++i) threads_.emplace_back([this, i] { run(i, false, nullptr); });
    for (int i = 0; i < sellers; ++i) threads_.emplace_back([this, i, &shop] { run(i, true, &shop); });
  }
  ~Load() { stop(); }
  void stop() {
    running_ = false;
    for (auto& t : threads_)
      if (t.joinable()) t.join();
  }
  double now_ms() const { return ms_since(at_); }
  Clock::time_point started() const { return at_; }
  // The `n` longest answers begun within [from, to] ms.
  std::vector<Timed> longest(bool sales, double from, double to, std::size_t n) {
    std::vector<Timed> out;
    {
      std::lock_guard lock(mutex_);
      for (const Timed& t : sales ? sales_ : reads_)
        if (t.begun >= from && t.begun <= to) out.push_back(t);
    }
    std::sort(out.begin(), out.end(), [](const Timed& a, const Timed& b) { return a.ms > b.ms; });
    out.resize(std::min(out.size(), n));
    return out;
  }
  // The times of the answers begun within [from, to] ms.
  std::vector<double> between(bool sales, double from, double to) {
    std::lock_guard lock(mutex_);
    std::vector<double> out;
    for (const Timed& t : sales ? sales_ : reads_)
      if (t.begun >= from && t.begun <= to) out.push_back(t.ms);
    return out;
  }
  std::atomic<long> refusals{0};

 private:
  std::string token() {
    std::lock_guard lock(mutex_);
    return token_;
  }
  void renew(const std::string& refused) {
    std::lock_guard lock(session_mutex_);
    if (token() != refused) return;
    const std::string made = session_of(server_);
    std::lock_guard set(mutex_);
    token_ = made;
  }
  void run(int i, bool selling, const SaleShop* shop) {
    ShellClient c("127.0.0.1", server_.port);
    c.set_read_timeout(std::chrono::seconds(600));
    for (int round = 6000000 + 100000 * i; running_; ++round) {
      const std::string t = token();
      const double begun = now_ms();
      const Json reply = selling ? server_.post(c, "/sellOrder/create",
                                                sale_body(round, *shop, sale_customer_id(round % shop->customers), 5,
                                                          false),
                                                t)
                                 : server_.get(c, kListPages[round % kListPages.size()], t);
      const double ms = now_ms() - begun;
      if (reply.is_object() && reply.value("error", Json()) == "not auth") {
        renew(t);
      } else if (!reply.is_object() || !reply["error"].is_null()) {
        if (refusals++ < 3) std::fprintf(stderr, "refused: %s\n", reply.dump().substr(0, 200).c_str());
      }
      std::lock_guard lock(mutex_);
      (selling ? sales_ : reads_).push_back({begun, ms});
    }
  }

  const ShopServer& server_;
  std::string token_;
  Clock::time_point at_;
  std::mutex mutex_, session_mutex_;
  std::vector<Timed> reads_, sales_;
  std::atomic<bool> running_{true};
  std::vector<std::thread> threads_;
};

std::string times_row(const std::vector<double>& v) {
  char text[128];
  std::snprintf(text, sizeof text, "%5zu answers, median %7.1f, p99 %7.1f, longest %7.1f ms", v.size(), median_of(v),
                at_fraction(v, 0.99), at_fraction(v, 1.0));
  return text;
}


// The restore's steps as the server's phase log holds them from byte `from`
// on (its "restore begun=..." line, backup/restore_swap.cpp): each step's
// end in ms after `zero`, the bench's clock (both steady).
std::string restore_steps(const fs::path& log, std::streamoff from, Clock::time_point zero) {
  std::ifstream in(log);
  in.seekg(from);
  for (std::string line; std::getline(in, line);) {
    if (!line.starts_with("restore ")) continue;
    std::istringstream words(line.substr(8));
    std::string out;
    double begun = 0;
    for (std::string word; words >> word;) {
      const auto eq = word.find('=');
      const double ns = std::atof(word.c_str() + eq + 1);
      if (word.starts_with("begun=")) {
        begun = (ns - double(zero.time_since_epoch().count())) / 1e6;
        out += fmt::format(" begun {:.0f}", begun);
      } else {
        out += fmt::format(", {} {:.0f}", word.substr(0, eq), begun + ns / 1e6);
      }
    }
    return out;
  }
  return " (no restore line)";
}

// The `n` request lines of the phase log from byte `from` on whose `field`
// (" lock=", " total=" at the line's start as "total=") took longest, in ms;
// with `with` only the lines holding that field too (" lock=": the
// requests that held the database lock, whose `work` was under it).
std::string longest_lines(const fs::path& log, std::streamoff from, const std::string& field, std::size_t n,
                          const std::string& with = {}) {
  std::ifstream in(log);
  in.seekg(from);
  std::vector<std::pair<double, std::string>> lines;
  for (std::string line; std::getline(in, line);) {
    if (!line.starts_with("total=") || (!with.empty() && line.find(with) == std::string::npos)) continue;
    const auto at = (" " + line).find(" " + field + "=");
    if (at == std::string::npos) continue;
    std::string text;
    std::istringstream words(line);
    for (std::string word; words >> word;) {
      const auto eq = word.find('=');
      const double value = std::atof(word.c_str() + eq + 1);
      text += word.starts_with("pages=") ? " " + word : fmt::format(" {} {:.0f}", word.substr(0, eq), value / 1e6);
    }
    lines.emplace_back(std::atof(line.c_str() + at + field.size() + 1) / 1e6, text);
  }
  std::sort(lines.begin(), lines.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  std::string out;
  for (std::size_t i = 0; i < std::min(n, lines.size()); ++i) out += "\n    " + lines[i].second;
  return out;
}

// The longest wait of `field` (" lock=", " gate=") in the phase log from byte `from` on (ms).
double longest_wait(const fs::path& log, std::streamoff from, const char* field) {
  const std::vector<double> waits = waits_of(log, from, field);
  return waits.empty() ? 0.0 : *std::max_element(waits.begin(), waits.end());
}

void beside_phase(const ShopServer& kept, const fs::path& work, const SaleShop& shop) {
  ShopServer server = copy_of_kept_shop(kept, work);
  std::printf("beside: 4 clients reading list pages and 4 selling, at rest and during a restore\n");
  const fs::path phase_log = work / "phases.log";
  start_with(server, {{"MIREL_PHASE_LOG", phase_log.string()}});
  const std::string token = session_of(server);
  const std::string backup = backup_of(server, token);
  Load load(server, token, shop, 4, 4);
  // 58 s at rest counted: some 1,100 sales, whose p99 is the 11th longest
  // answer, not the 3rd, as it was in 18 s.
  std::this_thread::sleep_for(std::chrono::seconds(60));
  const double rest_end = load.now_ms(), restore_at = rest_end;
  const auto log_from = static_cast<std::streamoff>(fs::file_size(phase_log));
  const double restore_ms = served_restore(server, token, backup);
  const double restore_end = load.now_ms();
  std::this_thread::sleep_for(std::chrono::seconds(2));
  load.stop();
  const auto rest_reads = load.between(false, 2000, rest_end), rest_sales = load.between(true, 2000, rest_end);
  const auto reads = load.between(false, restore_at, restore_end), sales = load.between(true, restore_at, restore_end);
  std::printf("  the restore took %.0f ms under the load\n", restore_ms);
  std::printf("  reads at rest          %s\n  reads during it        %s\n", times_row(rest_reads).c_str(),
              times_row(reads).c_str());
  std::printf("  sales at rest          %s\n  sales during it        %s\n", times_row(rest_sales).c_str(),
              times_row(sales).c_str());
  // Where the tail fell: the restore's steps and the longest answers, in ms
  // after the restore was asked; the longest waits the phase log holds.
  const auto after_ask = [&](double ms) { return ms - restore_at; };
  std::printf("  the restore's steps (ms after it was asked, each step's end):%s; ended %.0f\n",
              restore_steps(phase_log, log_from, load.started() + std::chrono::microseconds(
                                                                      static_cast<std::int64_t>(restore_at * 1000)))
                  .c_str(),
              after_ask(restore_end));
  for (const bool selling : {false, true}) {
    std::string row;
    for (const auto& t : load.longest(selling, restore_at, restore_end, 8))
      row += fmt::format(" {:.0f} ms at {:.0f};", t.ms, after_ask(t.begun));
    std::printf("  longest %s during it (begun at, ms after the ask):%s\n", selling ? "sales" : "reads", row.c_str());
  }
  std::printf("  the phase log's longest waits during it: the database lock %.0f ms, a read's gate %.0f ms\n",
              longest_wait(phase_log, log_from, " lock="), longest_wait(phase_log, log_from, " gate="));
  std::printf("  the slowest requests' phases (ms):%s\n  the longest waits for the lock:%s\n  the longest holds "
              "of it (a write's work):%s\n",
              longest_lines(phase_log, log_from, "total", 6).c_str(),
              longest_lines(phase_log, log_from, "lock", 3).c_str(),
              longest_lines(phase_log, log_from, "work", 3, " lock=").c_str());
  const bool reads_met = at_fraction(reads, 1.0) <= at_fraction(rest_reads, 1.0) + kReadSlackMs;
  const bool sales_met = at_fraction(sales, 0.99) <= at_fraction(rest_sales, 0.99) + kSaleSlackMs &&
                         median_of(sales) <= median_of(rest_sales) + kSaleSlackMs;
  std::printf("  beside: the longest read within its longest at rest + %.0f ms %s; sales as at rest (median and p99 "
              "within + %.0f ms) %s; %ld refusals\n",
              kReadSlackMs, met(reads_met), kSaleSlackMs, met(sales_met), load.refusals.load());
  server.stop();
}

// `count` clients asking `path` once each, all let go at once: the busy
// answers among them and the times of all.
void burst(const ShopServer& server, const std::string& token, const char* when, int count, const std::string& path) {
  std::atomic<bool> go{false};
  std::atomic<int> busy{0}, failed{0};
  AnswerTimes times;
  std::vector<std::thread> clients;
  for (int i = 0; i < count; ++i)
    clients.emplace_back([&] {
      ShellClient c("127.0.0.1", server.port);
      c.set_read_timeout(std::chrono::seconds(120));
      while (!go) std::this_thread::yield();
      const auto at = Clock::now();
      const Json reply = server.get(c, path, token);
      times.add(ms_since(at));
      if (busy_answer(reply)) ++busy;
      else if (!reply.is_object() || !reply["error"].is_null()) ++failed;
    });
  go = true;
  for (auto& t : clients) t.join();
  const std::vector<double> ms = times.copy();
  std::printf("  %-34s %d reads at once: %d busy answers, %d other failures; median %.0f ms, p99 %.0f ms, longest "
              "%.0f ms (%s)\n",
              when, count, busy.load(), failed.load(), median_of(ms), at_fraction(ms, 0.99), at_fraction(ms, 1.0),
              met(busy.load() == 0 && failed.load() == 0));
}

void burst_phase(const ShopServer& kept, const fs::path& work, int count) {
  ShopServer server = copy_of_kept_shop(kept, work);
  const std::string& page = kListPages[0];
  std::printf("burst: %d clients asking %s once, all at once (the goal: no busy answer)\n", count, page.c_str());
  start_with(server, {});
  std::string token = session_of(server);
  burst(server, token, "idle:", count, page);
  server.stop();
  server.start();
  token = session_of(server);
  burst(server, token, "just after a restart:", count, page);
  server.stop();
  {
    DbConn conn = check(open_encrypted(server.root / "data" / "mirel.db", server.db_key()), "open");
    drop_structures(conn, "earlier");
  }
  server.start();
  token = session_of(server);
  burst(server, token, "just after a build at the start:", count, page);
  wait_for_startup_backup(server);
  const std::string backup = backup_of(server, token);
  (void)served_restore(server, token, backup);
  token = session_of(server);
  burst(server, token, "just after a restore:", count, page);
  server.stop();
}

}  // namespace

int run(int argc, char** argv) {
  const BenchArgs args = parse_bench_args(argc, argv);
  const SaleShop shop{.products = args.number(0, 20000), .customers = 2000};
  const int orders = args.number(1, 100000);
  const int waiting = args.number(2, 300);
  [[maybe_unused]] const int hold_s = args.number(3, 40);  // the hooks' phases alone
  const int phases = args.number(4, 15);
  std::optional<BenchDir> temp;
  ShopServer kept;
  const auto folder = std::ranges::find_if(args.words, [](const std::string& w) { return w.starts_with("folder="); });
  kept.root = folder != args.words.end() ? fs::path(folder->substr(7)) : temp.emplace("request-waits-bench").fresh_file();
  ensure_shop(kept, shop, orders);
  BenchDir work_dir("request-waits-work");
  const fs::path work = work_dir.fresh_file();
  std::printf("shop %s: %.2f GB\n", kept.root.c_str(), fs::file_size(kept.root / "data" / "mirel.db") / 1e9);
  if (phases & 1) opening_phase(kept, work, shop, waiting);
#ifdef MIREL_TEST_HOOKS
  if (phases & 2) swap_phase(kept, work, shop, waiting, hold_s);
  if (phases & 4) gate_phase(kept, work, shop, waiting, hold_s);
#else
  if (phases & 6)
    std::printf("swap, gate: skipped: their holds are test hooks, which this build lacks; configure a build folder "
                "of its own with -DMIREL_TEST_HOOKS=ON\n");
#endif
  if (phases & 8) beside_phase(kept, work, shop);
  const auto burst_arg = std::ranges::find_if(args.words, [](const std::string& w) { return w.starts_with("burst="); });
  if (phases & 16) burst_phase(kept, work, burst_arg != args.words.end() ? std::stoi(burst_arg->substr(6)) : 200);
  fs::remove_all(work);
  return 0;
}

}  // namespace request_waits_bench

MIREL_BENCH(request_waits,
            "[products=20000] [orders=100000] [waiting=300] [hold=40] [phases=15: 1 opening, 2 swap, 4 gate, 8 "
            "beside, 16 burst] [burst=200] [folder=PATH]: many clients waiting at once at an upgrade's opening, behind a restore held "
            "before its swap and at a closed readers' gate (2 and 4: a build with -DMIREL_TEST_HOOKS=ON only), "
            "the health and sale answers meanwhile and every waiter's answer within the bound; then list reads "
            "and sales during a restore against at rest; then bursts of reads at once, idle and just after a "
            "restart, a build at the start and a restore, their busy answers counted.",
            request_waits_bench::run)
