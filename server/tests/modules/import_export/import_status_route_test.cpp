// POST /importOrder/order/updateStatus through a real server: receiving
// with the average cost and a payment, the refusals in their order (the
// moves limited to 2 -> 1, 2 -> 3 and 1 -> 3 of an import, negative money
// refused), and un-receiving only while the stock can give the goods back.
#include <gtest/gtest.h>

#include "import_fixture.hpp"
#include "text/json_fields.hpp"

using namespace mirel;
using namespace mirel::test;
using F = StoreFilter;

namespace {

// Adds shortcuts for the status route and for reading a product. `product_row` throws through
// `at(0)` when the product has no row, so a wrong id ends the test at once. `class_key` gives the
// text key of the product's variant in `mapDataClassifies`, without the quotes that dumping a
// string would add.
struct StatusShop : ImportShop {
  TJson change(const TJson& body) { return post("/importOrder/order/updateStatus", body); }
  Json product_row(const std::string& id) { return rows("Products", {F::Eq("productId", id)}).at(0); }
  std::string class_key(const std::string& id) {
    const Json classify = product_row(id)["classifyId"];
    return classify.is_string() ? classify.get<std::string>() : classify.dump();
  }
};

// Receives a partly paid order with a further payment and checks that status, time and money agree
// across the order, its lines, its payments and the shop's counter.
TEST(ImportStatusRoute, ReceivesWithTheAverageCostAndAPayment) {
  StatusShop shop;
  const std::string beer = shop.add_product("Bia");
  shop.update("Products", {{"noInventory", 10}, {"priceCost", 50}}, {F::Eq("productId", beer)});
  const std::string supplier = shop.add_supplier("Nhà", "0900000031");
  const std::string id = shop.create_order(shop.order_body(supplier, {{beer, 10, 60}}, 300, 0))["orderId"];
  // Sets the net amount apart from the line total of 10 x 60 = 600, so the test can tell which one
  // feeds the average cost: 800 gives 65, while 600 would give 55.
  shop.set_order(id, {{"netAmount", 800}});
  const double processing = number_field(shop.shop_row(), "noProcessingImport");
  const std::string when = time_from_now(-1);

  // The status is sent as text on purpose: "1" must be accepted like the number 1.
  TJson reply =
      shop.change({{"orderId", id}, {"status", "1"}, {"moneyPay", 200}, {"typeOfMoneyId", "cash"}, {"time", when}});
  ASSERT_EQ(reply["error"], nullptr) << reply.dump();
  EXPECT_EQ(reply["time"], when);
  // (10 x 50 + 800) / (10 + 10)
  EXPECT_EQ(reply["mapDataClassifies"],
            (TJson{{shop.class_key(beer), {{"priceCost", 65}, {"noInventory", 20}, {"previousPriceCost", 50}}}}));
  // The payment in the reply is only the 200 paid now. The order's `moneyPay` below adds the 300
  // paid at creation.
  EXPECT_EQ(reply["orderPay"]["amount"], 200);
  EXPECT_EQ(reply["orderPay"]["payType"], 2);
  EXPECT_EQ(reply["orderPay"]["referName"], "Import_Order");

  const Json order = shop.order_row(id);
  EXPECT_EQ(order["status"], 1);
  EXPECT_EQ(order["moneyPay"], 500);
  // One time serves the whole move: the value sent comes back in the reply and is stored both as
  // the time of the current status and in the history under key "1".
  EXPECT_EQ(order["changeStatusTime"], when);
  EXPECT_EQ(order["trackingTime"]["1"], when);
  EXPECT_EQ(order["metaInfo"]["statusActors"]["1"], shop.session.ownerId);
  EXPECT_EQ(order["typeOfMoneyIds"], (Json{"cash"}));
  const auto pays = shop.rows("OrderPays", {F::Eq("orderId", id)});
  // One payment from the creation and one from the receipt. The older row must move to status 1 as
  // well, not just the new one.
  ASSERT_EQ(pays.size(), 2u);
  for (const Json& pay : pays) EXPECT_EQ(pay["orderStatus"], 1);
  for (const Json& line : shop.rows("ImportLines", {F::Eq("orderId", id)})) EXPECT_EQ(line["status"], 1);
  EXPECT_EQ(number_field(shop.shop_row(), "noProcessingImport"), processing - 1);
}

// Runs the refusals against a pending order worth 20 with 5 paid, then cancels that order. The
// cancel at the end shows which conditions stop a receipt and which stop a cancel.
TEST(ImportStatusRoute, RefusesInOrderAndWritesNothing) {
  StatusShop shop;
  const std::string beer = shop.add_product("Bia");
  const std::string supplier = shop.add_supplier("Nhà", "0900000032");
  const std::string id = shop.create_order(shop.order_body(supplier, {{beer, 2, 10}}, 5))["orderId"];
  const std::string ret = shop.create_order(shop.order_body(supplier, {{beer, 1, 10}}))["orderId"];
  // Turns a plain import order into a return by editing its row, so the route can be tried on a
  // return without creating one through another route.
  shop.set_order(ret, {{"kindOfOrder", -1}, {"status", 7}});
  const std::string later = time_from_now(-1);
  // The current status gets the very time that one body asks for. Equal times must be refused: a
  // move has to be strictly later.
  shop.set_order(id, {{"changeStatusTime", later}});
  const auto before = shop.written_counts();
  const Json order_before = shop.order_row(id);

  struct Case {
    TJson body;
    std::string message;
  };
  const std::string kInvalidStatus = "Trạng thái đơn hàng không hợp lệ";
  // 15 is still owed, so paying 16 is refused, and 5 was paid, so refunding 6 is refused. Asking
  // for the current status 2 has two answers: without `moneyPay` the body fails validation, and
  // with `moneyPay` 0 it gets past that and is refused for its status. The unknown statuses 5 and
  // 0 pass validation too and are refused as invalid moves.
  const Case cases[] = {
      {{{"status", 1}}, kValidateMessage},
      {{{"orderId", id}, {"status", "abc"}}, kValidateMessage},
      {{{"orderId", id}, {"status", 1}, {"typeOfMoneyId", 5}}, kValidateMessage},
      {{{"orderId", id}, {"status", 2}}, kValidateMessage},
      {{{"orderId", id}, {"status", 1}, {"moneyPay", -1}, {"typeOfMoneyId", "cash"}}, kValidateMessage},
      {{{"orderId", id}, {"status", 3}, {"moneyPay", "-5"}}, kValidateMessage},
      {{{"orderId", id}, {"status", 1}, {"time", time_from_now(20)}}, kValidateMessage},
      {{{"orderId", id}, {"status", 1}, {"moneyPay", 5}}, "Thiếu phân loại tiền"},
      {{{"orderId", "none"}, {"status", 1}}, "Không tồn tại đơn hàng"},
      {{{"orderId", id}, {"status", 1}, {"time", later}},
       "Thời gian chuyển trạng thái đơn cần muộn hơn thời gian của trạng thái hiện tại"},
      {{{"orderId", id}, {"status", 1}, {"moneyPay", 16}, {"typeOfMoneyId", "cash"}},
       "Số tiền thanh toán không hợp lệ"},
      {{{"orderId", id}, {"status", 3}, {"moneyPay", 6}, {"typeOfMoneyId", "cash"}}, "Số tiền hoàn không hợp lệ"},
      {{{"orderId", id}, {"status", 2}, {"moneyPay", 0}}, "Sai trạng thái đơn hàng"},
      // Moves outside 2 -> 1, 2 -> 3 and 1 -> 3, and any move of a return.
      {{{"orderId", id}, {"status", 5}}, kInvalidStatus},
      {{{"orderId", id}, {"status", 0}}, kInvalidStatus},
      {{{"orderId", ret}, {"status", 3}}, kInvalidStatus},
      {{{"orderId", ret}, {"status", 1}}, kInvalidStatus},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(shop.change(c.body), refusal(c.message)) << c.body.dump();
  }
  EXPECT_EQ(shop.written_counts(), before);
  // Compares the whole row, since row counts alone would miss a changed status, time or amount.
  EXPECT_EQ(shop.order_row(id), order_before);

  // A product gone from the shop blocks a receipt, not a cancel.
  shop.update("Products", {{"active", false}}, {F::Eq("productId", beer)});
  EXPECT_EQ(shop.change({{"orderId", id}, {"status", 1}}), refusal("Không tồn tại sản phẩm hoặc sản phẩm đã bị xóa"));
  // The same cancel is tried twice, and only `returnLevel` differs: at 1 it is refused because of
  // existing returns, at 0 it goes through.
  shop.set_order(id, {{"returnLevel", 1}});
  EXPECT_EQ(shop.change({{"orderId", id}, {"status", 3}})["ms"],
            "Vui lòng hủy các đơn Trả Hàng của giao dịch này trước khi thực hiện Hủy đơn!");
  shop.set_order(id, {{"returnLevel", 0}});
  TJson cancelled = shop.change({{"orderId", id}, {"status", 3}});
  EXPECT_EQ(cancelled["error"], nullptr) << cancelled.dump();
  // The order was never received, so cancelling it moves no stock and the map of changed variants
  // is empty.
  EXPECT_EQ(cancelled["mapDataClassifies"], TJson::object());
  EXPECT_EQ(shop.order_row(id)["status"], 3);
}

// Cancels a received order, which must take its 5 pieces out of stock again: first with one piece
// too few, then with exactly enough.
TEST(ImportStatusRoute, UnreceivesOnlyWhileTheStockCanGiveBack) {
  StatusShop shop;
  const std::string beer = shop.add_product("Bia");
  const std::string supplier = shop.add_supplier("Nhà", "0900000033");
  const std::string id = shop.create_order(shop.order_body(supplier, {{beer, 5, 10}}))["orderId"];
  const std::string received = time_from_now(-2);
  ASSERT_EQ(shop.change({{"orderId", id}, {"status", 1}, {"time", received}})["error"], nullptr);

  // 5 back out of 4 in stock is short.
  shop.update("Products", {{"noInventory", 4}, {"priceCost", 10}}, {F::Eq("productId", beer)});
  const Json order_before = shop.order_row(id);
  EXPECT_EQ(shop.change({{"orderId", id}, {"status", 3}}),
            refusal(shop.product_row(beer)["productName"].get<std::string>() +
                    "  chỉ còn 4 sản phẩm, không đủ để hoàn trả!"));
  EXPECT_EQ(shop.order_row(id), order_before);

  // Exactly 5 in stock is enough, and the result is 0. The cost of 10 set above is left alone by
  // this update.
  shop.update("Products", {{"noInventory", 5}}, {F::Eq("productId", beer)});
  TJson reply = shop.change({{"orderId", id}, {"status", 3}});
  ASSERT_EQ(reply["error"], nullptr) << reply.dump();
  // With nothing left in stock there is no quantity to spread a value over, so the cost stays at
  // 10 and equals the previous one.
  EXPECT_EQ(reply["mapDataClassifies"],
            (TJson{{shop.class_key(beer), {{"noInventory", 0}, {"priceCost", 10}, {"previousPriceCost", 10}}}}));
  const Json order = shop.order_row(id);
  EXPECT_EQ(order["status"], 3);
  // The history keeps the receipt under "1" when the cancel adds its own entry under "3". No time
  // was sent with the cancel, so the entry must match the time in the reply.
  EXPECT_EQ(order["trackingTime"]["1"], received);
  EXPECT_EQ(order["trackingTime"]["3"], reply["time"]);
  for (const Json& line : shop.rows("ImportLines", {F::Eq("orderId", id)})) EXPECT_EQ(line["status"], 3);
}

}  // namespace
