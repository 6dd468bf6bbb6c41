// The sell-order export of more rows than one page of its cursor: an order
// whose lines fall on two pages keeps one overview row and all its detail
// rows, numbered on.
#include <gtest/gtest.h>

#include "workbook_export_fixture.hpp"

namespace mirel::test {
namespace {

class SellOrderPages : public OpenpyxlTest {
 protected:
  WorkbookShop shop;
  TempDir dir;
};

TEST_F(SellOrderPages, AnOrderAcrossTwoPagesKeepsItsRows) {
  constexpr int kOrders = 400;  // three lines each: 1,200 rows, the 1,000th inside order 334
  const std::string shop_id = shop.session.shopId;
  {
    DbConn conn = open_server_db(*shop.server);
    auto tx = Transaction::begin_immediate(conn);
    ASSERT_TRUE(tx);
    ASSERT_TRUE(insert_row(conn, "Contacts", {{"contactId", "c-1"}, {"shopId", shop_id}, {"fullName", "Chị Lan"}}));
    for (int o = 0; o < kOrders; ++o) {
      const std::string id = "o-" + std::to_string(o);
      // One second apart, newest first in the export: order o is row o + 2.
      const std::string time = "2024-06-10T" + std::string(o < 360 ? "03" : "04") + ":" +
                               (o % 360 / 60 < 10 ? "0" : "") + std::to_string(o % 360 / 60) + ":" +
                               (o % 60 < 10 ? "0" : "") + std::to_string(o % 60) + ".000Z";
      ASSERT_TRUE(insert_row(conn, "SellOrders",
                             {{"orderId", id}, {"shopId", shop_id}, {"orderCode", "DH" + std::to_string(o)},
                              {"time", time}, {"kindOfOrder", 1}, {"contactId", "c-1"}, {"netAmount", 3}}));
      for (int l = 0; l < 3; ++l) {
        ASSERT_TRUE(insert_row(conn, "SellLines",
                               {{"orderLineId", id + "-" + std::to_string(l)}, {"orderId", id}, {"shopId", shop_id},
                                {"quantity", l + 1}, {"netAmount", 1}}));
      }
    }
    ASSERT_TRUE(tx->commit());
  }
  shop.export_job("/tool/sellOrder/exportAsync",
                  {{"startTime", "2024-06-01T00:00:00.000Z"}, {"endTime", "2024-06-30T00:00:00.000Z"}},
                  dir.path / "orders.xlsx");
  TJson book = read_workbook(python, dir.path / "orders.xlsx");
  ASSERT_EQ(book.size(), 2u);
  const TJson& overview = book[0];
  const TJson& detail = book[1];
  EXPECT_EQ(overview["max_row"], kOrders + 1);
  EXPECT_EQ(detail["max_row"], 3 * kOrders + 1);
  // Newest first: the 334th order (DH66) has the query's rows 999 to 1001,
  // the first on the first page and the others on the second.
  const std::string split = "DH" + std::to_string(kOrders - 334);
  const int first_row = 3 * 333 + 1;
  EXPECT_EQ(cell_value(overview, "A335"), 334);
  EXPECT_EQ(cell_value(overview, "B335"), split);
  for (int l = 0; l < 3; ++l) {
    const std::string row = std::to_string(first_row + 1 + l);
    EXPECT_EQ(cell_value(detail, "A" + row), first_row + l) << row;
    EXPECT_EQ(cell_value(detail, "B" + row), split) << row;
    EXPECT_EQ(cell_value(detail, "H" + row), l + 1) << row;
    EXPECT_EQ(cell_value(detail, "M" + row), "Chị Lan") << row;
  }
  EXPECT_EQ(cell_value(overview, "B" + std::to_string(kOrders + 1)), "DH0");
}

}  // namespace
}  // namespace mirel::test
