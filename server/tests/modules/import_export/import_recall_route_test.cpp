// POST /importOrder/order/completeWithRecall through a real server: the
// return to the supplier paid by the recall value, the receipt that counts
// it as paid, the events counted by the shop settings, and the refusals
// that leave nothing behind.
#include <gtest/gtest.h>

#include "import_fixture.hpp"
#include "modules/import_export/return_import.hpp"
#include "text/json_fields.hpp"

using namespace mirel;
using namespace mirel::test;
using F = StoreFilter;

namespace {

// Adds three shortcuts to the import fixture for the two tests below. `complete` posts a body to
// the route under test, and `set_product` writes stock and cost straight to the product row, past
// any route. `class_key` turns a product's `classifyId` into the text key used in
// `mapDataClassifies`: a string is taken as it is, because dumping it would add quotes, and any
// other JSON value is dumped.
struct RecallShop : ImportShop {
  TJson complete(const TJson& body) { return post("/importOrder/order/completeWithRecall", body); }
  void set_product(const std::string& id, const Json& changes) {
    update("Products", changes, {F::Eq("productId", id)});
  }
  std::string class_key(const std::string& id) {
    const Json classify = rows("Products", {F::Eq("productId", id)}).at(0)["classifyId"];
    return classify.is_string() ? classify.get<std::string>() : classify.dump();
  }
};

// Follows one completion through all it leaves behind: the reply, the import order, the new return
// with its line, and the shop's counter. The order is worth 2 x 100 = 200 with 100 already paid,
// and the recall gives back 3 x 4 = 12.
TEST(ImportRecallRoute, ReturnsTheRecallAndReceivesTheOrder) {
  RecallShop shop;
  const std::string beer = shop.add_product("Bia");
  const std::string rice = shop.add_product("Gạo");
  shop.set_product(rice, {{"noInventory", 10}, {"priceCost", 5}});
  const std::string supplier = shop.add_supplier("Nhà", "0900000051");
  const std::string id = shop.create_order(shop.order_body(supplier, {{beer, 2, 100}}, 100))["orderId"];
  // Read after the order is created, so the counter already includes it as pending and the receipt
  // must lower it by one.
  const Json counters_before = shop.shop_row();

  // The extra `note` key has no part in the sums. It is there to show that the recall list is
  // stored on the order exactly as sent.
  const TJson recalls = {{{"productId", rice}, {"itemQuantity", 3}, {"price", 4}, {"note", "kept"}}};
  TJson reply = shop.complete({{"orderId", id}, {"moneyPay", 0}, {"recalls", recalls}});
  ASSERT_EQ(reply["error"], nullptr) << reply.dump();
  // No money is handed over in this request, so the reply has no payment, even though the amount
  // counted as paid grows.
  EXPECT_EQ(reply["orderPay"], nullptr);
  EXPECT_EQ(reply["mapDataClassifies"][shop.class_key(beer)]["noInventory"], 2);

  const Json order = shop.order_row(id);
  EXPECT_EQ(order["status"], 1);
  // 100 paid at creation + 0 paid now + 12 from the recall.
  EXPECT_EQ(order["moneyPay"], 112);
  EXPECT_EQ(order["extraInfo"]["moneyFromRecall"], 12);
  EXPECT_EQ(order["extraInfo"]["recalls"], recalls);
  // The two orders point at each other: the import order holds the id of its return here, and the
  // return holds the import order's id in `referId`.
  const std::string return_id = order["extraInfo"]["returnImportId"];

  const Json ret = shop.order_row(return_id);
  EXPECT_EQ(ret["kindOfOrder"], -1);
  EXPECT_EQ(ret["status"], 7);
  EXPECT_EQ(ret["netAmount"], 12);
  EXPECT_EQ(ret["moneyPay"], 12);
  EXPECT_EQ(ret["note"], "Trả lại hàng thừa cho nhà cung cấp");
  const std::string code = ret["warehouseCode"];
  // Must stop the test on a wrong length, since `substr(4)` throws on a text shorter than four
  // characters.
  ASSERT_EQ(code.size(), 10u);
  EXPECT_EQ(code.substr(0, 4), "THN-");
  for (char c : code.substr(4)) EXPECT_TRUE(c >= 'A' && c <= 'Z') << code;
  EXPECT_EQ(ret["extraInfo"], (Json{{"moneyFromRecall", 12}, {"referId", id}, {"referName", "Import_Order"}}));
  // The return is stamped with the same time that the reply gives for the completion.
  EXPECT_EQ(ret["trackingTime"]["7"], reply["time"]);
  const auto lines = shop.rows("ImportLines", {F::Eq("orderId", return_id)});
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0]["quantity"], 3);
  EXPECT_EQ(lines[0]["priceCost"], 4);
  EXPECT_EQ(lines[0]["status"], 7);
  // The return counts 12 as paid without a payment row of its own, because that value was credited
  // to the import order instead.
  EXPECT_TRUE(shop.rows("OrderPays", {F::Eq("orderId", return_id)}).empty());
  // Both events reached the shop settings: the receipt ends the pending import.
  EXPECT_EQ(number_field(shop.shop_row(), "noProcessingImport"),
            number_field(counters_before, "noProcessingImport") - 1);

  // An order completed with recall can no longer be cancelled.
  EXPECT_EQ(shop.post("/importOrder/order/cancel", {{"orderId", id}})["ms"],
            "Vui lòng hủy các đơn Trả Hàng của giao dịch này trước khi thực hiện Hủy đơn!");
}

// Sends refused bodies to one pending order, then completes that same order at the exact limits of
// money and stock, which shows that the refusals left it usable.
TEST(ImportRecallRoute, RefusesInOrderAndWritesNothing) {
  RecallShop shop;
  const std::string beer = shop.add_product("Bia");
  const std::string rice = shop.add_product("Gạo");
  shop.set_product(rice, {{"noInventory", 10}, {"priceCost", 5}});
  const std::string supplier = shop.add_supplier("Nhà", "0900000052");
  const std::string id = shop.create_order(shop.order_body(supplier, {{beer, 5, 100}}, 400))["orderId"];
  // Builds a recall list of one line. At the default price of 4, ten pieces are worth 40, the
  // figure the money limits below rely on.
  auto recall = [&](const std::string& product, double quantity, double price = 4) {
    return TJson::array({{{"productId", product}, {"itemQuantity", quantity}, {"price", price}}});
  };
  // The refusals quote product names, so the expected texts are built from the stored rows and not
  // from the names passed to `add_product`.
  const std::string rice_name = shop.rows("Products", {F::Eq("productId", rice)}).at(0)["productName"];
  const std::string beer_name = shop.rows("Products", {F::Eq("productId", beer)}).at(0)["productName"];

  struct Case {
    TJson body;
    std::string message;
  };
  // The recall of beer also exceeds the stock, as nothing has been received yet, but the answer is
  // the one about a product on the same order, so that check wins. Eleven pieces of rice are worth
  // 44, which fits the money still owed, so only the stock of 10 can refuse them.
  const Case cases[] = {
      {{{"orderId", id}, {"recalls", recall(rice, 1)}}, kValidateMessage},
      {{{"orderId", id}, {"moneyPay", -1}, {"recalls", recall(rice, 1)}}, kValidateMessage},
      {{{"orderId", id}, {"moneyPay", 0}, {"recalls", recall(rice, 0)}}, kValidateMessage},
      {{{"orderId", id}, {"moneyPay", 0}, {"recalls", {{{"productId", rice}, {"itemQuantity", nullptr}}}}},
       kValidateMessage},
      {{{"orderId", id}, {"moneyPay", 0}, {"recalls", {5}}}, kValidateMessage},
      {{{"orderId", id}, {"moneyPay", 5}, {"recalls", recall(rice, 1)}}, "Thiếu phân loại tiền"},
      {{{"orderId", "none"}, {"moneyPay", 0}, {"recalls", recall(rice, 1)}}, "Không tồn tại đơn hàng"},
      {{{"orderId", id}, {"moneyPay", 0}, {"recalls", TJson::array()}}, "Cần chọn ít nhất 1 sản phẩm để thu hồi"},
      // 500 owed, 400 paid, 40 recalled: 61 is more than the 60 left.
      {{{"orderId", id}, {"moneyPay", 61}, {"typeOfMoneyId", "cash"}, {"recalls", recall(rice, 10)}},
       "Số tiền thanh toán không hợp lệ"},
      {{{"orderId", id}, {"moneyPay", 0}, {"recalls", recall("none", 1)}},
       "Không tồn tại sản phẩm hoặc sản phẩm đã bị xóa"},
      {{{"orderId", id}, {"moneyPay", 0}, {"recalls", recall(beer, 1)}},
       beer_name +
           " có trong đơn nhập nên không thể trả cùng lúc. Vui lòng nhập kho xong rồi thực hiện trả hàng riêng."},
      {{{"orderId", id}, {"moneyPay", 0}, {"recalls", recall(rice, 11)}},
       rice_name + " chỉ còn 10 sản phẩm, không đủ số lượng hoàn trả!"},
  };
  const auto before = shop.written_counts();
  const Json order_before = shop.order_row(id);
  for (const Case& c : cases) EXPECT_EQ(shop.complete(c.body), refusal(c.message)) << c.body.dump();
  shop.set_order(id, {{"status", 1}});
  EXPECT_EQ(shop.complete({{"orderId", id}, {"moneyPay", 0}, {"recalls", recall(rice, 1)}}),
            refusal("Trạng thái đơn hàng không hợp lệ"));
  // Puts the order back to pending, which the successful completion below needs.
  shop.set_order(id, {{"status", 2}});
  EXPECT_EQ(shop.written_counts(), before);
  EXPECT_EQ(shop.order_row(id)["moneyPay"], order_before["moneyPay"]);

  // Stock exactly 0 passes; money paid now adds to the recall value.
  TJson done =
      shop.complete({{"orderId", id}, {"moneyPay", 60}, {"typeOfMoneyId", "cash"}, {"recalls", recall(rice, 10)}});
  // 400 + 60 + 40 is exactly the 500 owed, one less than the refused 61, and the 10 pieces
  // recalled empty the stock of rice.
  ASSERT_EQ(done["error"], nullptr) << done.dump();
  EXPECT_EQ(done["orderPay"]["amount"], 60);
  EXPECT_EQ(shop.order_row(id)["moneyPay"], 500);
}

}  // namespace
