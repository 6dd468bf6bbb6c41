// A backup taken while sales are being rung up: the copy is one moment of
// the shop, so the restored shop holds whole sales only, each with its lines
// and its payment, and stock that matches them.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "../modules/sell_order/create_fixture.hpp"
#include "backup_tools.hpp"

namespace mirel::test {
namespace {

constexpr double kStock = 100000;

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
  const auto count = [&](const std::string& sql) { return db.query_int(sql).value().value_or(-1); };
  const std::int64_t orders = count("SELECT count(*) FROM SellOrders");
  EXPECT_GE(orders, 3);
  EXPECT_LE(orders, 3 + sold);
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

}  // namespace
}  // namespace mirel::test
