// Reads on snapshots give way: with reports and exports back to back on
// several clients (each read holding its snapshot a while), the log still
// starts over within its bound while sales go on, a restore and a reset
// answer instead of waiting behind the reads, and a stop during a backup
// or an export ends it and exits at once.
#include <gtest/gtest.h>

#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <vector>

#include "../backup/backup_tools.hpp"
#include "../modules/report/sales_reports_fixture.hpp"
#include "file_size.hpp"
#include "store/open.hpp"

namespace mirel::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Every read on a snapshot lasts at least this long (the test build's hook):
// with a few clients back to back, one always holds the log.
constexpr const char* kReadMs = "40";

// The server's environment for the shop, set before it starts (as the fixed
// clock of the sale fixtures is): a log bound of 1 MiB, slow snapshot reads.
struct SlowReadsEnv {
  SlowReadsEnv() {
    ::setenv("MIREL_TEST_LOG_RESTART_MIB", "1", 1);
    ::setenv("MIREL_TEST_SNAPSHOT_READ_MS", kReadMs, 1);
  }
  ~SlowReadsEnv() {
    ::unsetenv("MIREL_TEST_LOG_RESTART_MIB");
    ::unsetenv("MIREL_TEST_SNAPSHOT_READ_MS");
  }
};

struct SlowReadsShop : SlowReadsEnv, SalesShop {};

// Clients reading back to back until stopped (or, should nothing stop them,
// for kReadersLongest): reports on the snapshot road, and one exporting the
// contacts. Counts the answers that were no success; gave_up() tells that a
// client reached kReadersLongest, so that what was asked meanwhile was not
// answered while the reads followed each other.
constexpr auto kReadersLongest = 180s;

class BackToBackReaders {
 public:
  BackToBackReaders(TestServer& server, const std::string& token, int clients) {
    (void)server.key();  // read once, before the threads share it
    const auto until = Clock::now() + kReadersLongest;
    for (int i = 0; i < clients; ++i)
      threads_.emplace_back([&, i, token, until] {
        while (!stop_.load()) {
          if (Clock::now() >= until) {
            gave_up_.store(true);
            return;
          }
          const TJson answer = i == 0 ? server.post("/tool/contact/exportAsync", TJson::object(), token)
                                      : server.get("/notify/report/debt/contact?sortBy=totalRemain", token);
          if (answer.value("error", TJson("?")) != nullptr && !stop_.load()) failed_.fetch_add(1);
        }
      });
  }
  bool gave_up() const { return gave_up_.load(); }
  ~BackToBackReaders() { stop(); }
  void stop() {
    stop_.store(true);
    for (auto& t : threads_)
      if (t.joinable()) t.join();
  }
  int failed() const { return failed_.load(); }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<bool> gave_up_{false};
  std::atomic<int> failed_{0};
  std::vector<std::thread> threads_;
};

TEST(ReadersGiveWay, LogStartsOverWhileReadsFollowEachOther) {
  SlowReadsShop shop;
  const fs::path log = path_with_suffix(shop.server->db_path(), "-wal");
  BackToBackReaders readers(*shop.server, shop.token(), 5);
  std::this_thread::sleep_for(200ms);
  // Each sale appends some tens of frames: without restarts the log would
  // reach tens of times its bound (some 35 MB) by the last; with them it
  // stays within its bound and what a few rounds of sales add.
  const std::string candy = shop.product("Kẹo", 100000, 1000);
  std::uintmax_t largest = 0;
  for (int i = 0; i < 200; ++i) {
    shop.created(shop.sale(shop.lan, {shop.line(candy, 1, 1000)}));
    largest = std::max(largest, file_size_or_zero(log));
  }
  readers.stop();
  EXPECT_EQ(readers.failed(), 0);
  EXPECT_LT(largest, std::uintmax_t(16) << 20) << "the log never started over while the reads went on";
}

// The restore of a backup and a reset, asked while clients read back to back,
// are answered while the reads still follow each other (a new read never
// passes the waiting swap; were it to, the swap would wait until the clients
// stop), and the reads after read the new data. The order is the test, not
// the time: however loaded the machine, the clients read until stopped.
TEST(ReadersGiveWay, RestoreAndResetGoBeforeNewReads) {
  SlowReadsShop shop;
  const TJson made = shop.post("/local/backup", TJson::object());
  ASSERT_EQ(made["error"], nullptr) << made.dump();
  const std::string file = file_bytes(shop.server->data_dir() / "mirel-exports" / made.value("fileName", ""));
  auto headers = shop.server->headers(shop.token());
  headers.emplace("pin", kFixturePin);
  {
    BackToBackReaders readers(*shop.server, shop.token(), 6);
    std::this_thread::sleep_for(300ms);
    const TJson restored =
        TestServer::parse(shop.server->client().Post("/local/restore", headers, file, "application/octet-stream"));
    EXPECT_FALSE(readers.gave_up()) << "the restore was answered only once the reads stopped";
    EXPECT_EQ(restored, TJson({{"error", nullptr}}));
  }
  shop.session = unlock_shop(*shop.server);
  {
    BackToBackReaders readers(*shop.server, shop.token(), 6);
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(shop.server->post("/local/reset", TJson::object()), TJson({{"error", nullptr}}));
    EXPECT_FALSE(readers.gave_up()) << "the reset was answered only once the reads stopped";
  }
  EXPECT_EQ(shop.server->get("/local/status").value("hasShop", TJson("?")), false);
}

// Waits for `file` to appear (a hold the server reached); false when the
// server ended first.
bool wait_for(TestServer& server, const fs::path& file) {
  for (int i = 0; i < 3000; ++i) {
    if (fs::exists(file)) return true;
    if (server.exited()) return false;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

// A stop while a backup copies, or while an export reads its rows, ends the
// request and the process within the stop's few seconds, and leaves no
// file under a final name.
TEST(ReadersGiveWay, StopEndsARunningBackupOrExport) {
  struct Case {
    const char* hook;
    const char* path;
    const char* ending;  // of a finished file in the exports folder
  };
  for (const Case& c : {Case{"MIREL_TEST_BACKUP_COPY_HOLD", "/local/backup", ".mirel"},
                        Case{"MIREL_TEST_SNAPSHOT_READ_HOLD", "/tool/contact/exportAsync", ".xlsx"}}) {
    SCOPED_TRACE(c.path);
    TempDir dir;
    const fs::path hold = dir.path / "hold";
    std::ofstream(hold) << "";
    ServerOptions options;
    options.env[c.hook] = hold.string();
    TestServer server(dir.path, options);
    ASSERT_TRUE(server.wait_ready()) << server.err();
    const TJson made = server.post("/local/setup", {{"shopName", "Tiệm"}, {"pin", "1234"}});
    ASSERT_EQ(made["error"], nullptr) << made.dump();
    std::thread request([&] { server.post(c.path, TJson::object(), made["token"]); });
    ASSERT_TRUE(wait_for(server, path_with_suffix(hold, ".held"))) << server.err();
    const auto asked = Clock::now();
    server.stop(SIGTERM);
    // The hold lasts two minutes unless the stop ends it: an exit well
    // before is the stop's, however loaded the machine.
    EXPECT_LT(Clock::now() - asked, 60s) << server.err();
    request.join();
    for (const auto& entry : fs::directory_iterator(server.data_dir() / "mirel-exports"))
      EXPECT_FALSE(entry.path().filename().string().ends_with(c.ending)) << entry.path();
  }
}

}  // namespace
}  // namespace mirel::test
