// Start-up of the server program on a shop of many products: the time from
// starting the process to its first health answer, to its first answer that
// needs the database (POST /local/unlock, which reads the PIN hash), to the
// first answer that reads the shop (GET /shop/active), and to the end of the
// start-up backup. The image clean-up scans the whole database and the backup
// copies it meanwhile; neither is to hold those answers up (goal: the first
// database answer within 0.5 s).
//
// With `grow` above 1 the shop then grows to that many times its products
// and the server starts once more: the planner statistics are refreshed
// for the grown tables after that start, and the longest wait of a shop
// answer asked every 5 ms during the first three seconds shows whether the
// refresh holds requests up.
//
//   startup_bench [products=20000] [starts=5] [grow=1]
#include <httplib.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/json.hpp"
#include "bench_registry.hpp"
#include "server_process.hpp"
#include "shop_server.hpp"
#include "store/db.hpp"
#include "store/open.hpp"
#include "store/records.hpp"

namespace startup_bench {

using namespace mirel;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

const int kPort = mirel::bench::free_loopback_port();

[[noreturn]] void die(const std::string& what) {
  std::fprintf(stderr, "startup_bench: %s\n", what.c_str());
  std::exit(1);
}

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Server {
  pid_t pid = -1;
  fs::path out, key_file;

  void start(const fs::path& root) {
    out = root / "stdout";
    key_file = root / "appkey";
    fs::remove(key_file);
    std::fflush(stdout);  // the child must not print the parent's buffered lines
    pid = ::fork();
    if (pid == 0) {
      ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
      ::unsetenv("MIREL_LOG");
      std::freopen(out.c_str(), "w", stdout);
      std::freopen((root / "stderr").c_str(), "w", stderr);
      std::string data = (root / "data").string(), port = std::to_string(kPort);
      execl(MIREL_SERVER_BIN, MIREL_SERVER_BIN, "--data-dir", data.c_str(), "--port", port.c_str(), "--app-key-file",
            key_file.c_str(), static_cast<char*>(nullptr));
      std::_Exit(127);
    }
  }
  void stop() {
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
  }
};

// Polls `request` until it gives true; the time from `start`.
template <class F>
double first_answer(Clock::time_point start, F&& request) {
  const auto give_up = Clock::now() + std::chrono::seconds(60);
  while (Clock::now() < give_up) {
    if (request()) return ms_since(start);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  die("no answer within a minute");
}

mirel::bench::ShellClient client() {
  mirel::bench::ShellClient c("127.0.0.1", kPort);
  c.set_connection_timeout(std::chrono::milliseconds(200));
  c.set_read_timeout(std::chrono::seconds(30));
  return c;
}

bool ok_json(const httplib::Result& r, Json* out = nullptr) {
  if (!r || r->status != 200) return false;
  Json body = Json::parse(r->body, nullptr, false);
  if (!body.is_object() || !body.contains("error") || !body["error"].is_null()) return false;
  if (out) *out = std::move(body);
  return true;
}

// Fills the server's database with `products` products (one row each, with an
// image reference for the clean-up to find). Memory security is off on this
// connection only: the catalogue is set-up, not what is measured.
void build_catalogue(const fs::path& root, const std::string& shop_id, int products, int first = 0) {
  std::string key;
  for (const auto& e :
       fs::directory_iterator(root / "config" / "vn.mirel.offline" / "credentials" / "mirel-offline-db"))
    key = mirel::bench::read_file_text(e.path());
  auto conn = open_encrypted(root / "data" / "mirel.db", key);
  if (!conn) die("open: " + conn.error().text());
  (void)conn->exec("PRAGMA cipher_memory_security = OFF");
  auto tx = Transaction::begin(*conn);
  if (!tx) die("begin");
  for (int i = first; i < first + products; ++i) {
    char image[96];
    std::snprintf(image, sizeof image, "http://127.0.0.1:5328/media/%032x.jpg", i);
    char sku[16];
    std::snprintf(sku, sizeof sku, "SP%05d", i + 1);
    Json row = {{"shopId", shop_id},
                {"groupId", "group-" + std::to_string(i)},
                {"classifyId", "classify-" + std::to_string(i)},
                {"productName", "Sản phẩm mẫu số " + std::to_string(i)},
                {"skuCode", sku},
                {"unitId", 0},
                {"orderInGroup", 1},
                {"priceCost", 1000 + i % 100},
                {"lengthSearch", 1},  // as the start's word count would fill it
                {"images", {image}},
                {"categories", {"cat-" + std::to_string(i % 20)}},
                {"units", {{{"id", 0}, {"label", "Cái"}, {"ratio", 1}}}}};
    if (auto r = insert_row(*conn, "Products", row); !r) die("insert: " + r.error().text());
  }
  if (auto r = tx->commit(); !r) die("commit");
}

void report(const char* what, std::vector<double> times) {
  std::sort(times.begin(), times.end());
  std::printf("%-36s median %8.1f ms  max %8.1f ms  (n=%zu)\n", what, times[times.size() / 2], times.back(),
              times.size());
}

// Grows the shop by `more` products, starts the server and reports its first
// database answer and the longest shop answer in the three seconds after.
void after_growth(Server& server, const fs::path& root, const std::string& shop_id, int more) {
  build_catalogue(root, shop_id, more, more);
  std::printf("shop grown by %d products (%.1f MB)\n", more, fs::file_size(root / "data" / "mirel.db") / 1e6);
  const auto start = Clock::now();
  server.start(root);
  std::string key, token;
  const double health = first_answer(start, [&] {
    if (key.empty()) key = mirel::bench::read_file_text(server.key_file);
    return !key.empty() && client().Get("/healthCheck", {{"x-app-key", key}});
  });
  const double unlock = first_answer(start, [&] {
    Json reply;
    if (!ok_json(client().Post("/local/unlock", {{"x-app-key", key}}, R"({"pin":"1234"})",
                                              "application/json"),
                                &reply))
      return false;
    token = reply.value("token", "");
    return true;
  });
  double longest = 0;
  int asked = 0;
  auto c = client();
  for (const auto until = Clock::now() + std::chrono::seconds(3); Clock::now() < until; ++asked) {
    const auto at = Clock::now();
    if (!ok_json(c.Get("/shop/active", {{"x-app-key", key}, {"token", token}}))) die("shop answer failed");
    longest = std::max(longest, ms_since(at));
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  server.stop();
  std::printf("after growth: first health answer %.1f ms, first database answer %.1f ms; longest of %d shop answers in 3 s %.1f ms\n", health, unlock,
              asked, longest);
}

}  // namespace

int run(int argc, char** argv) {
  const int products = argc > 1 ? std::atoi(argv[1]) : 20000;
  const int starts = argc > 2 ? std::atoi(argv[2]) : 5;
  const int grow = argc > 3 ? std::atoi(argv[3]) : 1;
  const fs::path root = fs::temp_directory_path() / ("startup-bench-" + std::to_string(::getpid()));
  fs::create_directories(root / "config");

  Server server;
  server.start(root);
  std::string shop_id;
  first_answer(Clock::now(), [&] {
    Json reply;
    auto c = client();
    std::string key = mirel::bench::read_file_text(server.key_file);
    if (key.empty()) return false;
    bool ok = ok_json(
        c.Post("/local/setup", {{"x-app-key", key}}, R"({"shopName":"Bench","pin":"1234"})", "application/json"),
        &reply);
    if (ok) shop_id = reply.value("shopId", "");
    return ok;
  });
  server.stop();
  auto built = Clock::now();
  build_catalogue(root, shop_id, products);
  std::printf("shop of %d products built in %.0f ms (%.1f MB)\n", products, ms_since(built),
              fs::file_size(root / "data" / "mirel.db") / 1e6);

  std::vector<double> health, unlock, active, backup;
  for (int round = 0; round < starts; ++round) {
    const auto start = Clock::now();
    server.start(root);
    std::string key, token;
    health.push_back(first_answer(start, [&] {
      if (key.empty()) key = mirel::bench::read_file_text(server.key_file);
      return !key.empty() && client().Get("/healthCheck", {{"x-app-key", key}});
    }));
    unlock.push_back(first_answer(start, [&] {
      Json reply;
      if (!ok_json(client().Post("/local/unlock", {{"x-app-key", key}}, R"({"pin":"1234"})", "application/json"),
                   &reply))
        return false;
      token = reply.value("token", "");
      return true;
    }));
    active.push_back(first_answer(start, [&] {
      return ok_json(client().Get("/shop/active", {{"x-app-key", key}, {"token", token}}));
    }));
    backup.push_back(first_answer(start, [&] {
      return mirel::bench::read_file_text(server.out).find("Đã sao lưu tự động") != std::string::npos;
    }));
    server.stop();
  }
  report("first health answer", health);
  report("first database answer (unlock)", unlock);
  report("first shop answer (/shop/active)", active);
  std::vector<double> gap;
  for (std::size_t i = 0; i < unlock.size(); ++i) gap.push_back(unlock[i] - health[i]);
  report("database answer after health answer", gap);
  report("start-up backup written", backup);

  if (grow > 1) after_growth(server, root, shop_id, products * (grow - 1));

  std::error_code ec;
  fs::remove_all(root, ec);
  return 0;
}

}  // namespace startup_bench

MIREL_BENCH(startup,
            "[products] [starts] [grow]: the server program's first answers (health, database, shop) after start on a "
            "shop of many products, while its start-up backup and image clean-up run.",
            startup_bench::run)
