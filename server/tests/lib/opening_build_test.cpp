// The first start on a shop whose kept tables are missing (as a shop of an
// earlier build has them): while the store open builds them, /healthCheck
// and the unlock answer at once and standard error says what is being
// built; every other request waits for the open and is answered after it;
// the built tables are those the triggers had kept.
#include <gtest/gtest.h>

#include <fstream>
#include <future>

#include "shop_fixture.hpp"
#include "store/json_rows.hpp"

using namespace mirel;
using namespace mirel::test;
namespace fs = std::filesystem;

namespace {

// 400 sales over twenty days, each with two revenue tax lines.
void seed_sales(DbConn& conn, const std::string& shop_id) {
  const std::string days = R"(strftime('%Y-%m-%dT%H:%M:00.000Z', '2024-05-01', '+' || (i * 73) || ' minutes'))";
  ASSERT_TRUE(conn.exec("BEGIN IMMEDIATE"));  // beside the running server
  auto orders = conn.prepare_uncached(
      R"(WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 399) )"
      R"(INSERT INTO "SellOrders" ("orderId", "shopId", "statusOfOrder", "kindOfOrder", "orderType", "noProduct", )"
      R"("noQuantity", "netAmount", "moneyPay", "moneyProfit", "time", "changeStatusTime") )"
      R"(SELECT 'o' || i, ?, CASE i % 5 WHEN 0 THEN 7 ELSE 5 END, 1 + i % 2, 1, 2, 3, 1000.5 + i, 900.0 + i, )"
      R"(100.25, )" + days + ", " + days + " FROM n");
  ASSERT_TRUE(orders);
  orders->bind_all({shop_id});
  ASSERT_TRUE(orders->run());
  auto lines = conn.prepare_uncached(
      R"(WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 799) )"
      R"(INSERT INTO "TaxLines" ("lineId", "shopId", "productId", "referFromId", "referFromName", "time", )"
      R"("netAmount", "vatRate", "tncnRate", "taxMoney", "taxStock") )"
      R"(SELECT 'l' || i, ?, 'p' || (i % 7), 'o' || (i / 2), 'Sell_Order', )" +
      std::string(R"(strftime('%Y-%m-%dT%H:%M:00.000Z', '2024-05-01', '+' || (i / 2 * 73) || ' minutes'))") +
      R"(, 500.0 + i, CASE i % 3 WHEN 0 THEN 8.0 ELSE 10.0 END, 1.5, 1, 1 FROM n)");
  ASSERT_TRUE(lines);
  lines->bind_all({shop_id});
  ASSERT_TRUE(lines->run());
  ASSERT_TRUE(conn.exec("COMMIT"));
}

constexpr const char* kDropped[] = {"LocalKeptOrderSums", "LocalKeptRevenueSums"};
// The shop report over the sales' month, which reads the kept order sums.
const std::string kReport = "/notify/report/shop?timeType=time&startTime=2024-05-01T00%3A00%3A00.000Z"
                            "&endTime=2024-06-01T00%3A00%3A00.000Z";

std::string table_rows(DbConn& conn, const std::string& table) {
  auto rows = query_json_rows(conn, "SELECT * FROM \"" + table + "\" ORDER BY 1, 2, 3, 4, 5, 6, 7", {});
  EXPECT_TRUE(rows) << table;
  return rows ? Json(*rows).dump() : std::string();
}

template <class F>
bool becomes_true(F&& check, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
  for (const auto until = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < until;) {
    if (check()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// Removes the hold file when the test leaves, so a failing check never
// leaves the server's build waiting.
struct HoldFile {
  fs::path path;
  explicit HoldFile(fs::path p) : path(std::move(p)) { std::ofstream(path) << ""; }
  ~HoldFile() { release(); }
  void release() {
    std::error_code ec;
    fs::remove(path, ec);
  }
};

TEST(OpeningBuild, HealthAnswersWhileMissingKeptTablesAreBuiltAndTheRestAfter) {
  TempDir dir;
  std::map<std::string, std::string> kept;
  {
    TestServer first(dir.path);
    ASSERT_TRUE(first.wait_ready()) << first.err();
    const ShopSession session = setup_shop(first);
    DbConn conn = open_server_db(first);
    seed_sales(conn, session.shopId);
    for (const std::string table : kDropped) {
      kept[table] = table_rows(conn, table);
      EXPECT_GT(kept[table].size(), 1000u) << table;
      ASSERT_TRUE(conn.exec("DROP TABLE \"" + table + "\""));
    }
    first.stop();
  }

  HoldFile hold(dir.path / "hold-build");
  ServerOptions options;
  options.env["MIREL_TEST_KEPT_BUILD_HOLD"] = hold.path.string();
  TestServer server(dir.path, options);
  ASSERT_TRUE(becomes_true([&] { return fs::exists(path_with_suffix(hold.path, ".held")); })) << server.err();

  // The unlock answers while the build is held (it reads the PIN and the
  // shop alone); a route that reads the data waits for the build: a
  // report over the kept sums asked now is answered once they stand, as
  // it is asked after.
  const TJson reply = server.post("/local/unlock", TJson{{"pin", "1234"}});
  ASSERT_TRUE(ok(reply)) << reply.dump();
  const std::string token = session_of(reply).token;
  auto during = std::async(std::launch::async, [&] { return server.get(kReport, token); });
  auto active = std::async(std::launch::async, [&] { return server.get("/shop/active", token); });
  // The health answer, its refusal without the app key and the preflight
  // come while the build is held.
  EXPECT_EQ(server.get("/healthCheck"), (TJson{{"status", "ok"}}));
  EXPECT_EQ(TestServer::parse(server.client().Post("/healthCheck", server.headers(), "", "text/plain")),
            (TJson{{"status", "ok"}}));
  EXPECT_EQ(TestServer::parse(server.client().Get("/healthCheck")), refusal("Yêu cầu không đến từ app Quokla"));
  auto preflight = server.client().Options("/healthCheck", {{"Origin", "http://other.example"}});
  ASSERT_TRUE(preflight);
  EXPECT_EQ(preflight->status, 200);
  EXPECT_EQ(preflight->get_header_value("access-control-allow-origin"), "*");
  EXPECT_TRUE(becomes_true([&] { return server.err().find("Đang dựng kept order sums") != std::string::npos; }))
      << server.err();
  EXPECT_EQ(server.out(), "");
  EXPECT_EQ(during.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
  EXPECT_EQ(active.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);

  hold.release();
  const TJson report = during.get();
  EXPECT_TRUE(ok(report)) << report.dump();
  EXPECT_FALSE(report["data"].empty()) << report.dump();
  EXPECT_EQ(report, server.get(kReport, token));
  EXPECT_TRUE(ok(active.get()));
  EXPECT_NE(server.err().find("Đã dựng kept order sums trong "), std::string::npos) << server.err();
  EXPECT_NE(server.out().find("mirel-offline: http://127.0.0.1:"), std::string::npos);
  DbConn conn = open_server_db(server);
  for (const std::string table : kDropped) EXPECT_EQ(table_rows(conn, table), kept[table]) << table;
}

}  // namespace
