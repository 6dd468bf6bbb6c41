// The kept sums of the sale orders per person and day: equal to a rebuild
// from the orders (in code and by statement alike) through every kind of
// change, and the sales per customer,
// per employee and per customer group read from them answer, byte for byte,
// as the orders' own read for a local range whose last day is taken whole
// less its hours after the end, the newest orders among those hours or not.
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <string>
#include <string_view>
#include <vector>

#include "db_fixture.hpp"
#include "modules/report/kept_person_sums.hpp"
#include "sales_reports_fixture.hpp"
#include "store/json_rows.hpp"
#include "store/kv.hpp"

using namespace mirel;
using namespace mirel::test;

namespace kept_person_sums_test {

std::vector<std::string> kept_rows(DbConn& conn) {
  auto rows = query_json_rows(conn, R"(SELECT * FROM "LocalKeptPersonOrderSums" ORDER BY 1, 2, 3, 4, 5, 6)", {});
  EXPECT_TRUE(rows);
  std::vector<std::string> out;
  for (const Json& row : rows ? *rows : std::vector<Json>{}) out.push_back(row.dump());
  return out;
}

// The kept rows, then the rows of a rebuild from the orders (filled in
// code), which are the very rows of the fill statement, rowids included.
void expect_equal_to_recount(DbConn& conn) {
  const std::vector<std::string> kept = kept_rows(conn);
  ASSERT_TRUE(kv_set(conn, "keptPersonSums:LocalKeptPersonOrderSums", "stale"));
  ASSERT_TRUE(sync_kept_person_sums(conn));
  EXPECT_EQ(kept, kept_rows(conn));
  EXPECT_FALSE(kept.empty());
  const auto with_rowids = [&] {
    auto rows = query_json_rows(conn, R"(SELECT rowid, * FROM "LocalKeptPersonOrderSums" ORDER BY rowid)", {});
    EXPECT_TRUE(rows);
    return rows ? Json(*rows).dump() : "";
  };
  const std::string in_code = with_rowids();
  ASSERT_TRUE(conn.exec(R"(DELETE FROM "LocalKeptPersonOrderSums")"));
  ASSERT_TRUE(fill_kept_person_sums(conn, false));
  EXPECT_EQ(with_rowids(), in_code);
}

// Sales and a return through the routes, then orders written straight:
// into one row and out of it again, through the statuses 5 -> 7 -> 2 -> 7,
// moved to another day, customer and employee, the newest order of a row
// edited in place, made older and moved away (its row's newest creation
// time read again), odd values, deletions; then a cancellation and a
// deletion through the routes.
TEST(KeptPersonSums, EqualARecountThroughEveryChange) {
  SalesShop shop;
  DbConn conn = open_server_db(*shop.server);
  expect_equal_to_recount(conn);
  const std::string shop_id = "'" + shop.session.shopId + "'";
  const auto order = [&](const std::string& id, const std::string& values) {
    ASSERT_TRUE(conn.exec(R"(INSERT INTO "SellOrders" ("orderId", "shopId", "time", "createdAt", "statusOfOrder", )"
                          R"("kindOfOrder", "contactId", "employeeId", "noQuantity", "netAmount", "moneyPay", )"
                          R"("moneyProfit") VALUES (')" +
                          id + "', " + shop_id + ", " + values + ")"));
  };
  order("o1", "'2024-05-10T01:00:00.000Z', '2024-05-10T01:00:00.000Z', 5, 1, 'cA', 'eA', 1, 1000.3, 1.0 / 3, 0.1");
  order("o2", "'2024-05-10T09:00:00.000Z', '2024-05-10T09:00:00.000Z', 5, 1, 'cA', 'eA', 2, -0.7, NULL, 2");
  order("o3", "'2024-05-10T23:00:00.000Z', '2024-05-09T00:00:00.000Z', 5, 1, 'cA', 'eA', 3, 1e12, -1e-2, 0");
  order("o4", "'2024-05-11T00:00:00.000Z', NULL, 7, NULL, NULL, NULL, -0.0, 0.000244140625, 5e-5, 1");
  order("o5", "'2024-05-11T05:00:00.000Z', 12, 7, -1, 'cB', 'eB', 'abc', 1e300, 1, 1");
  order("o6", "'2024-05-12T05:00:00.000Z', '2024-05-12T05:00:00.000Z', 2, 1, 'cB', 'eB', 3.25, 7.5, 1.5, 1");
  expect_equal_to_recount(conn);
  for (const char* status : {"5", "7", "2", "7"}) {
    SCOPED_TRACE(status);
    ASSERT_TRUE(conn.exec(std::string(R"(UPDATE "SellOrders" SET "statusOfOrder" = )") + status +
                          R"( WHERE "orderId" = 'o6')"));
    expect_equal_to_recount(conn);
  }
  const char* edits[] = {
      R"(UPDATE "SellOrders" SET "netAmount" = 2.5 WHERE "orderId" = 'o2')",  // the newest order, in place
      R"(UPDATE "SellOrders" SET "createdAt" = '2024-05-10T00:30:00.000Z' WHERE "orderId" = 'o2')",
      R"(UPDATE "SellOrders" SET "createdAt" = '2024-05-10T09:00:00.000Z' WHERE "orderId" = 'o2')",
      R"(UPDATE "SellOrders" SET "time" = '2024-05-12T08:00:00.000Z' WHERE "orderId" = 'o2')",
      R"(UPDATE "SellOrders" SET "contactId" = 'cB' WHERE "orderId" = 'o1')",
      R"(UPDATE "SellOrders" SET "employeeId" = NULL WHERE "orderId" = 'o1')",
      R"(UPDATE "SellOrders" SET "employeeId" = 12 WHERE "orderId" = 'o3')",
      R"(UPDATE "SellOrders" SET "employeeId" = 'eA' WHERE "orderId" = 'o3')",
      R"(UPDATE "SellOrders" SET "noQuantity" = 1e-9, "kindOfOrder" = -1 WHERE "orderId" = 'o6')",
      R"(UPDATE "SellOrders" SET "noQuantity" = 0.5 WHERE "orderId" = 'o6')",
      R"(UPDATE "SellOrders" SET "shopId" = 'another' WHERE "orderId" = 'o4')",
      R"(UPDATE "SellOrders" SET "time" = NULL WHERE "orderId" = 'o3')",
      R"(DELETE FROM "SellOrders" WHERE "orderId" IN ('o5', 'o1'))",
  };
  for (const char* edit : edits) {
    SCOPED_TRACE(edit);
    ASSERT_TRUE(conn.exec(edit));
    expect_equal_to_recount(conn);
  }
  const TJson cancel = {
      {"orderId", shop.lan_sale["orderId"]}, {"statusOfOrder", 6}, {"time", "2024-05-07T02:50:00.000Z"}};
  EXPECT_EQ(shop.post("/sellOrder/updateStatus", cancel).value("error", TJson("?")), nullptr);
  expect_equal_to_recount(conn);
  EXPECT_EQ(shop.del("/sellOrder/delete", {{"orderId", shop.lan_sale["orderId"]}}).value("error", TJson("?")), nullptr);
  expect_equal_to_recount(conn);
}

// A local range of three days at +7: its first UTC day read from the
// orders, the second kept whole, the third kept less its seven hours after
// the end. Later sales land in those hours, of Mai (who bought inside too)
// and of a customer of another group: the newest orders of their persons
// and of all, or (older orders) not.
TEST(KeptPersonSums, PersonPagesAnswerAsTheOrders) {
  for (const char* after : {"none", "the newest orders", "older orders"}) {
    SCOPED_TRACE(after);
    SalesShop shop;
    DbConn conn = open_server_db(*shop.server);
    if (std::string_view(after) != "none") {
      const std::string hoa = shop.create_contact({{"fullName", "Hoa"}, {"phone", "0933111222"}, {"groupId", 4}});
      for (const std::string& customer : {hoa, shop.customer}) {
        const TJson sale =
            shop.created(shop.sale(customer, {shop.line(shop.cake, 5, 700.25)}, {{"time", kSaleTime}}));
        // After the end (a sale cannot be made in the server's future).
        for (const char* table : {"SellOrders", "SellLines"})
          ASSERT_TRUE(conn.exec(fmt::format(
              R"(UPDATE "{}" SET "time" = '2024-05-07T20:00:00.000Z' WHERE "orderId" = '{}')", table,
              sale["orderId"].get<std::string>())));
      }
      const char* created = std::string_view(after) == "older orders" ? "2001-01-01" : "2024-05-08";
      ASSERT_TRUE(conn.exec(fmt::format(R"(UPDATE "SellOrders" SET "createdAt" = '{}T00:00:00.000Z' )"
                                        R"(WHERE "time" >= '2024-05-07T17:00:00.000Z')",
                                        created)));
    }
    const std::string range = "startTime=2024-05-05T17%3A00%3A00.000Z&endTime=2024-05-07T16%3A59%3A59.999Z";
    const auto answers = [&] {
      std::vector<std::string> out;
      for (const char* query :
           {"saleProfit/customer?", "saleProfit/customer?sortType=ASC&", "saleProfit/employee?",
            "saleProfit/customer?filter=%7B%22arrayStatus%22%3A%5B7%5D%7D&", "saleProfit/groupContact?",
            "profitSaleAdvance?actor=groupContact&"})
        out.push_back(shop.report("/notify/report/" + std::string(query) + range).dump());
      return out;
    };
    const std::vector<std::string> kept = answers();
    // The kept rows are what answers: without the whole day's, the day's
    // sale is missing.
    ASSERT_TRUE(conn.exec(R"(DELETE FROM "LocalKeptPersonOrderSums" WHERE "time" = '2024-05-06')"));
    EXPECT_NE(answers(), kept);
    ASSERT_TRUE(kv_set(conn, "keptPersonSums:LocalKeptPersonOrderSums", "stale"));
    ASSERT_TRUE(sync_kept_person_sums(conn));
    EXPECT_EQ(answers(), kept);
    // An odd row sends every page to the orders, which answer the same.
    ASSERT_TRUE(conn.exec(R"(UPDATE "LocalKeptPersonOrderSums" SET "odd" = 1)"));
    EXPECT_EQ(answers(), kept);
    EXPECT_NE(kept.front().find(R"("totalNetAmount":20000)"), std::string::npos) << kept.front();
  }
}

}  // namespace kept_person_sums_test
