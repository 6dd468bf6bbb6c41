// PUT /importOrder/changePrice and DELETE /importOrder/delete through a real
// server: the re-pricing checks in their order, the rewritten rows and the
// cost change the shop-settings listener books; deletion only when
// cancelled, behind the debt-offset guard.
#include <gtest/gtest.h>

#include "import_fixture.hpp"
#include "text/json_fields.hpp"

using namespace mirel;
using namespace mirel::test;
using F = StoreFilter;

namespace {

TEST(ImportOrderChangePrice, ChecksInOrderThenRewritesAndBooksTheCostChange) {
  ImportShop shop;
  const std::string beer = shop.add_product("Bia");
  const std::string water = shop.add_product("Nước");
  const std::string juice = shop.add_product("Nước ép");
  const std::string supplier = shop.add_supplier("Nhà", "0900000020");
  // The stock and its cost are fixed here because the shop's cost change at the end of the test is
  // worked out from them.
  shop.update("Products", {{"priceCost", 100}, {"noInventory", 10}}, {F::Eq("productId", beer)});
  // The order totals 5 × 200 + 10 × 50 = 1500. The new prices below lift it to 5 × 240 + 10 × 50 =
  // 1700.
  TJson create = shop.order_body(supplier, {{beer, 5, 200}, {water, 10, 50}});
  create["invoiceCode"] = "HD-01";
  const TJson created = shop.create_order(create);
  const std::string id = created["orderId"];
  auto answer = [&](const TJson& body) { return shop.put("/importOrder/changePrice", body); };
  const TJson repriced = shop.reprice_body(id, {{beer, 5, 240}, {water, 10, 50}});

  // A newly created order is not yet received, so a body that is later accepted unchanged is
  // refused here for its status alone.
  EXPECT_EQ(answer(repriced), refusal("Không thể cập nhật đơn hàng ở trạng thái hiện tại"));
  shop.set_order(id, {{"status", 1}});
  // The order's amounts and texts, which no refusal may touch.
  auto amounts_and_texts = [&] {
    return pick_json_fields(shop.order_row(id),
                            {"productAmount", "netAmount", "discountType", "fee", "note", "textSearch"});
  };
  // This copy is compared once after the whole run of refusals, so a refusal that wrote any of
  // these fields would show up there.
  const Json stored = amounts_and_texts();

  // Another note and discount type do not count as a change. With each price as stored, the
  // request is refused and the new note is not saved.
  TJson same = shop.reprice_body(id, {{beer, 5, 200}, {water, 10, 50}});
  same["note"] = "khác";
  same["discountType"] = "$";
  EXPECT_EQ(answer(same), refusal("Không có dữ liệu thay đổi"));
  EXPECT_EQ(answer(shop.reprice_body(id, {{beer, 6, 200}, {water, 10, 50}})),
            refusal("Có sản phẩm bị thay đổi số lượng (cũ: 5, mới: 6). Chức năng đổi giá nhập không cho phép đổi số "
                    "lượng."));
  // The lines must name exactly the stored products.
  EXPECT_EQ(answer(shop.reprice_body(id, {{beer, 5, 240}})), refusal(kValidateMessage));
  // A swapped product has the right number of lines, so the check must compare the products
  // themselves and not just how many there are.
  EXPECT_EQ(answer(shop.reprice_body(id, {{beer, 5, 240}, {juice, 10, 50}})), refusal(kValidateMessage));
  EXPECT_EQ(answer(shop.reprice_body(id, {{beer, 5, 240}, {water, 10, 50}, {juice, 1, 1}})), refusal(kValidateMessage));
  TJson text_quantity = repriced;
  // A line without its quantity fails validation. It must not be reported as a changed quantity,
  // which has a message of its own.
  text_quantity["ImportLines"][0].erase("quantity");
  EXPECT_EQ(answer(text_quantity), refusal(kValidateMessage));

  // Money already paid: more than the new total, or on the debt entry.
  shop.set_order(id, {{"moneyPay", 1600}});
  // The new total would be 5 × 180 + 10 × 50 = 1400, below the 1600 set as paid.
  EXPECT_EQ(answer(shop.reprice_body(id, {{beer, 5, 180}, {water, 10, 50}})),
            refusal("Không thể sửa giá vì số tiền trả trước lớn hơn số tiền sau khi điều chỉnh giá"));
  // The payment is cleared so that the next refusal can come from nothing but the debt entry,
  // where 1 is marked as paid.
  shop.set_order(id, {{"moneyPay", 0}});
  const Json debt = shop.insert(
      "PayBooks", {{"shopId", shop.session.shopId}, {"referFromId", id}, {"type", 2}, {"aliveStatus", 1}, {"paid", 1}});
  EXPECT_EQ(answer(repriced)["ms"],
            "Không thể cập nhật đơn hàng đã có lịch sử trả nợ. Vui lòng xóa lịch sử trả nợ của đơn này trước khi "
            "thực hiện Cập nhật đơn hàng!");
  // With nothing paid on the entry the same body goes through further down, so an unpaid debt does
  // not block a new price.
  shop.update("PayBooks", {{"paid", 0}}, {F::Eq("payBookId", debt["payBookId"])});
  EXPECT_EQ(amounts_and_texts(), stored);
  EXPECT_EQ(shop.rows("ImportLines", {F::Eq("productId", beer)}).at(0)["priceCost"], 200);

  // This is read just before the accepted change, so the difference at the end holds that change
  // alone: 5 units × (240 − 200) = 200.
  const double cost = read_json_f64(shop.shop_row()["costWareHouse"]);
  TJson reply = answer(repriced);
  ASSERT_EQ(reply.value("error", TJson("?")), nullptr) << reply.dump();
  EXPECT_EQ(reply["order"]["netAmount"], 1700);
  EXPECT_EQ(reply["order"]["productAmount"], 1700);
  EXPECT_EQ(reply["order"]["status"], 1);
  EXPECT_EQ(reply["order"]["note"], "Giao sáng");                       // not sent: kept
  EXPECT_EQ(reply["order"]["textSearch"], "nh1 hd-01 0900000020 nha");  // built without it
  for (const Json& line : shop.rows("ImportLines", {F::Eq("productId", beer)})) {
    EXPECT_EQ(line["priceCost"], 240);
    EXPECT_EQ(line["netAmount"], 1200);
    EXPECT_EQ(line["quantity"], 5);
    // Re-pricing keeps the line ids, so the lines are rewritten in place and not replaced by new
    // ones.
    EXPECT_EQ(line["lineId"], created["ImportLines"][0]["lineId"]);
  }
  // Beer's stock of 10 at 100 takes the 200 more: the listener books it.
  EXPECT_EQ(read_json_f64(shop.shop_row()["costWareHouse"]) - cost, 200);
}

TEST(ImportOrderDelete, OnlyACancelledOrderGoesAndItsPaymentsStay) {
  ImportShop shop;
  const std::string beer = shop.add_product("Bia");
  const std::string supplier = shop.add_supplier("Nhà", "0900000021");
  // The 5 paid here creates the one payment row that must outlive the order.
  const std::string id = shop.create_order(shop.order_body(supplier, {{beer, 1, 10}}, 5))["orderId"];
  const std::string guarded = shop.create_order(shop.order_body(supplier, {{beer, 1, 10}}))["orderId"];
  auto remove = [&](const TJson& body) { return shop.del("/importOrder/delete", body); };

  for (const TJson& body : {TJson::array(), TJson::object(), TJson{{"orderId", 5}}, TJson{{"orderId", ""}}})
    EXPECT_EQ(remove(body), refusal(kValidateMessage)) << body.dump();
  EXPECT_EQ(remove({{"orderId", "no-such-order"}}), refusal("Không tồn tại đơn hàng"));
  for (int status : {1, 2, 7}) {
    shop.set_order(id, {{"status", status}});
    EXPECT_EQ(remove({{"orderId", id}}), refusal("Chỉ có thể xóa đơn nhập đã ở trạng thái Đã hủy")) << status;
  }
  shop.set_order(id, {{"status", 3}});
  // The status sent in the body has no say. The stored status of 3 decides, so the order is
  // deleted although the request claims 2.
  EXPECT_EQ(remove({{"orderId", id}, {"status", 2}}), (TJson{{"error", nullptr}}));
  EXPECT_EQ(shop.order_row(id), nullptr);
  EXPECT_TRUE(shop.rows("ImportLines", {F::Eq("orderId", id)}).empty());
  EXPECT_EQ(shop.rows("OrderPays", {F::Eq("orderId", id)}).size(), 1u);
  // Deleting again is answered as for an order that never existed, not as a second success.
  EXPECT_EQ(remove({{"orderId", id}}), refusal("Không tồn tại đơn hàng"));

  // A cancelled order whose debt clears another document stays.
  shop.set_order(guarded, {{"status", 3}, {"extraInfo", {{"moneyFromDebt", 50}}}});
  const Json debt = shop.insert(
      "PayBooks", {{"shopId", shop.session.shopId}, {"referFromId", guarded}, {"type", 1}, {"aliveStatus", 1}});
  const Json clearing = shop.insert("PayBooks", {{"shopId", shop.session.shopId},
                                                 {"type", 44},
                                                 {"aliveStatus", 1},
                                                 {"orderId", "another"},
                                                 {"payForIds", {debt["payBookId"]}}});
  EXPECT_EQ(remove({{"orderId", guarded}})["ms"],
            "Công nợ của đơn này đang được dùng cấn trừ cho đơn hàng hoặc phiếu trả hàng khác. Hãy hủy chứng từ sử "
            "dụng khoản nợ trước.");
  // The refusal comes before anything is removed, so the order's line is still there.
  EXPECT_EQ(shop.rows("ImportLines", {F::Eq("orderId", guarded)}).size(), 1u);
  // A clearing made for the order itself does not block it.
  shop.update("PayBooks", {{"orderId", guarded}}, {F::Eq("payBookId", clearing["payBookId"])});
  // Nothing but the clearing's order id has changed since the refusal, so that field is what
  // decides between blocking and deleting.
  EXPECT_EQ(remove({{"orderId", guarded}}), (TJson{{"error", nullptr}}));
}

}  // namespace
