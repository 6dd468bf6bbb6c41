// POST /importOrder/order/import through a real server: the order, its lines,
// its payment, its code and search text, the shop's counters, and every
// refusal leaving nothing behind.
#include <gtest/gtest.h>

#include "import_fixture.hpp"

using namespace mirel;
using namespace mirel::test;
using F = StoreFilter;

namespace {

// Posts order bodies to the import route and checks the answer together with the rows it leaves in
// the database. The success test sends fields that a client may not decide and follows one order
// into its lines, payment, search text and shop counters. The refusal test varies one valid body
// and compares table counts at the end. The last two tests cover the rounding of amounts and the
// numbering of codes, where the outcome depends on the currency and on the orders already stored.
// The helper here reads one counter from the shop's row.
double counter(ImportShop& shop, const char* key) { return read_json_f64(shop.shop_row()[key]); }

TEST(ImportOrderCreate, WritesTheOrderedImportWithLinesPaymentCodeAndCounters) {
  ImportShop shop;
  const std::string crate = shop.add_product("Két vỏ chai");
  const std::string beer = shop.add_product("Bia Hà Nội");
  const std::string water = shop.add_product("Nước suối");
  // This link makes the beer ask for its crate back, which is what fills needRecallInfo further
  // down. The water has no recallId and so adds nothing there.
  shop.update("Products", {{"recallId", crate}}, {F::Eq("productId", beer)});
  const std::string supplier = shop.add_supplier(
      "Công ty Bia Việt", "0901234567", {{"extraPhones", Json::array({"0912000111", {{"phone", "0913000222"}}, 5})}});
  // Both counters are read before the first order, so the checks below compare differences and do
  // not depend on where a new shop starts.
  const double processing = counter(shop, "noProcessingImport");
  const double arriving = counter(shop, "noQuantityArriving");

  TJson body = shop.order_body(supplier, {{beer, 24, 10000}, {water, 10, 5000}}, 100000);
  // From here on the body carries values the route must not take over: the status becomes 2, the
  // orderId is replaced and the labels are dropped.
  body["status"] = 1;
  body["orderId"] = "forged";
  body["labelIds"] = {"l1"};
  body["gdtInvoiceId"] = "g1";
  body["discountType"] = nullptr;
  // With a null discountType the 10 is stored but not taken off: the net of 290000 still equals
  // the sum of the lines and is accepted. The row then shows "%" as its type.
  body["discountValue"] = 10;
  // returnImportId and giveBackInfo are removed from what the client sends, while an unknown key
  // such as keep is stored.
  body["extraInfo"] = {{"returnImportId", "planted"}, {"giveBackInfo", 1}, {"keep", "k"}};
  const std::string time = body["time"];
  TJson order = shop.create_order(body);

  EXPECT_NE(order["orderId"], "forged");
  EXPECT_EQ(order["status"], 2);
  EXPECT_EQ(order["kindOfOrder"], 1);
  EXPECT_EQ(order["returnLevel"], 0);
  EXPECT_EQ(order["warehouseCode"], "NH1");
  EXPECT_EQ(order["time"], time);
  EXPECT_EQ(order["changeStatusTime"], time);
  // An import created directly in status 2 has just that one entry in its history, with the time
  // from the body and not the time of the request.
  EXPECT_EQ(order["trackingTime"], (TJson{{"2", time}}));
  EXPECT_EQ(order["metaInfo"]["statusActors"], (TJson{{"2", shop.session.ownerId}}));
  EXPECT_EQ(order["metaInfo"]["metaProducts"],
            TJson::parse(R"([{"quantity": 24, "text": "Bia Hà Nội"}, {"quantity": 10, "text": "Nước suối"}])"));
  EXPECT_EQ(order["productIds"], (TJson{beer, water}));
  EXPECT_EQ(order["typeOfMoneyIds"], (TJson{"cash"}));
  EXPECT_EQ(order["noProduct"], 2);
  EXPECT_EQ(order["noQuantity"], 34);
  EXPECT_EQ(order["labelIds"], TJson::array());
  EXPECT_EQ(order["discountType"], "%");
  EXPECT_EQ(order["discountValue"], 10);
  // The text is the code, the note, the phones and the supplier's name, in lower case and without
  // Vietnamese accents. Of the extra phones, a string and an object with a phone are used, and the
  // number 5 is skipped.
  EXPECT_EQ(order["textSearch"], "nh1 giao sang 0901234567 0912000111 0913000222 cong ty bia viet");
  // The quantity is that of the beer line, 24, while the name and unit come from the crate. The
  // entry is keyed by the crate's productId.
  EXPECT_EQ(order["extraInfo"], TJson::parse(R"({"keep": "k", "needRecallInfo": {")" + crate +
                                             R"(": {"quantity": 24, "productName": "Két vỏ chai", "unit": "Cái",
                                             "properties": [], "ratioToBaseUnit": 1, "unitBase": "Lon"}}})"));
  ASSERT_EQ(order["ImportLines"].size(), 2u);
  for (const TJson& line : order["ImportLines"]) {
    EXPECT_EQ(line["status"], 2);
    EXPECT_EQ(line["orderId"], order["orderId"]);
    EXPECT_EQ(line["contactId"], supplier);
    EXPECT_EQ(line["listPriceAfter"], TJson::array());
    EXPECT_TRUE(line["lineId"].is_string());
  }
  // The answer keeps the lines in the order of the body.
  EXPECT_EQ(order["ImportLines"][0]["productId"], beer);

  auto pays = shop.rows("OrderPays");
  ASSERT_EQ(pays.size(), 1u);
  EXPECT_EQ(pays[0]["orderId"], order["orderId"]);
  EXPECT_EQ(pays[0]["amount"], 100000);
  EXPECT_EQ(pays[0]["moneyFromCustomer"], 100000);
  EXPECT_EQ(pays[0]["typeOfMoneyId"], "cash");
  EXPECT_EQ(pays[0]["payType"], 1);
  EXPECT_EQ(pays[0]["orderStatus"], 2);
  EXPECT_EQ(pays[0]["referName"], "Import_Order");
  EXPECT_EQ(pays[0]["originAmount"], nullptr);
  EXPECT_EQ(pays[0]["employeeId"], nullptr);

  // The shop-settings listener counted the order on its way.
  EXPECT_EQ(counter(shop, "noProcessingImport") - processing, 1);
  // The quantities of both lines are added: 24 + 10 = 34.
  EXPECT_EQ(counter(shop, "noQuantityArriving") - arriving, 34);

  // Nothing paid: no payment row, no money type in the list; a time nine
  // minutes ahead is accepted.
  TJson unpaid = shop.order_body(supplier, {{water, 1, 5000}});
  unpaid["time"] = time_from_now(9);
  TJson second = shop.create_order(unpaid);
  EXPECT_EQ(second["warehouseCode"], "NH2");
  // typeOfMoneyIds lists what was actually paid with, so it is empty here, although the order
  // still keeps the typeOfMoneyId it was sent with.
  EXPECT_EQ(second["typeOfMoneyIds"], TJson::array());
  EXPECT_EQ(second["typeOfMoneyId"], "cash");
  EXPECT_EQ(shop.rows("OrderPays").size(), 1u);
  EXPECT_EQ(counter(shop, "noProcessingImport") - processing, 2);
}

TEST(ImportOrderCreate, RefusalsAnswerInStepOrderAndWriteNothing) {
  ImportShop shop;
  const std::string beer = shop.add_product("Bia");
  const std::string water = shop.add_product("Nước");
  const std::string loose = shop.add_product("Rau", Json::object());
  const std::string supplier = shop.add_supplier("Nhà cung cấp", "0900000001");
  const std::string gone = shop.add_supplier("Đã nghỉ", "0900000002", {{"active", false}});
  const TJson base = shop.order_body(supplier, {{beer, 2, 100}, {water, 1, 50}});
  // The unchanged body is accepted once, which shows that each refusal below comes from the change
  // made to it. The counts are taken after this order, so it is part of the baseline.
  shop.create_order(base);
  const auto counts = shop.written_counts();

  // Works on a copy, so no case sees the change of another.
  auto with = [&](auto change) {
    TJson body = base;
    change(body);
    return body;
  };
  const std::string amount_mismatch = "Số tiền không khớp";
  // The bodies are all built before the first one is posted. A time 10.5 minutes ahead leaves half
  // a minute for the request to be sent before it would come within ten minutes.
  const std::vector<std::tuple<std::string, TJson, std::string>> cases = {
      {"body is a list", TJson::array({base}), kValidateMessage},
      {"time missing", with([](TJson& b) { b.erase("time"); }), kValidateMessage},
      {"time ten minutes ahead", with([](TJson& b) { b["time"] = time_from_now(10.5); }), kValidateMessage},
      {"time not a time", with([](TJson& b) { b["time"] = "hôm qua"; }), kValidateMessage},
      {"moneyPay negative", with([](TJson& b) { b["moneyPay"] = -1; }), kValidateMessage},
      {"moneyPay not a number", with([](TJson& b) { b["moneyPay"] = "một trăm"; }), kValidateMessage},
      {"moneyPay infinite", with([](TJson& b) { b["moneyPay"] = " inf "; }), kValidateMessage},
      {"typeOfMoneyId empty", with([](TJson& b) { b["typeOfMoneyId"] = ""; }), kValidateMessage},
      {"invoiceCode of 51 letters", with([](TJson& b) {
         std::string code;
         for (int i = 0; i < 51; ++i) code += "ă";
         b["invoiceCode"] = code;
       }),
       kValidateMessage},
      {"101 lines", with([](TJson& b) {
         for (int i = 0; i < 100; ++i) b["ImportLines"].push_back(b["ImportLines"][0]);
       }),
       kValidateMessage},
      {"line priceCost true", with([](TJson& b) { b["ImportLines"][0]["priceCost"] = true; }), kValidateMessage},
      {"inactive supplier", with([&](TJson& b) { b["contactId"] = gone; }),
       "Không tồn tại khách hàng hoặc khách hàng đã bị xóa"},
      {"unknown product", with([](TJson& b) { b["ImportLines"][1]["productId"] = "no-such-product"; }),
       "Không tồn tại sản phẩm hoặc sản phẩm đã bị xóa"},
      {"product without stock keeping", with([&](TJson& b) { b["ImportLines"][1]["productId"] = loose; }),
       "Sản phẩm chưa bật quản lý tồn kho"},
      {"same product twice", with([&](TJson& b) { b["ImportLines"][1]["productId"] = beer; }), "Sản phẩm bị trùng"},
      {"zero quantity", with([](TJson& b) { b["ImportLines"][1]["quantity"] = 0; }),
       "Tồn tại sản phẩm có số lượng = 0"},
      {"0.1 x 3 is not 0.3", with([](TJson& b) {
         // In doubles 3 x 0.1 is 0.30000000000000004, and a line's productAmount is compared with
         // that product without rounding.
         b["ImportLines"] = {{{"productId", b["ImportLines"][0]["productId"]},
                              {"quantity", 3},
                              {"priceCost", 0.1},
                              {"productAmount", 0.3},
                              {"netAmount", 0.3}}};
         b["productAmount"] = 0.3;
         b["netAmount"] = 0.3;
       }),
       amount_mismatch},
      {"lines summing to another amount", with([](TJson& b) { b["productAmount"] = 251; }), amount_mismatch},
      {"no lines and no amount", with([](TJson& b) {
         // Both amounts are set to 0 as well, so that the amount checks pass and the empty list
         // itself is what gets refused.
         b["ImportLines"] = TJson::array();
         b["productAmount"] = 0;
         b["netAmount"] = 0;
       }),
       "Đơn hàng không có sản phẩm"},
      {"net amount split off at the fifth decimal", with([](TJson& b) {
         // The two values still add up to 250, but by line amount the shares have to be 200 and
         // 50. A correct sum is therefore not enough, as each line is checked against its own
         // share.
         b["ImportLines"][0]["netAmount"] = 166.66;
         b["ImportLines"][1]["netAmount"] = 83.34;
       }),
       amount_mismatch},
      {"total after discount differs", with([](TJson& b) { b["discountValue"] = 10; }), amount_mismatch},
  };
  for (const auto& [name, body, message] : cases) {
    EXPECT_EQ(shop.post("/importOrder/order/import", body), refusal(message)) << name;
  }
  // This post goes to the server without the shop's session. The body is a valid one, so the
  // answer depends on the missing login alone.
  EXPECT_EQ(shop.server->post("/importOrder/order/import", base), (TJson{{"error", "not auth"}}));
  // One comparison after the whole table is enough, because a row written by any of the cases
  // would raise a count.
  EXPECT_EQ(shop.written_counts(), counts);

  // With allowImportAll the untracked product is accepted.
  shop.set_shop({{"saleSettings", {{"allowImportAll", true}}}});
  shop.create_order(with([&](TJson& b) { b["ImportLines"][1]["productId"] = loose; }));
}

TEST(ImportOrderCreate, AmountChecksRoundAsSpecified) {
  ImportShop shop;
  const std::string a = shop.add_product("Mì");
  const std::string b = shop.add_product("Gạo");
  const std::string supplier = shop.add_supplier("Kho gạo", "0900000003");

  // Shares 33.333.. and 66.666.. match 33.33333 and 66.66667 at five decimals.
  TJson split = shop.order_body(supplier, {{a, 1, 1}, {b, 1, 2}}, 0, 97);
  // The lines are worth 1 and 2 and the fee is 97, so the net is 100 and the exact shares are 100
  // / 3 and 200 / 3.
  split["ImportLines"][0]["netAmount"] = 33.33333;
  split["ImportLines"][1]["netAmount"] = 66.66667;
  shop.create_order(split);

  // The dong rounds both totals to whole units: 1000.4 against 1000 passes.
  TJson rounded = shop.order_body(supplier, {{a, 10, 100}}, 0, 0);
  // The fee is changed after the body was built, so netAmount stays 1000 while the lines plus the
  // fee now come to 1000.4.
  rounded["fee"] = 0.4;
  shop.create_order(rounded);
  // The same body is refused once the currency is no longer the dong, because the difference of
  // 0.4 is not rounded away.
  shop.set_shop({{"currency", "USD"}});
  EXPECT_EQ(shop.post("/importOrder/order/import", rounded), refusal("Số tiền không khớp"));
}

TEST(ImportOrderCreate, CodesCountTheShopsRowsAndNeverRepeat) {
  ImportShop shop;
  const std::string p = shop.add_product("Bột");
  const std::string supplier = shop.add_supplier("Nhà bột", "0900000004");
  const TJson body = shop.order_body(supplier, {{p, 1, 10}});
  const std::string first = shop.create_order(body)["orderId"];
  EXPECT_EQ(shop.create_order(body)["warehouseCode"], "NH2");
  EXPECT_EQ(shop.create_order(body)["warehouseCode"], "NH3");

  // Deleting NH1 leaves two rows: the count names NH3, which is taken.
  shop.set_order(first, {{"status", 3}});
  EXPECT_EQ(shop.del("/importOrder/delete", {{"orderId", first}}), (TJson{{"error", nullptr}}));
  // Two rows are left, so the count suggests 2 + 1 = 3. As NH3 is in use the number moves on to
  // the next free one, NH4.
  EXPECT_EQ(shop.create_order(body)["warehouseCode"], "NH4");

  // Returns to suppliers count too: four rows, so NH5.
  shop.insert("ImportOrders", {{"shopId", shop.session.shopId},
                               {"kindOfOrder", -1},
                               {"status", 7},
                               {"warehouseCode", "THN-ABCDEF"},
                               {"parentId", first}});
  EXPECT_EQ(shop.create_order(body)["warehouseCode"], "NH5");
}

}  // namespace
