// GET /sellOrder/listV34's text search through a real server answers as the
// plain LIKE over the shop's sales on every plan the list may take: a text
// few orders hold (the trigram index's row ids), one many hold (the LIKE on
// the time and summary indexes), two letters (the LIKE alone) and a text no
// order holds; the first page with its counters and totals, a later page
// and a page beyond the matches.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>

#include "query_text.hpp"
#include "sell_order_fixture.hpp"
#include "modules/orders/order_text_index.hpp"
#include "store/records.hpp"

using namespace mirel;
using namespace mirel::test;

namespace {

using Ids = std::vector<std::string>;

constexpr int kOrders = 640;

// Order i: one in eight a repair, statuses 1-6 in turn, a distinct time;
// all but one in six hold "khach hang", every one its code "hd<i>".
Json search_order(const ShopSession& session, int i) {
  char time[40];
  std::snprintf(time, sizeof time, "2025-01-%02dT%02d:00:00.000Z", 1 + i / 24, i % 24);
  const std::string code = "hd" + std::to_string(i);
  return {{"orderId", "o" + std::to_string(i)},
          {"shopId", session.shopId},
          {"kindOfOrder", i % 8 == 7 ? 2 : 1},
          {"statusOfOrder", 1 + i % 6},
          {"time", time},
          {"netAmount", 1000 * (i % 13)},
          {"moneyPay", 500 * (i % 3)},
          {"textSearch", i % 6 == 5 ? code + " le thi be" : code + " khach hang nguyen van " + std::to_string(i % 9)}};
}

// What the plain LIKE answers over the shop's sales (kind 1).
struct LikeAnswer {
  Ids page;
  std::map<std::int64_t, std::int64_t> counts;  // by status
  double booked_net = 0;                        // netAmount of statuses 2, 4, 5
};

LikeAnswer like_answer(DbConn& conn, const ShopSession& session, const std::string& text, std::int64_t offset) {
  const std::string where =
      " FROM SellOrders WHERE shopId = ? AND kindOfOrder = 1 AND textSearch LIKE ? ESCAPE '\\'";
  LikeAnswer out;
  auto page = conn.prepare_uncached("SELECT orderId" + where +
                                    " AND statusOfOrder NOT IN (3, 6) ORDER BY time DESC LIMIT 20 OFFSET ?");
  EXPECT_TRUE(page);
  page->bind(1, session.shopId).bind(2, like_contains_pattern(text)).bind(3, offset);
  while (page->step().value_or(false)) out.page.push_back(page->text(0));
  auto groups = conn.prepare_uncached("SELECT statusOfOrder, COUNT(*), TOTAL(netAmount)" + where + " GROUP BY 1");
  EXPECT_TRUE(groups);
  groups->bind(1, session.shopId).bind(2, like_contains_pattern(text));
  while (groups->step().value_or(false)) {
    const std::int64_t status = groups->int64(0);
    out.counts[status] = groups->int64(1);
    if (status == 2 || status == 4 || status == 5) out.booked_net += groups->real(2);
  }
  return out;
}

TEST(SellOrderListV34, SearchAnswersAsTheLikeOnEveryPlan) {
  SellOrderShop shop;
  {
    DbConn conn = open_server_db(*shop.server);
    auto tx = Transaction::begin_immediate(conn);
    ASSERT_TRUE(tx);
    for (int i = 0; i < kOrders; ++i) ASSERT_TRUE(insert_row(conn, "SellOrders", search_order(shop.session, i)));
    ASSERT_TRUE(tx->commit());
  }
  DbConn conn = open_server_db(*shop.server);
  struct Case {
    const char* text;
    OrderTextPath path;
  };
  const Case cases[] = {{"khach hang", OrderTextPath::AlongOrder},
                        {"hd1", OrderTextPath::ByRowId},
                        {"van 4", OrderTextPath::ByRowId},
                        {"ng", OrderTextPath::ByRowId},
                        {"khong ai mua", OrderTextPath::ByRowId}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(choose_order_text_path(conn, c.text).value_or(OrderTextPath::ByLike), c.path);
    for (const std::int64_t page : {1, 2, 40}) {
      SCOPED_TRACE(page);
      const LikeAnswer expected = like_answer(conn, shop.session, c.text, (page - 1) * 20);
      const TJson reply =
          shop.get("/sellOrder/listV34?textSearch=" + url_encode(c.text) + "&page=" + std::to_string(page));
      Ids listed;
      for (const TJson& row : reply["orders"]) listed.push_back(row["orderId"]);
      EXPECT_EQ(listed, expected.page);
      // Every text but the one no order holds fills its first two pages.
      EXPECT_EQ(expected.page.empty(), page == 40 || std::string(c.text) == "khong ai mua");
      if (page != 1) continue;
      std::int64_t open = 0;
      for (std::int64_t status = 1; status <= 6; ++status) {
        const std::int64_t n = expected.counts.contains(status) ? expected.counts.at(status) : 0;
        EXPECT_EQ(reply["countData"][std::to_string(status)], n) << status;
        if (status != 3 && status != 6) open += n;
      }
      EXPECT_EQ(reply["countData"]["0"], open);
      EXPECT_EQ(reply["statisticInfo"]["count"], open);
      EXPECT_EQ(reply["statisticInfo"]["totalNetAmount"], expected.booked_net);
    }
  }
}

}  // namespace
