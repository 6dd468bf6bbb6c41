// The stored return order: its stamps, refund payment, the sold order's
// return level and the contact's debt shown in the answer; and the small
// readers the cancel roads use.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modules/money/order_books.hpp"
#include "modules/sell_order/pos_offset.hpp"
#include "modules/orders/return_record.hpp"
#include "sell_order_fixture.hpp"
#include "text/values.hpp"

using namespace mirel;
using namespace mirel::test;

namespace {

// Stores four returns of one sold order and checks each both in the database and in the answer.
// Each case gets its own order id, so its payments and lines can be read back alone, while the
// parent's returnLevel is overwritten from case to case. The closing test covers two readers that
// work on plain JSON and need no shop.
TEST(SellOrderReturnRecord, StoresTheReturnWithItsRefund) {
  SellOrderShop shop;
  const std::string parent = shop.seed_order({{"returnLevel", 0}});
  const Json contact = {{"phone", "0912345678"}, {"fullName", "An"}, {"debtFromBuyer", 5}, {"debtFromSeller", 1}};
  // The gap between netAmount and moneyPay moves the contact's debts, which start at seller 1 and
  // buyer 5. In the first case 100000 - 60000 adds 40000 to the seller side, giving 40001; in the
  // second, 20000 paid beyond the net amount gives the buyer side 20005. The third writes no
  // payment because moneyFromRecall covers all 30000. The level is 2 once nothing remains and 1
  // otherwise.
  struct Case {
    Json order;
    double remaining;
    std::size_t pays;
    int level;
    Json seller;
    Json buyer;
  };
  const std::vector<Case> cases = {
      {{{"moneyPay", 60000}, {"netAmount", 100000}, {"typeOfMoneyId", "cash"}}, 2, 1, 1, 40001, 5},
      {{{"moneyPay", 120000}, {"netAmount", 100000}}, 0, 1, 2, 1, 20005},
      {{{"moneyPay", 30000}, {"netAmount", 30000}, {"extraInfo", {{"moneyFromRecall", 30000}}}}, 0, 0, 2, 1, 5},
      {{{"moneyPay", 0}, {"netAmount", 0}}, 1, 0, 1, 1, 5},
  };
  for (const Case& c : cases) {
    Json order = c.order;
    order.update(Json{{"orderId", generate_uuid()}, {"orderCode", "TH1"}, {"parentId", parent}, {"time", 0}});
    const std::string id = order.value("orderId", "");
    DbConn conn = open_server_db(*shop.server);
    auto stored = create_return_order_record(
        conn,
        ReturnOrderDraft{.context = {{"shopId", shop.session.shopId}},
                         .order = order,
                         .lines = {Json{{"productId", "P"}, {"quantity", 1}}, Json{{"productId", "P"}, {"quantity", 2}},
                                   Json{{"productId", "Q"}, {"quantity", 0.5}}},
                         .shopId = shop.session.shopId,
                         .employeeId = "E",
                         .contact = contact,
                         .shop = Json::object(),
                         .remaining = c.remaining});
    ASSERT_TRUE(stored) << stored.error().text();
    const Json row = shop.order_row(id);
    EXPECT_EQ(row["kindOfOrder"], -1);
    EXPECT_EQ(row["statusOfOrder"], 7);
    // Products are counted once each, P and Q, while quantities add up over all lines: 1 + 2 +
    // 0.5. The three lines are still stored separately.
    EXPECT_EQ(row["noProduct"], 2);
    EXPECT_EQ(row["noQuantity"], 3.5);
    EXPECT_EQ(row["textSearch"], "th1 0912345678 an");
    EXPECT_EQ(row["changeStatusTime"], row["time"]);
    // The entry's key is the status number as text, and it carries the order's own time.
    EXPECT_EQ(row["trackingTime"]["7"], row["time"]);
    // The list follows moneyPay, not the payment rows: the recall case has one money type but no
    // payment.
    EXPECT_EQ(row["typeOfMoneyIds"].size(), number_of(c.order, "moneyPay") > 0 ? 1u : 0u);
    const auto pays = shop.rows("OrderPays", {StoreFilter::Eq("orderId", id)});
    ASSERT_EQ(pays.size(), c.pays);
    if (c.pays == 1) {
      EXPECT_EQ(pays[0]["referName"], "Return_Order");
      EXPECT_EQ(pays[0]["orderStatus"], 7);
      EXPECT_EQ(pays[0]["payType"], 2);
    }
    EXPECT_EQ(shop.lines_of(id).size(), 3u);
    EXPECT_EQ(shop.order_row(parent)["returnLevel"], c.level);
    EXPECT_EQ(stored->returnOrder["Contact"]["debtFromSeller"], c.seller);
    EXPECT_EQ(stored->returnOrder["Contact"]["debtFromBuyer"], c.buyer);
    // The answer's customer keeps the debts as passed in; the changed ones appear only in
    // returnOrder's Contact.
    EXPECT_EQ(stored->payload["customer"], contact);
    // The order of the answer's keys is checked too, not just their presence.
    EXPECT_EQ(
        keys_of(to_tjson(stored->payload)),
        (std::vector<std::string>{"returnOrder", "customer", "shop", "mapProducts", "inventoryData", "contextData"}));
  }
}

TEST(SellOrderReturnRecord, SmallReaders) {
  // The number 1.0 equals version 1, but the text "1" does not, and an extraInfo of the wrong type
  // gives false.
  EXPECT_TRUE(is_pos_debt_offset_version_one(Json{{"extraInfo", {{"posDebtOffset", {{"version", 1.0}}}}}}));
  EXPECT_FALSE(is_pos_debt_offset_version_one(Json{{"extraInfo", {{"posDebtOffset", {{"version", "1"}}}}}}));
  EXPECT_FALSE(is_pos_debt_offset_version_one(Json{{"extraInfo", {{"posDebtOffset", Json::object()}}}}));
  EXPECT_FALSE(is_pos_debt_offset_version_one(Json{{"extraInfo", "x"}}));
  // The result has one entry per row, as text: a missing id becomes "" rather than being skipped,
  // and 5 becomes "5".
  EXPECT_EQ(collect_cash_book_ids({Json{{"cashBookId", "a"}}, Json::object(), Json{{"cashBookId", 5}}}),
            (std::vector<Json>{"a", "", "5"}));
  EXPECT_TRUE(collect_cash_book_ids({}).empty());
}

}  // namespace
