// Every wait of a request has one deadline (store/request_waits.hpp),
// through HTTP: behind the store's open and a restore's swap a request waits
// at the front door, with no worker and no room to fill, and is served once
// the wait ends; behind a held restore and a busy reader pool it gets the
// store's busy answer after its deadline, its connection closing;
// /healthCheck and a sale answer meanwhile. A burst of reads waits in order
// and is served, on an idle server and just after a restart.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include <sys/resource.h>

#include "raw_connection.hpp"
#include "sale_create_fixture.hpp"
#include "shop_fixture.hpp"
#include "store/request_waits.hpp"
#include "store/side_reader_pool.hpp"

namespace mirel::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

const TJson kBusy = {{"error", "ERROR"}, {"ms", "Dữ liệu không hợp lệ"}};
// The bound of the tests that wait it out, and the least a wait then took.
constexpr const char* kBoundMs = "3000";
constexpr auto kWaitedOut = 2900ms;
constexpr const char* kReport = "/notify/report/debt/contact?sortBy=totalRemain";

struct Answer {
  TJson body;
  bool closes = false;
  Clock::duration took{};
};

Answer ask(TestServer& server, const std::string& path, const std::string& token = {}) {
  auto client = server.client();
  client.set_read_timeout(std::chrono::seconds(150));
  const auto asked = Clock::now();
  auto res = client.Get(path, server.headers(token));
  Answer answer;
  answer.took = Clock::now() - asked;
  answer.body = TestServer::parse(res);
  answer.closes = res && res->get_header_value("Connection") == "close";
  return answer;
}

// Requests asked at once on threads of their own; their answers as they come.
class Crowd {
 public:
  Crowd(TestServer& server, std::size_t count, std::string path, std::string token = {}) {
    (void)server.key();  // read once, before the threads share it
    for (std::size_t i = 0; i < count; ++i)
      threads_.emplace_back([this, &server, path, token] {
        Answer answer = ask(server, path, token);
        std::lock_guard lock(mutex_);
        answers_.push_back(std::move(answer));
      });
  }
  ~Crowd() { join(); }
  void join() {
    for (auto& t : threads_)
      if (t.joinable()) t.join();
  }
  std::vector<Answer> answers() {
    std::lock_guard lock(mutex_);
    return answers_;
  }
  // Waits until `n` have answered (a minute at most).
  bool answered(std::size_t n) {
    for (int i = 0; i < 6000; ++i) {
      if (answers().size() >= n) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }

 private:
  std::mutex mutex_;
  std::vector<Answer> answers_;
  std::vector<std::thread> threads_;
};

std::size_t count_busy(const std::vector<Answer>& answers) {
  std::size_t n = 0;
  for (const Answer& a : answers) n += a.body == kBusy && a.closes;
  return n;
}

std::size_t count_of(const std::vector<Answer>& answers, const TJson& body) {
  return static_cast<std::size_t>(std::ranges::count_if(answers, [&](const Answer& a) { return a.body == body; }));
}

// The answers read whole ({"error": null, ...}).
std::size_t count_read(const std::vector<Answer>& answers) {
  return static_cast<std::size_t>(
      std::ranges::count_if(answers, [](const Answer& a) { return a.body.value("error", TJson("?")) == nullptr; }));
}

// While a crowd is held: /healthCheck answers, and a caller without the key
// to `path` is refused, both at once.
void expect_answered_meanwhile(TestServer& server, const std::string& path) {
  const auto asked = Clock::now();
  EXPECT_EQ(server.get("/healthCheck"), (TJson{{"status", "ok"}}));
  auto keyless = server.client().Get(path);
  ASSERT_TRUE(keyless);
  EXPECT_EQ(keyless->status, 403);
  EXPECT_LT(Clock::now() - asked, 2s);
}

// The store's busy answers among the standard error's lines.
std::size_t busy_lines(const std::string& err) {
  std::size_t n = 0;
  for (std::size_t at = 0; (at = err.find("DB_ERROR: database is locked\n", at)) != std::string::npos; ++at) ++n;
  return n;
}

// A held crowd of `size`, served whole once its wait ended: none busy, each
// asked to log in (no session of the shop it met holds).
void expect_served_whole(const std::vector<Answer>& answers, std::size_t size, const std::string& err) {
  ASSERT_EQ(answers.size(), size);
  EXPECT_EQ(count_busy(answers), 0u);
  EXPECT_EQ(count_of(answers, TJson({{"error", "not auth"}})), size);
  EXPECT_EQ(busy_lines(err), 0u);
}

bool appears(TestServer& server, const fs::path& file) {
  for (int i = 0; i < 6000; ++i) {
    if (fs::exists(file)) return true;
    if (server.exited()) return false;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

// A shop whose kept tables must be built again at the next start.
void drop_kept_tables(TestServer& server) {
  DbConn conn = open_server_db(server);
  for (const char* table : {"LocalKeptOrderSums", "LocalKeptRevenueSums"})
    ASSERT_TRUE(conn.exec(std::string("DROP TABLE IF EXISTS \"") + table + "\""));
}

// The server on `dir`'s shop with its open held at the kept tables' build.
std::unique_ptr<TestServer> held_opening(const fs::path& dir, const fs::path& hold, ServerOptions options = {}) {
  {
    TestServer before(dir);
    before.require_ready();
    drop_kept_tables(before);
  }
  std::ofstream(hold) << "";
  options.env["MIREL_TEST_KEPT_BUILD_HOLD"] = hold.string();
  auto server = std::make_unique<TestServer>(dir, options);
  EXPECT_TRUE(appears(*server, path_with_suffix(hold, ".held"))) << server->err();
  return server;
}

// Requests that come while the store opens wait at the front door with no
// worker and no seat of a wait room, however many: all are served once it
// is open, none busy, and /healthCheck is answered meanwhile.
TEST(RequestWaitsOverHttp, OpeningHoldsACrowdAtTheDoorAndServesItWhole) {
  TempDir dir;
  const fs::path hold = dir.path / "hold";
  auto server = held_opening(dir.path, hold);
  const std::size_t crowd_size = 4 * kMostDutyWaits + 200;
  Crowd crowd(*server, crowd_size, "/shop/active");
  std::this_thread::sleep_for(1500ms);
  EXPECT_TRUE(crowd.answers().empty());
  // A caller without the key is refused at once, as after the open.
  expect_answered_meanwhile(*server, "/shop/active");
  EXPECT_TRUE(crowd.answers().empty());
  fs::remove(hold);
  crowd.join();
  expect_served_whole(crowd.answers(), crowd_size, server->err());
}

// Past the cap, image requests held while the store opens (the page may
// ask them without the key) give way to the app's requests, oldest first:
// twice the cap of them leave every keyed /healthCheck answered.
TEST(RequestWaitsOverHttp, HeldStrangersGiveWayPastTheCap) {
  TempDir dir;
  const fs::path hold = dir.path / "hold";
  ServerOptions options;
  options.prepare_process = [] {
    rlimit files{256, 256};  // a cap of 96 connections
    return ::setrlimit(RLIMIT_NOFILE, &files) == 0;
  };
  auto server = held_opening(dir.path, hold, options);
  std::vector<std::unique_ptr<RawConnection>> images;
  for (int i = 0; i < 192; ++i) {
    images.push_back(std::make_unique<RawConnection>(server->port()));
    ASSERT_TRUE(images.back()->send_all("GET /media/picture.png HTTP/1.1\r\nHost: x\r\n\r\n"));
  }
  std::this_thread::sleep_for(500ms);
  int answered = 0;
  for (int i = 0; i < 8; ++i) {
    auto answer = server->client().Get("/healthCheck", server->headers());
    if (answer && answer->status == 200) ++answered;
  }
  EXPECT_EQ(answered, 8);
  EXPECT_TRUE(images.front()->closed_by_server()) << "the oldest held stranger gave way";
  EXPECT_TRUE(fs::exists(hold)) << "the store was still opening";
  fs::remove(hold);
}

TEST(RequestWaitsOverHttp, OpeningOutlastingTheBoundGetsTheBusyAnswer) {
  TempDir dir;
  const fs::path hold = dir.path / "hold";
  ServerOptions options;
  options.env["MIREL_TEST_WAIT_BOUND_MS"] = kBoundMs;
  auto server = held_opening(dir.path, hold, options);
  const Answer answer = ask(*server, "/shop/active");
  EXPECT_EQ(answer.body, kBusy);
  EXPECT_TRUE(answer.closes);
  EXPECT_GE(answer.took, kWaitedOut);
  EXPECT_TRUE(fs::exists(hold)) << "answered only once the open ended";
  fs::remove(hold);
  for (int i = 0; i < 6000 && server->out().find("mirel-offline: http://") == std::string::npos; ++i)
    std::this_thread::sleep_for(10ms);
  EXPECT_EQ(ask(*server, "/shop/active").body, TJson({{"error", "not auth"}}));
}

// The sale fixture's server with waits bounded to kBoundMs and `hook` on.
struct BoundShop {
  explicit BoundShop(const char* hook, const char* bound_ms = kBoundMs) : hook_name(hook) {
    ::setenv("MIREL_TEST_WAIT_BOUND_MS", bound_ms, 1);
    ::setenv(hook, hold.c_str(), 1);
    shop = std::make_unique<CreateShop>();
  }
  ~BoundShop() {
    fs::remove(hold);
    shop.reset();
    ::unsetenv("MIREL_TEST_WAIT_BOUND_MS");
    ::unsetenv(hook_name);
  }
  const char* hook_name;
  TempDir holds;
  fs::path hold = holds.path / "hold";
  std::unique_ptr<CreateShop> shop;
};

// A restore of the shop's own backup, on a thread of its own, held at its
// swap (the data files its own) until `hold` goes; held() once it is.
struct HeldRestore {
  HeldRestore(CreateShop& shop, const fs::path& hold) : shop(shop), hold(hold) {
    const TJson made = shop.post("/local/backup", TJson::object());
    EXPECT_EQ(made["error"], nullptr) << made.dump();
    const std::string file = read_file(shop.server->data_dir() / "mirel-exports" / made.value("fileName", ""));
    auto headers = shop.server->headers(shop.token());
    headers.emplace("pin", kFixturePin);
    std::ofstream(hold) << "";
    thread = std::thread([this, file, headers] {
      auto client = this->shop.server->client();
      client.set_read_timeout(std::chrono::seconds(150));
      restored = TestServer::parse(client.Post("/local/restore", headers, file, "application/octet-stream"));
    });
  }
  ~HeldRestore() { done(); }
  bool held() { return appears(*shop.server, path_with_suffix(hold, ".held")); }
  // Lets the restore go on and waits for its answer.
  TJson done() {
    fs::remove(hold);
    if (thread.joinable()) thread.join();
    return restored;
  }
  CreateShop& shop;
  fs::path hold;
  TJson restored;
  std::thread thread;
};

TEST(RequestWaitsOverHttp, ReadBehindARestoreGivesUpWhileSalesAndHealthAnswer) {
  BoundShop bound("MIREL_TEST_RESTORE_SWAP_HOLD");
  CreateShop& shop = *bound.shop;
  const std::string candy = shop.product("Kẹo", 1000, 1000);
  const std::string walk_in = shop.create_contact({{"fullName", "Khách lẻ"}, {"phone", "0912345678"}});
  HeldRestore restore(shop, bound.hold);
  ASSERT_TRUE(restore.held()) << shop.server->err();
  const Answer read = ask(*shop.server, kReport, shop.token());
  EXPECT_EQ(read.body, kBusy);
  EXPECT_TRUE(read.closes);
  EXPECT_GE(read.took, kWaitedOut);
  EXPECT_EQ(shop.server->get("/healthCheck"), (TJson{{"status", "ok"}}));
  shop.created(shop.sale(walk_in, {shop.line(candy, 1, 1000)}));
  EXPECT_TRUE(fs::exists(bound.hold));
  EXPECT_EQ(restore.done(), TJson({{"error", nullptr}}));
  EXPECT_NE(shop.server->err().find("DB_ERROR: database is locked\n"), std::string::npos);
}

// Reads that come while a swap of the data owns the files wait at the front
// door with no worker and no seat of a wait room, however many: all are
// served once it lets go, none busy, while a sale, /healthCheck and the
// app key's refusal are answered meanwhile.
TEST(RequestWaitsOverHttp, SwapHoldsACrowdOfReadsAtTheDoorAndServesItWhole) {
  BoundShop bound("MIREL_TEST_RESTORE_SWAP_HOLD", "60000");
  CreateShop& shop = *bound.shop;
  const std::string candy = shop.product("Kẹo", 1000, 1000);
  const std::string walk_in = shop.create_contact({{"fullName", "Khách lẻ"}, {"phone", "0912345678"}});
  HeldRestore restore(shop, bound.hold);
  ASSERT_TRUE(restore.held()) << shop.server->err();
  const std::size_t crowd_size = 4 * kMostDutyWaits;
  Crowd crowd(*shop.server, crowd_size, kReport, shop.token());
  std::this_thread::sleep_for(1500ms);
  EXPECT_TRUE(crowd.answers().empty());
  expect_answered_meanwhile(*shop.server, kReport);
  const auto asked = Clock::now();
  shop.created(shop.sale(walk_in, {shop.line(candy, 1, 1000)}));
  EXPECT_LT(Clock::now() - asked, 5s);
  EXPECT_TRUE(crowd.answers().empty());
  EXPECT_EQ(restore.done(), TJson({{"error", nullptr}}));
  crowd.join();
  // Each was served by the restored shop, which every session of the
  // replaced one has left.
  expect_served_whole(crowd.answers(), crowd_size, shop.server->err());
}

TEST(RequestWaitsOverHttp, ReadWaitingForASideReaderGivesUpAfterTheBound) {
  BoundShop bound("MIREL_TEST_SNAPSHOT_READ_HOLD");
  CreateShop& shop = *bound.shop;
  std::ofstream(bound.hold) << "";
  // Four reads hold the pool's four readers; the rest wait for one.
  const std::size_t reads = 8;
  Crowd crowd(*shop.server, reads, kReport, shop.token());
  ASSERT_TRUE(crowd.answered(reads - 4));
  EXPECT_EQ(count_busy(crowd.answers()), reads - 4);
  EXPECT_TRUE(fs::exists(bound.hold));
  fs::remove(bound.hold);
  crowd.join();
  EXPECT_EQ(count_read(crowd.answers()), 4u);
}

// Far more reads at once than the pool has readers, than a room has seats
// and than the server has workers: each waits in order and is answered.
TEST(RequestWaitsOverHttp, BurstOfReadsIsServedOnAnIdleServerAndJustAfterARestart) {
  constexpr std::size_t kReads = 200;
  ShopFixture shop;
  const auto burst = [&](const char* when) {
    Crowd crowd(*shop.server, kReads, kReport, shop.token());
    crowd.join();
    const auto answers = crowd.answers();
    EXPECT_EQ(count_busy(answers), 0u) << when;
    EXPECT_EQ(count_read(answers), kReads) << when;
  };
  burst("idle");
  shop.restart();
  burst("just after a restart");
  // Just after a start that built the kept tables again.
  drop_kept_tables(*shop.server);
  shop.restart();
  burst("just after the kept tables' build");
  EXPECT_EQ(busy_lines(shop.server->err()), 0u);
}

// One deadline for all the waits of a request: a read that waited behind
// the store's open (at the front door), then for a side reader, is answered
// busy by the deadline it got when it came, not after a bound for each wait.
TEST(RequestWaitsOverHttp, ReadWaitingAtTwoPlacesGivesUpByItsOneDeadline) {
  TempDir dir;
  {
    TestServer before(dir.path);
    before.require_ready();
    (void)setup_shop(before);
  }
  const fs::path hold = dir.path / "hold", reading = dir.path / "read";
  ServerOptions options;
  // The bound leaves the open 8 s to end after its hold goes, so that on a
  // loaded machine the four reads still reach the pool before the deadline.
  options.env["MIREL_TEST_WAIT_BOUND_MS"] = "12000";
  options.env["MIREL_TEST_SNAPSHOT_READ_HOLD"] = reading.string();
  auto server = held_opening(dir.path, hold, options);
  // The unlock is served while the kept tables are built; the reads wait.
  const std::string token = unlock_shop(*server).token;
  ASSERT_FALSE(token.empty()) << server->err();
  std::ofstream(reading) << "";
  // Five reads behind the open; once it ends, four take the pool's readers
  // and are held there, the fifth waits for one.
  Crowd crowd(*server, kSideReaders + 1, kReport, token);
  std::this_thread::sleep_for(4s);
  EXPECT_TRUE(crowd.answers().empty());
  fs::remove(hold);
  ASSERT_TRUE(crowd.answered(1));
  const Answer first = crowd.answers().front();
  fs::remove(reading);
  crowd.join();
  EXPECT_EQ(first.body, kBusy);
  EXPECT_GE(first.took, 11900ms);
  EXPECT_LT(first.took, 15500ms) << "a bound for each wait, not one for the request";
  EXPECT_EQ(count_busy(crowd.answers()), 1u);
}

TEST(RequestWaitsOverHttp, BackupBehindASwapGetsTheBusyAnswerByItsDeadline) {
  BoundShop bound("MIREL_TEST_RESTORE_SWAP_HOLD");
  CreateShop& shop = *bound.shop;
  HeldRestore restore(shop, bound.hold);
  ASSERT_TRUE(restore.held()) << shop.server->err();
  // The backup waits for the data files the swap holds, by its deadline.
  auto backup = std::async(std::launch::async, [&] {
    auto client = shop.server->client();
    client.set_read_timeout(std::chrono::seconds(150));
    const auto asked = Clock::now();
    auto res = client.Post("/local/backup", shop.server->headers(shop.token()), "{}", "application/json");
    Answer answer;
    answer.took = Clock::now() - asked;
    answer.body = TestServer::parse(res);
    answer.closes = res && res->get_header_value("Connection") == "close";
    return answer;
  });
  const bool answered = backup.wait_for(60s) == std::future_status::ready;
  EXPECT_TRUE(answered) << "the backup waited for the swap with no bound";
  EXPECT_TRUE(fs::exists(bound.hold));
  EXPECT_EQ(restore.done(), TJson({{"error", nullptr}}));
  const Answer answer = backup.get();
  EXPECT_EQ(answer.body, kBusy);
  EXPECT_TRUE(answer.closes);
  EXPECT_GE(answer.took, kWaitedOut);
}

}  // namespace
}  // namespace mirel::test
