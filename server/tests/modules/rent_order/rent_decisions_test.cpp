// Confirmation, rejection and deletion of rentals, and the order read,
// through a real server; a sale's id on every rent route that changes an
// order.
#include <gtest/gtest.h>

#include "rent_fixture.hpp"

using namespace mirel;
using namespace mirel::test;

namespace {

using F = StoreFilter;

// Seeds a rental in status 1 whose payment summary already holds leftovers, confirms it with one
// deposit, then confirms again to show that the second call is refused and writes nothing.
TEST(RentDecisions, ConfirmStartsTheSummaryOnOneDepositWithItsReceipt) {
  RentShop shop;
  shop.open_shift();
  // Leftovers the confirmation must replace or drop: the hold of 1 and both filled lists give way
  // to the new deposit, and needReturnMoney and moneyComplete disappear. rentDays is no payment
  // figure and has to survive.
  const Json stale = {{"depositHoldDate", 1}, {"pickupPays", {{{"moneyPay", 9}}}}, {"arrayCashback", {{{"moneyPay", 1}}}},
                      {"cashback", 1}, {"needReturnMoney", 5}, {"moneyComplete", 5}, {"rentDays", 2}};
  const std::string id = shop.seed_rent({{"statusOfOrder", 1}, {"extraInfo", stale}, {"netAmount", 150000},
                                         {"trackingTime", {{"1", "2024-01-01T00:00:00.000Z"}}}});
  const TJson reply = shop.put("/rentOrder/confirm/" + id, {{"depositHoldDate", 200000}, {"typeOfMoneyId", "bank"}});
  EXPECT_EQ(reply, (TJson{{"error", nullptr}, {"newStatus", 2}, {"oldStatus", 1}}));
  const Json order = shop.order(id);
  const Json& extra = order["extraInfo"];
  EXPECT_EQ(order["statusOfOrder"], 2);
  // The deposit of 200000 exceeds the netAmount of 150000, so moneyPay stops at the price,
  // moneyFromCustomer keeps the full sum, and depositWarrant below takes the remaining 50000.
  EXPECT_EQ(order["moneyPay"], 150000);
  EXPECT_EQ(order["moneyFromCustomer"], 200000);
  EXPECT_EQ(order["typeOfMoneyIds"], (Json{"bank"}));
  EXPECT_EQ(order["trackingTime"]["1"], "2024-01-01T00:00:00.000Z");
  // The new status and the order's own time must carry the same stamp, while the earlier entry for
  // status 1 stays as it was.
  EXPECT_EQ(order["trackingTime"]["2"], order["time"]);
  EXPECT_EQ(order["metaInfo"]["statusActors"], (Json{{"2", shop.session.ownerId}}));
  ASSERT_EQ(extra["depositHoldDatePays"].size(), 1u);
  EXPECT_EQ(extra["depositHoldDatePays"][0]["moneyPay"], 200000);
  EXPECT_EQ(extra["depositWarrant"], 50000);
  EXPECT_EQ(extra["pickupPays"], Json::array());
  EXPECT_EQ(extra["arrayCashback"], Json::array());
  EXPECT_EQ(extra["rentDays"], 2);
  EXPECT_FALSE(extra.contains("needReturnMoney") || extra.contains("moneyComplete"));
  const auto receipts = shop.receipts(id);
  ASSERT_EQ(receipts.size(), 1u);
  EXPECT_EQ(receipts[0]["amount"], 200000);
  EXPECT_EQ(shop.balance("bank"), 200000);
  EXPECT_EQ(shop.shift_lines().at(0)["action"], "Create_Rent_Order");

  // Taken after the successful confirmation: the order is now in status 2, so repeating the call
  // must leave even the receipt and the balance alone.
  const auto before = shop.snapshot();
  EXPECT_EQ(shop.put("/rentOrder/confirm/" + id, TJson::object()), refusal(kBadStatus));
  EXPECT_EQ(shop.snapshot(), before);
}

TEST(RentDecisions, ConfirmWithoutSourceKeepsItsReceiptAndMovesNothing) {
  RentShop shop;
  // seed_rent replaces extraInfo as a whole instead of merging it, so this rental has a hold of
  // 80000 and no payment lists at all.
  const std::string id = shop.seed_rent({{"statusOfOrder", 1}, {"extraInfo", {{"depositHoldDate", 80000}}}});
  const Json balances = field_or_null(shop.shop_row(), "mapSourceMoney");
  // An empty body names neither an amount nor a money source, so the deposit has to come from the
  // stored 80000.
  auto reply = shop.server->client().Put("/rentOrder/confirm/" + id, shop.server->headers(shop.token()), "", "");
  // Stops here if the request itself failed, since the lines below dereference the reply.
  ASSERT_TRUE(reply);
  EXPECT_TRUE(ok(TJson::parse(reply->body))) << reply->body;
  EXPECT_EQ(shop.order(id)["extraInfo"]["moneyCreate"], 80000);
  EXPECT_EQ(shop.receipts(id).size(), 1u);
  EXPECT_EQ(field_or_null(shop.shop_row(), "mapSourceMoney"), balances);
}

TEST(RentDecisions, RejectAndDeleteByStatus) {
  RentShop shop;
  // This order is reused: rejection takes it from 1 to 3, which makes it the rejected case of the
  // deletions below.
  const std::string waiting = shop.seed_rent({{"statusOfOrder", 1}});
  EXPECT_EQ(shop.put("/rentOrder/reject/" + waiting, TJson::object()),
            (TJson{{"error", nullptr}, {"newStatus", 3}, {"oldStatus", 1}}));
  EXPECT_EQ(shop.order(waiting)["statusOfOrder"], 3);
  EXPECT_EQ(shop.put("/rentOrder/reject/" + waiting, TJson::object()), refusal(kBadStatus));

  const std::string cancelled = shop.seed_rent({{"statusOfOrder", 6}});
  // Each deletable order gets a line and a payment, so the deletion can be seen to take the
  // dependent rows along.
  for (const std::string& id : {waiting, cancelled}) {
    shop.insert("SellLines", {{"shopId", shop.session.shopId}, {"orderId", id}, {"productId", "p"}});
    shop.insert("OrderPays", {{"shopId", shop.session.shopId}, {"orderId", id}, {"amount", 1}});
  }
  std::vector<std::string> kept;
  // Together with the 3 and 6 above, these cover statuses 1 to 6.
  for (int status : {1, 2, 4, 5}) kept.push_back(shop.seed_rent({{"statusOfOrder", status}}));
  const auto before = shop.snapshot();
  for (const std::string& id : kept)
    EXPECT_EQ(shop.del("/rentOrder/delete", {{"orderId", id}}),
              refusal("Chỉ có thể xóa đơn đang ở trạng thái Đã hủy hoặc Đã từ chối"));
  // A numeric id fails validation, a different refusal from that for an unknown order.
  EXPECT_EQ(shop.del("/rentOrder/delete", {{"orderId", 5}}), refusal(kValidateMessage));
  EXPECT_EQ(shop.snapshot(), before);

  for (const std::string& id : {waiting, cancelled}) {
    EXPECT_EQ(shop.del("/rentOrder/delete", {{"orderId", id}}), (TJson{{"error", nullptr}}));
    EXPECT_TRUE(shop.rows("SellOrders", {F::Eq("orderId", id)}).empty());
    EXPECT_TRUE(shop.rows("SellLines", {F::Eq("orderId", id)}).empty());
    EXPECT_TRUE(shop.rows("OrderPays", {F::Eq("orderId", id)}).empty());
    // Deleting twice is not a silent success: the second call no longer finds the order.
    EXPECT_EQ(shop.del("/rentOrder/delete", {{"orderId", id}}), refusal(kNoOrder));
  }
}

// A sale, whatever its status, is no rental: every route that changes an
// order refuses its id; the read still answers it.
TEST(RentDecisions, ASaleIsNoRental) {
  RentShop shop;
  struct Route {
    std::string method;
    std::string path;
    TJson body;
    // Status given to the sale. For confirm, reject and delete it is one a rental would pass with
    // (1, 1 and 3), so the refusal can only come from the kind of order.
    int status;
  };
  // One string serves both the stored cashback entry and the deleteCashback body, so the times
  // match exactly.
  const std::string t = time_from_now(-5);
  const std::vector<Route> routes = {
      {"POST", "/rentOrder/depositHoldDatePay/", {{"moneyPay", 1}, {"typeOfMoneyId", "cash"}}, 2},
      {"POST", "/rentOrder/pickupPay/", {{"moneyPay", 1}, {"typeOfMoneyId", "cash"}}, 4},
      {"DELETE", "/rentOrder/depositHoldDatePay/", TJson::object(), 2},
      {"DELETE", "/rentOrder/pickupPay/", TJson::object(), 4},
      {"PUT", "/rentOrder/confirm/", TJson::object(), 1},
      {"PUT", "/rentOrder/reject/", TJson::object(), 1},
      {"DELETE", "/rentOrder/delete", TJson::object(), 3},
      {"POST", "/rentOrder/createCashback", {{"typeOfMoneyId", "cash"}, {"moneyPay", 1}}, 5},
      {"DELETE", "/rentOrder/deleteCashback", {{"time", t}}, 5},
  };
  for (const Route& r : routes) {
    const std::string sale = shop.seed_sale(r.status);
    shop.update("SellOrders", {{"extraInfo", {{"arrayCashback", {{{"moneyPay", 1}, {"time", t}}}}}}},
                {F::Eq("orderId", sale)});
    // Taken after the sale is seeded and updated, so only the route's own writes could change it.
    const auto before = shop.snapshot();
    TJson body = r.body;
    std::string path = r.path;
    // A trailing slash marks a route that takes the id in its path; the others, such as
    // createCashback, take it as orderId in the body.
    if (path.back() == '/') path += sale; else body["orderId"] = sale;
    EXPECT_EQ(shop.server->send(r.method, path, body, shop.token()), refusal(kNoOrder)) << r.method << " " << path;
    EXPECT_EQ(shop.snapshot(), before) << path;
  }
  const std::string sale = shop.seed_sale(2);
  const TJson read = shop.get("/rentOrder/" + sale);
  ASSERT_TRUE(ok(read)) << read.dump();
  EXPECT_EQ(read["order"]["orderId"], sale);
  EXPECT_EQ(read["order"]["Contact"]["contactId"], shop.customer);
  EXPECT_EQ(shop.get("/rentOrder/none"), refusal(kNoOrder));
}

}  // namespace
