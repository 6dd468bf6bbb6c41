// The rent list's first page on its indexes: with no filter the status
// summary reads the kept totals (no statement on the orders), with a text it
// reads the summary index alone (no rental row); the deposit sums (one
// statement per summed status) probe the deposit leaves, no statement scans
// the table; with a text
// many rentals hold, the summary tests it on the index's entries instead of
// gathering row ids from the trigram index, and still counts what the LIKE
// finds. The page reads the rentals' time index in the whole order (no
// sort, even of the ties' row ids), and rentals of one time come the latest
// stored first.
#include <gtest/gtest.h>

#include "db_fixture.hpp"
#include "modules/rent_order/rent_list.hpp"
#include "query_plan.hpp"
#include "modules/orders/order_text_index.hpp"
#include "store/records.hpp"

using namespace mirel;
using namespace mirel::test;

namespace {

const Session kSession{"S", "owner"};

void insert_orders(DbConn& conn) {
  auto tx = Transaction::begin(conn);
  ASSERT_TRUE(tx);
  for (int i = 0; i < 700; ++i) {  // 560 hold "khach thue", more than few
    const bool rent = i % 4 != 3;
    ASSERT_TRUE(insert_row(conn, "SellOrders",
                           {{"orderId", "o" + std::to_string(i)},
                            {"shopId", kSession.shopId},
                            {"kindOfOrder", rent ? 3 : 1},
                            {"statusOfOrder", 1 + i % 6},
                            {"returnLevel", i % 2 ? 10 : 11},
                            {"time", "2025-01-01T10:00:00.000Z"},
                            {"changeStatusTime", "2025-01-01T10:00:00.000Z"},
                            {"moneyFromCustomer", 100},
                            {"extraInfo", {{"depositHoldDate", 70}, {"depositWarrant", 30}}},
                            {"textSearch", "ct" + std::to_string(i) + (i % 5 ? " khach thue" : " le")}}));
  }
  ASSERT_TRUE(tx->commit());
}

std::int64_t like_count(DbConn& conn, const std::string& text) {
  auto st = conn.prepare_uncached(
      "SELECT COUNT(*) FROM SellOrders WHERE kindOfOrder = 3 AND textSearch LIKE ? "
      "ESCAPE '\\'");
  EXPECT_TRUE(st);
  st->bind(1, like_contains_pattern(text));
  return st->step().value_or(false) ? st->int64(0) : -1;
}

TEST(RentListPlans, FirstPageReadsItsIndexes) {
  SyncedDb db;
  insert_orders(db.conn);
  ASSERT_EQ(choose_order_text_path(db.conn, "khach thue").value_or(OrderTextPath::ByRowId), OrderTextPath::AlongOrder);
  for (const char* text : {"", "khach thue", "ct1"}) {
    SCOPED_TRACE(text);
    TableStatements statements(db.conn, "SellOrders");
    auto listed = list_rent_orders(db.conn, kSession, *text ? Json{{"textSearch", text}} : Json::object());
    ASSERT_TRUE(listed);
    EXPECT_EQ((*listed)["statisticInfo"]["count"], like_count(db.conn, text));
    const bool many = std::string(text) == "khach thue";
    int summaries = 0, deposits = 0, pages = 0;
    for (const std::string& sql : statements.sql()) {
      const std::string plan = query_plan(db.conn, sql);
      EXPECT_EQ(plan.find("SCAN SellOrders"), std::string::npos) << plan;
      if (sql.find("GROUP BY") != std::string::npos) {
        ++summaries;
        EXPECT_NE(plan.find("USING COVERING INDEX SellOrders_shopId_kindOfOrder_statusOfOrder_"), std::string::npos)
            << plan;
      }
      if (sql.find("\"Attrs\"") != std::string::npos) {
        ++deposits;
        EXPECT_NE(plan.find("SEARCH a USING COVERING INDEX Attrs_rent_deposits"), std::string::npos) << plan;
      }
      if (many && sql.find(" LIMIT ") == std::string::npos) {
        EXPECT_EQ(plan.find("LocalOrderSearch"), std::string::npos) << plan;
      }
      if (!*text && sql.find(" LIMIT ") != std::string::npos) {
        ++pages;
        EXPECT_NE(plan.find("USING INDEX SellOrders_rent_time"), std::string::npos) << plan;
        EXPECT_EQ(plan.find("TEMP B-TREE"), std::string::npos) << plan;
      }
    }
    if (!*text) {
      EXPECT_EQ(pages, 1);
      // Every order has one time: the rentals listed (not statuses 3 and 6)
      // by row id, the latest first.
      std::vector<std::string> expected;
      for (int i = 699; expected.size() < 20; --i)
        if (i % 4 != 3 && (1 + i % 6) != 3 && (1 + i % 6) != 6) expected.push_back("o" + std::to_string(i));
      std::vector<std::string> ids;
      for (const Json& order : (*listed)["orders"]) ids.push_back(order["orderId"].get<std::string>());
      EXPECT_EQ(ids, expected);
    }
    EXPECT_EQ(summaries, *text ? 1 : 0);
    EXPECT_EQ(deposits, 3);  // one per summed status
  }
}

}  // namespace
