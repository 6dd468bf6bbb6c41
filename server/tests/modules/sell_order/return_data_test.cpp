// GET /returnOrder/loadDataReturn: the sold lines with what the live returns
// have left of them, and the orders that cannot be returned.
#include <gtest/gtest.h>

#include "sale_return_fixture.hpp"

using namespace mirel;
using namespace mirel::test;

namespace {

// Sells and returns through the API, then reads loadDataReturn to see what it offers. A line's
// quantity is what was sold less the lines of live returns in the same shop that point at it, and
// a line with nothing left is dropped. Three of a and two of b go back in steps until the list is
// empty, while the contact is still sent. The other tests cover orders that are refused and rows
// whose product or contact cannot be found.
TEST(ReturnData, LinesCarryWhatLiveReturnsLeft) {
  ReturnShop shop;
  const std::string tea = shop.product("Trà", 10, 4000);
  const std::string cake = shop.product("Bánh", 10, 7000);
  const TJson sale = shop.sold({CreateShop::line(tea, 3, 10000), CreateShop::line(cake, 2, 20000)});
  const std::string id = sale["orderId"];
  const TJson& a = sale["SellLines"][0];
  const TJson& b = sale["SellLines"][1];
  shop.returned(ReturnShop::return_body(id, {ReturnShop::give_back(a, 1, 10000)}));
  // Rows that must not count: a cancelled return's line and another shop's.
  shop.seed_line("X", {{"parentLineId", a["orderLineId"]}, {"orderStatus", 8}, {"quantity", 1}});
  // Same sold line and a live status, so the shop id alone keeps this row out of the count.
  shop.insert("SellLines", {{"shopId", "other-shop"},
                            {"orderId", "Y"},
                            {"parentLineId", a["orderLineId"]},
                            {"orderStatus", 7},
                            {"quantity", 1}});

  TJson data = shop.return_data(id);
  ASSERT_TRUE(ok(data)) << data.dump();
  EXPECT_EQ(keys_of(data), (std::vector<std::string>{"error", "SellLines", "Contact"}));
  ASSERT_EQ(data["SellLines"].size(), 2u);
  EXPECT_EQ(data["SellLines"][0]["orderLineId"], a["orderLineId"]);
  // 3 sold - 1 returned = 2. Had the two seeded rows counted, this would be 0 and the line would
  // be missing.
  EXPECT_EQ(data["SellLines"][0]["quantity"], 2);
  EXPECT_EQ(data["SellLines"][0]["Product"]["productName"], "Trà");
  EXPECT_EQ(data["SellLines"][1]["quantity"], 2);
  EXPECT_EQ(data["Contact"]["contactId"], shop.customer);

  // Half of b back: 1.5 is written as a fraction; all of a back: a drops out.
  shop.returned(ReturnShop::return_body(id, {ReturnShop::give_back(b, 0.5, 20000)}));
  shop.returned(ReturnShop::return_body(id, {ReturnShop::give_back(a, 2, 10000)}));
  data = shop.return_data(id);
  ASSERT_EQ(data["SellLines"].size(), 1u);
  EXPECT_EQ(data["SellLines"][0]["orderLineId"], b["orderLineId"]);
  EXPECT_TRUE(data["SellLines"][0]["quantity"].is_number_float());
  EXPECT_EQ(data["SellLines"][0]["quantity"], 1.5);

  // The last 1.5 of b. A fully returned sale is answered with an empty list, not with a refusal.
  shop.returned(ReturnShop::return_body(id, {ReturnShop::give_back(b, 1.5, 20000)}));
  data = shop.return_data(id);
  EXPECT_EQ(data["SellLines"], TJson::array());
  EXPECT_EQ(data["Contact"]["contactId"], shop.customer);
}

// A missing and an unknown parentId get the same answer, while an order that exists in the wrong
// state gets the status refusal. That includes a return, which cannot itself be returned.
TEST(ReturnData, OrdersThatCannotBeReturned) {
  ReturnShop shop;
  const std::string delivering = shop.seed_order({{"statusOfOrder", 4}});
  const std::string cancelled = shop.seed_order({{"statusOfOrder", 6}});
  const std::string a_return = shop.seed_order({{"statusOfOrder", 7}, {"kindOfOrder", -1}});
  const TJson not_exist = refusal("Không tồn tại đơn hàng");
  const TJson bad_status = refusal("Trạng thái đơn trả hàng không hợp lệ");
  const std::vector<std::pair<std::string, TJson>> cases = {
      {"/returnOrder/loadDataReturn", not_exist},
      {"/returnOrder/loadDataReturn?parentId=nope", not_exist},
      {"/returnOrder/loadDataReturn?parentId=" + delivering, bad_status},
      {"/returnOrder/loadDataReturn?parentId=" + cancelled, bad_status},
      {"/returnOrder/loadDataReturn?parentId=" + a_return, bad_status},
  };
  for (const auto& [path, answer] : cases) EXPECT_EQ(shop.get(path), answer) << path;
  // The same order gives the status refusal with a valid session, so this shows that the token is
  // checked first.
  EXPECT_EQ(shop.server->get("/returnOrder/loadDataReturn?parentId=" + delivering, "bad-token"),
            (TJson{{"error", "not auth"}}));
}

// Rows that point at nothing must not fail the request: the customer and the product come back as
// null, and the line is still offered in full.
TEST(ReturnData, RentOrderAndGoneContact) {
  ReturnShop shop;
  // A completed rent order is returned like a sale; its contact row is gone.
  const std::string rent = shop.seed_order({{"statusOfOrder", 5}, {"kindOfOrder", 3}, {"contactId", "gone"}});
  // No product with this id is seeded, which is what makes Product null below.
  shop.seed_line(rent, {{"quantity", 2}, {"productId", "P"}});
  const TJson data = shop.return_data(rent);
  ASSERT_TRUE(ok(data)) << data.dump();
  ASSERT_EQ(data["SellLines"].size(), 1u);
  EXPECT_EQ(data["SellLines"][0]["quantity"], 2);
  EXPECT_TRUE(data["SellLines"][0]["Product"].is_null());
  EXPECT_TRUE(data["Contact"].is_null());
}

}  // namespace
