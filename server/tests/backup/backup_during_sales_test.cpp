// A backup taken while sales are being rung up: the copy is one moment of
// the shop, so the restored shop holds whole sales only, each with its lines
// and its payment, and stock that matches them.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <future>
#include <thread>
#include <vector>

#include "sale_create_fixture.hpp"
#include "backup_tools.hpp"

namespace mirel::test {
namespace {

constexpr double kStock = 100000;

// The shop holds between `at_least` and `at_most` sales, each with its lines
// and its payment, no line or payment without its sale, and the product's
// stock matches the lines.
void expect_whole_sales(DbConn& db, const std::string& product_id, std::int64_t at_least, std::int64_t at_most) {
  const auto count = [&](const std::string& sql) { return db.query_int(sql).value().value_or(-1); };
  const std::int64_t orders = count("SELECT count(*) FROM SellOrders");
  EXPECT_GE(orders, at_least);
  EXPECT_LE(orders, at_most);
  // Every sale has its lines and its payment; no line or payment lacks its sale.
  EXPECT_EQ(count("SELECT count(*) FROM SellOrders o WHERE NOT EXISTS (SELECT 1 FROM SellLines l WHERE l.orderId = "
                  "o.orderId) OR NOT EXISTS (SELECT 1 FROM OrderPays c WHERE c.orderId = o.orderId)"),
            0);
  EXPECT_EQ(count("SELECT count(*) FROM SellLines l WHERE NOT EXISTS (SELECT 1 FROM SellOrders o WHERE o.orderId = "
                  "l.orderId)"),
            0);
  EXPECT_EQ(count("SELECT count(*) FROM OrderPays c WHERE c.orderId IS NOT NULL AND c.orderId <> '' AND NOT EXISTS "
                  "(SELECT 1 FROM SellOrders o WHERE o.orderId = c.orderId)"),
            0);
  // The stock matches the sales the copy holds.
  EXPECT_EQ(count("SELECT CAST(round((SELECT noInventory FROM Products WHERE productId = '" + product_id +
                  "') + (SELECT total(quantity) FROM SellLines)) AS INTEGER)"),
            static_cast<std::int64_t>(kStock));
}

TEST(BackupDuringSales, RestoresWholeSalesWithTheirBooks) {
  SKIP_WITHOUT_AGE();
  CreateShop shop;
  auto& server = shop.server;
  const auto exports = server->data_dir() / "mirel-exports";
  auto backup = [&] {
    TJson made = shop.post("/local/backup", TJson::object());
    EXPECT_EQ(made["error"], nullptr) << made.dump();
    return made.value("fileName", std::string());
  };
  const std::string product_id = shop.product("Bánh", kStock, 1000);
  const std::string walk_in = shop.create_contact({{"fullName", "Khách lẻ"}, {"phone", "0912345678"}});
  for (int i = 0; i < 3; ++i) shop.created(shop.sale(walk_in, {CreateShop::line(product_id, 1, 5000)}));

  // One client rings sales up without a pause while backups are taken.
  std::atomic<bool> selling{true};
  std::atomic<int> sold{0}, refused{0};
  std::thread counter([&] {
    while (selling) {
      TJson answer = server->post("/sellOrder/create", shop.sale(walk_in, {CreateShop::line(product_id, 2, 5000)}), shop.token());
      (ok(answer) ? sold : refused)++;
    }
  });
  std::string name;
  int sold_during = 0;
  for (int round = 0; round < 3; ++round) {
    const int before = sold;
    name = backup();
    sold_during += sold - before;
  }
  while (sold < 8) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  selling = false;
  counter.join();
  EXPECT_EQ(refused, 0);
  ASSERT_FALSE(name.empty());
  ::testing::Test::RecordProperty("sales_during_backups", sold_during);

  // age opens the file.
  const std::string file = file_bytes(exports / name);
  ASSERT_EQ(file.substr(0, 15), "MIREL-BACKUP/1\n");
  write_bytes(shop.dir.path / "b.age", file.substr(15));
  const auto identity = server->config_dir() / "vn.mirel.offline" / "backup-identity.txt";
  ASSERT_EQ(run_command("/usr/bin/age -d -i '" + identity.string() + "' -o '" + (shop.dir.path / "b.zip").string() + "' '" +
                        (shop.dir.path / "b.age").string() + "'"),
            0);

  auto h = server->headers(shop.token());
  h.emplace("pin", kFixturePin);
  TJson restored = TestServer::parse(server->client().Post("/local/restore", h, file, "application/octet-stream"));
  ASSERT_EQ(restored, TJson({{"error", nullptr}}));

  DbConn db = open_server_db(*server);
  expect_whole_sales(db, product_id, 3, 3 + sold);
}

// Sets a hold variable of the server before the fixture starts it, for the
// whole test; the hold takes effect only while its file exists.
struct HoldVariable {
  HoldVariable(const char* name, const std::filesystem::path& file) : name(name) { ::setenv(name, file.c_str(), 1); }
  ~HoldVariable() { ::unsetenv(name); }
  const char* name;
};

// Creates `hold`, runs `job` on a thread of its own, and once the job waits
// on the hold runs `meanwhile`; then lets the job go and gives what it gave.
TJson while_held(const std::filesystem::path& hold, const std::function<TJson()>& job,
                 const std::function<void()>& meanwhile) {
  std::ofstream(hold) << "";
  TJson answer;
  std::thread worker([&] { answer = job(); });
  const auto held = path_with_suffix(hold, ".held");
  for (int i = 0; i < 3000 && !std::filesystem::exists(held); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(std::filesystem::exists(held));
  meanwhile();
  std::filesystem::remove(hold);
  worker.join();
  std::filesystem::remove(held);
  return answer;
}

// A shop of one stocked product and a walk-in customer, whose server starts
// with the hold variable `variable` naming hold() (a file of the test's own).
struct CounterShop {
  explicit CounterShop(const char* name)
      : variable(name, holds.path / "hold"),
        product_id(shop.product("Bánh", kStock, 1000)),
        walk_in(shop.create_contact({{"fullName", "Khách lẻ"}, {"phone", "0912345678"}})) {}
  std::filesystem::path hold() const { return holds.path / "hold"; }
  TJson sale(double quantity) { return shop.sale(walk_in, {CreateShop::line(product_id, quantity, 5000)}); }
  TJson sell(double quantity) { return shop.post("/sellOrder/create", sale(quantity)); }
  std::string backup_file(const TJson& made) {
    return file_bytes(shop.server->data_dir() / "mirel-exports" / made.value("fileName", ""));
  }

  TempDir holds;
  HoldVariable variable;
  CreateShop shop;
  std::string product_id, walk_in;
};

TJson restore_file(CreateShop& shop, const std::string& file) {
  auto h = shop.server->headers(shop.token());
  h.emplace("pin", kFixturePin);
  return TestServer::parse(shop.server->client().Post("/local/restore", h, file, "application/octet-stream"));
}

// Sales rung up while the copy is open on its moment are answered at once
// and are not in the backup; the restored shop holds exactly the sales
// committed before, whole.
TEST(BackupDuringSales, CopyShowsTheMomentItsReadBegan) {
  SKIP_WITHOUT_AGE();
  CounterShop counter("MIREL_TEST_BACKUP_COPY_HOLD");
  for (int i = 0; i < 2; ++i) counter.shop.created(counter.sale(1));

  int during = 0;
  TJson made = while_held(
      counter.hold(), [&] { return counter.shop.post("/local/backup", TJson::object()); },
      [&] {
        for (int i = 0; i < 3; ++i) during += bool(ok(counter.sell(2)));
      });
  ASSERT_EQ(made["error"], nullptr) << made.dump();
  EXPECT_EQ(during, 3);
  ASSERT_EQ(restore_file(counter.shop, counter.backup_file(made)), TJson({{"error", nullptr}}));
  DbConn db = open_server_db(*counter.shop.server);
  expect_whole_sales(db, counter.product_id, 2, 2);
}

// A sale committed after the restore's safety copy, before its swap, is in
// the snapshot of the replaced data; requests are answered meanwhile.
TEST(RestoreDuringSales, SnapshotKeepsCommitsAfterItsCopy) {
  SKIP_WITHOUT_AGE();
  CounterShop counter("MIREL_TEST_RESTORE_COPY_HOLD");
  counter.shop.created(counter.sale(1));
  TJson made = counter.shop.post("/local/backup", TJson::object());
  ASSERT_EQ(made["error"], nullptr) << made.dump();
  const std::string file = counter.backup_file(made);
  counter.shop.created(counter.sale(1));

  bool sold = false;
  TJson restored = while_held(
      counter.hold(), [&] { return restore_file(counter.shop, file); }, [&] { sold = bool(ok(counter.sell(3))); });
  ASSERT_EQ(restored, TJson({{"error", nullptr}}));
  EXPECT_TRUE(sold);
  DbConn live = open_server_db(*counter.shop.server);
  expect_whole_sales(live, counter.product_id, 1, 1);

  std::vector<std::filesystem::path> snapshots;
  for (const auto& e : std::filesystem::directory_iterator(counter.shop.server->data_dir() / "mirel-backups"))
    if (e.path().filename().string().starts_with("truoc-khoi-phuc-")) snapshots.push_back(e.path());
  ASSERT_EQ(snapshots.size(), 1u);
  auto replaced = open_encrypted(snapshots[0], server_db_key(*counter.shop.server));
  ASSERT_TRUE(replaced) << replaced.error().text();
  expect_whole_sales(*replaced, counter.product_id, 3, 3);
  EXPECT_EQ(replaced->query_text("PRAGMA quick_check").value().value_or(""), "ok");
}

// Reads of the list of sales asked between the restore's safety copy and its
// swap answer while the restore is still held, from the shop it replaces;
// once the swap is done they read the restored shop.
TEST(RestoreDuringSales, ReadsGoOnDuringTheCopyAndSeeTheNewShopAfter) {
  SKIP_WITHOUT_AGE();
  CounterShop counter("MIREL_TEST_RESTORE_COPY_HOLD");
  std::string token = counter.shop.token();
  const auto listed = [&] {
    const TJson reply = counter.shop.server->get("/sellOrder/listV34", token);
    EXPECT_EQ(reply.value("error", TJson("?")), nullptr) << reply.dump();
    return reply.value("orders", TJson::array()).size();
  };
  counter.shop.created(counter.sale(1));
  const std::size_t in_backup = listed();
  TJson made = counter.shop.post("/local/backup", TJson::object());
  ASSERT_EQ(made["error"], nullptr) << made.dump();
  const std::string file = counter.backup_file(made);
  counter.shop.created(counter.sale(1));
  const std::size_t live = listed();
  ASSERT_NE(live, in_backup);

  std::vector<std::size_t> during;
  TJson restored = while_held(
      counter.hold(), [&] { return restore_file(counter.shop, file); },
      [&] {
        for (int i = 0; i < 3; ++i) {
          auto read = std::async(std::launch::async, listed);
          if (read.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
            ADD_FAILURE() << "a read waited for the held restore";
            std::filesystem::remove(counter.hold());
          }
          during.push_back(read.get());
        }
      });
  ASSERT_EQ(restored, TJson({{"error", nullptr}}));
  EXPECT_EQ(during, std::vector<std::size_t>(3, live));
  const TJson unlocked = counter.shop.server->post("/local/unlock", {{"pin", kFixturePin}});
  ASSERT_EQ(unlocked["error"], nullptr) << unlocked.dump();
  token = unlocked["token"];
  EXPECT_EQ(listed(), in_backup);

  // The restored shop came with its planner statistics, the catalogue's
  // partial index's included: its first reads plan as after a refresh.
  DbConn db = open_server_db(*counter.shop.server);
  EXPECT_EQ(db.query_int("SELECT count(*) FROM sqlite_stat1 WHERE idx = 'Products_warnings_shopId_active_stock_prices'")
                .value()
                .value_or(0),
            1);
}

}  // namespace
}  // namespace mirel::test
