// The snapshot road of the reports and lists (snapshot_read_route): each answer is
// the one the same route gives under the database lock, refusals included,
// and a sale commits and answers while a report is held in the middle of
// its read, which then answers the shop as it was when it began.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

#include "../modules/report/sales_reports_fixture.hpp"
#include "db_fixture.hpp"
#include "http/app_key.hpp"
#include "lib/router_assembly.hpp"
#include "shop/setting_shop_record.hpp"
#include "store/open.hpp"

namespace mirel::test {
namespace {

constexpr const char* kMay = "startTime=2024-04-30T17%3A00%3A00.000Z&endTime=2024-05-31T16%3A59%3A59.999Z";

// Screens of each module whose reads take the snapshot road, with data in
// the sales fixture's shop, and refusals of both kinds (the session's, the
// reader's).
const std::string kScreens[] = {
    std::string("/notify/report/saleProfit/product?") + kMay,
    std::string("/notify/report/profitSaleAdvance?actor=productGroup&") + kMay,
    std::string("/notify/shop/overview?") + kMay + "&startTimeOfToday=2024-05-06T17%3A00%3A00.000Z",
    "/accounting/s1a?taxTimeKey=2024-Q2",
    "/notify/report/debt/contact?sortBy=totalRemain",
    "/paybook/record",
    "/contact/debt",
    "/sellOrder/list?page=1",
    "/accounting/s1a?taxTimeKey=2024-Q5",
    "/notify/report/saleProfit/nobody?startTime=2024-05-01",
};

// The shop of the sales fixture with a sale on credit and its tax data
// ready.
struct SnapshotShop : SalesShop {
  SnapshotShop() {
    created(sale(lan, {line(cake, 1, 5000)}, {{"moneyPay", 0}, {"moneyFromCustomer", 0}}));
    DbConn conn = open_server_db(*server);
    EXPECT_TRUE(write_setting_shop_field(conn, session.shopId, "taxDataStatus", "completed"));
  }
};

// The router of the server over its database in this process: with the
// database's path the snapshot reads take side readers; without it (as when no
// side reader can be had) they run under the lock.
struct InProcessServer {
  AppStatePtr state = std::make_shared<AppState>();
  std::shared_ptr<AppRouter> router;

  InProcessServer(const std::filesystem::path& db, bool side_readers) {
    auto conn = open_encrypted(db, db_template().key);
    EXPECT_TRUE(conn) << conn.error().text();
    if (conn) state->db = std::move(*conn);
    if (side_readers) state->db_path = db;
    state->db_key = SecretText(db_template().key);
    state->tokens.insert("live-token");
    router = build_app_router(state);
  }
  Response get(const std::string& target, const std::string& token) {
    Request req;
    req.method = "GET";
    req.target = target;
    const auto q = target.find('?');
    req.path = target.substr(0, q);
    if (q != std::string::npos) req.query = target.substr(q + 1), req.has_query = true;
    req.headers = {{"x-app-key", "snapshot-road-key"}, {"token", token}};
    return router->handle(req);
  }
};

TEST(SnapshotReadRoad, AnswersAsUnderTheLockByteForByte) {
  SnapshotShop shop;
  const std::filesystem::path db = shop.server->db_path();
  shop.server.reset();  // the data stand still from here on
  set_app_key("snapshot-road-key");
  InProcessServer snapshot(db, true), locked(db, false);
  for (const std::string& screen : kScreens)
    for (const char* token : {"live-token", "stale-token"}) {
      const Response on_snapshot = snapshot.get(screen, token);
      const Response under_lock = locked.get(screen, token);
      EXPECT_EQ(on_snapshot.status, under_lock.status) << screen;
      EXPECT_EQ(on_snapshot.body, under_lock.body) << screen << " " << token;
      const bool answered = std::string(token) == "live-token" && screen.find("Q5") == std::string::npos &&
                            screen.find("nobody") == std::string::npos;
      if (answered) {
        EXPECT_TRUE(on_snapshot.body.starts_with(R"({"error":null,)")) << screen << " " << on_snapshot.body;
      }
    }
  // One reader served every screen; the locked road opened none.
  EXPECT_EQ(snapshot.state->side_readers.idle(), 1u);
  EXPECT_EQ(snapshot.state->side_readers.in_use(), 0u);
  EXPECT_EQ(locked.state->side_readers.idle(), 0u);
}

// Holds every snapshot read, once its moment is fixed, while a file exists.
struct HeldReads {
  TempDir dir;
  std::filesystem::path hold = dir.path / "hold-snapshot";
  HeldReads() { ::setenv("MIREL_TEST_SNAPSHOT_READ_HOLD", hold.c_str(), 1); }
  ~HeldReads() { ::unsetenv("MIREL_TEST_SNAPSHOT_READ_HOLD"); }
};
struct HeldReportShop : HeldReads, SalesShop {};

TEST(SnapshotReadRoad, ASaleCommitsWhileAReportIsHeldMidRead) {
  HeldReportShop shop;
  const std::string report = std::string("/notify/report/saleProfit/product?") + kMay;
  const TJson before = shop.report(report);

  std::ofstream(shop.hold) << "";
  std::atomic<bool> answered{false};
  TJson held_answer;
  std::thread reader([&] {
    held_answer = shop.get(report);
    answered = true;
  });
  const auto marker = path_with_suffix(shop.hold, ".held");
  for (int i = 0; i < 3000 && !std::filesystem::exists(marker); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(std::filesystem::exists(marker)) << shop.server->err();

  // The report holds its snapshot: the sale is written and answered.
  const TJson sold = shop.created(shop.sale(shop.lan, {shop.line(shop.cake, 4, 5000)}));
  EXPECT_TRUE(sold.contains("orderId")) << sold.dump();
  EXPECT_FALSE(answered.load());

  std::filesystem::remove(shop.hold);
  reader.join();
  EXPECT_EQ(held_answer, before) << "the held report answers the shop as it was when it began";
  const TJson after = shop.report(report);
  EXPECT_NE(after, before) << "a report begun after the sale counts it";
}

}  // namespace
}  // namespace mirel::test
