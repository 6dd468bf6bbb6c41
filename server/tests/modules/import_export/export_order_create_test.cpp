// POST /exportOrder/order/export through a real server: the order and its
// lines as answered and stored, its code, the listeners' effects on stock,
// warehouse vouchers and shop counters, and every refusal leaving nothing
// behind.
#include <gtest/gtest.h>

#include "export_fixture.hpp"

using namespace mirel;
using namespace mirel::test;
using F = StoreFilter;

namespace {

// Posts export orders to a server started for each test and compares the reply with the rows
// stored afterwards. shop.body builds a valid request from product, quantity and cost, and a test
// then bends single fields of it. The figures rest on the shop's stock: 10 of single at 5000, and
// one variant of 48 cans at 1000 that can and crate share, a crate being 24 cans. Stock carries
// over from one post to the next within a test, so the order of the posts matters.
TEST(ExportOrderCreate, WritesTheOrderAndItsListenersMoveStockVouchersAndCounters) {
  ExportShop shop;
  shop.set_product(shop.single, {{"containId", shop.crate}});  // packed in another: productType 5
  // Counters are read before the post and compared as differences, so the checks do not depend on
  // what the fixture has already counted.
  const double quantity_before = shop_counter(shop, "noQuantityWareHouse");
  const double cost_before = shop_counter(shop, "costWareHouse");
  const double out_before = shop_counter(shop, "noProductOutOfStock");

  // Request order: crate, single (all of its stock), can.
  TJson body = shop.body({{shop.crate, 1, 24000}, {shop.single, 10, 5000}, {shop.can, 6, 1000}});
  body["orderId"] = "forged";
  body["warehouseCode"] = "XH99";
  const TJson reply = shop.post(kExportRoute, body);
  ASSERT_EQ(reply["error"], nullptr) << reply.dump();
  const TJson& order = reply["order"];

  EXPECT_NE(order["orderId"], "forged");
  EXPECT_EQ(order["warehouseCode"], "XH1");
  EXPECT_NE(order["time"], body["time"]);  // the server's time, not the client's
  EXPECT_EQ(order["noProduct"], 3);
  EXPECT_EQ(order["noQuantity"], 17);
  EXPECT_EQ(order["productAmount"], 80000);
  EXPECT_EQ(order["moneyPay"], nullptr);
  EXPECT_EQ(order["exportClassifyId"], "lost");
  EXPECT_EQ(order["textSearch"], "xh1 hang vo");
  EXPECT_EQ(order["productIds"], (TJson{shop.crate, shop.single, shop.can}));
  EXPECT_EQ(order["noteImages"], TJson::array());

  // Answered lines in request order, with the product after the export.
  const TJson& lines = order["ExportLines"];
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0]["productId"], shop.crate);
  EXPECT_EQ(lines[1]["productId"], shop.single);
  EXPECT_EQ(lines[2]["productId"], shop.can);
  EXPECT_EQ(lines[1]["productType"], 5);
  EXPECT_EQ(lines[0]["productType"], 1);
  EXPECT_EQ(lines[0]["netAmount"], 24000);
  EXPECT_EQ(lines[0]["Product"]["noInventory"], 0.75);  // 48 - 24 - 6 cans left = 18 / 24
  EXPECT_EQ(lines[0]["Product"]["priceCost"], 24000);
  EXPECT_EQ(lines[2]["Product"]["noInventory"], 18);
  EXPECT_EQ(lines[1]["Product"]["noInventory"], 0);
  for (const TJson& line : lines) {
    EXPECT_EQ(line["orderId"], order["orderId"]);
    EXPECT_EQ(line["time"], order["time"]);
    EXPECT_EQ(line["exportClassifyId"], "lost");
  }

  // Stored lines by unitId (the crate last), each with productType 1.
  const auto stored = shop.rows("ExportLines");
  ASSERT_EQ(stored.size(), 3u);
  EXPECT_EQ(stored[0]["productId"], shop.single);
  EXPECT_EQ(stored[1]["productId"], shop.can);
  EXPECT_EQ(stored[2]["productId"], shop.crate);
  for (const Json& row : stored) EXPECT_EQ(row["productType"], 1);

  // The listeners: stock of every unit row, one goods-out voucher, counters.
  EXPECT_EQ(read_json_f64(shop.product(shop.single)["noInventory"]), 0);
  EXPECT_EQ(read_json_f64(shop.product(shop.can)["noInventory"]), 18);
  EXPECT_EQ(read_json_f64(shop.product(shop.crate)["noInventory"]), 0.75);
  const auto vouchers = shop.rows("WareHouses");
  ASSERT_EQ(vouchers.size(), 1u);
  EXPECT_EQ(vouchers[0]["referFromId"], order["orderId"]);
  // Voucher lines in base units: the crate and the cans fold into 30 cans.
  const auto voucher_lines = shop.rows("WareHouseLines", {F::Eq("productId", shop.can)});
  ASSERT_EQ(voucher_lines.size(), 1u);
  EXPECT_EQ(voucher_lines[0]["quantity"], 30);
  EXPECT_EQ(shop.rows("WareHouseLines").size(), 2u);
  // 24 + 6 cans and 10 of single leave: 40 base units, where the order's own noQuantity counts the
  // crate as one and says 17.
  EXPECT_EQ(shop_counter(shop, "noQuantityWareHouse") - quantity_before, -40);
  EXPECT_EQ(shop_counter(shop, "costWareHouse") - cost_before, -80000);
  // Only single reaches 0 (10 - 10); the cans stop at 18.
  EXPECT_EQ(shop_counter(shop, "noProductOutOfStock") - out_before, 1);
}

TEST(ExportOrderCreate, ReasonsAndExactAmountsThatPass) {
  ExportShop shop;
  // The product's own cost has to change first, because a line whose priceCost differs from the
  // product's is refused with the same mismatch message.
  shop.set_product(shop.single, {{"priceCost", 0.1}});
  struct Case {
    const char* name;
    TJson reason;
    TJson stored_reason;
  };
  // 0.1 x 3 is 0.30000000000000004 in doubles: the rounded 0.3 differs.
  TJson rounded = shop.body({{shop.single, 3, 0.1}});
  // All three amounts get 0.3, so they agree with each other and differ only from 0.1 x 3: the
  // comparison is exact, with no tolerance.
  rounded["ExportLines"][0]["netAmount"] = rounded["productAmount"] = rounded["netAmount"] = 0.3;
  EXPECT_EQ(shop.post(kExportRoute, rounded), refusal("Số tiền không khớp"));

  // An empty text and null are both stored as null, so a missing reason has one form in the order
  // and in its lines.
  const Case cases[] = {{"empty text", "", nullptr}, {"null", nullptr, nullptr}, {"text", "used", "used"}};
  for (const Case& c : cases) {
    TJson body = shop.body({{shop.single, 3, 0.1}});
    body["classifyId"] = c.reason;
    body["productAmount"] = body["netAmount"] = 0.30000000000000004;
    body["ExportLines"][0]["quantity"] = " 3 ";  // a numeric text reads
    const TJson reply = shop.post(kExportRoute, body);
    ASSERT_EQ(reply["error"], nullptr) << c.name << reply.dump();
    EXPECT_EQ(reply["order"]["exportClassifyId"], c.stored_reason) << c.name;
    // Orders of earlier rounds stay stored, so the line is picked by this reply's orderId; at(0)
    // throws if none was written.
    EXPECT_EQ(shop.rows("ExportLines", {F::Eq("orderId", reply["order"]["orderId"].get<std::string>())})
                  .at(0)["exportClassifyId"],
              c.stored_reason)
        << c.name;
  }
  // Three accepted orders of 3 leave 10 - 9 = 1; the refused one at the top took nothing.
  EXPECT_EQ(read_json_f64(shop.product(shop.single)["noInventory"]), 1);
}

// The cases go from the shape of the body through products, quantities and stock to the sums.
// Where a body breaks two rules, the expected message tells which check comes first, so moving a
// check can change an answer.
TEST(ExportOrderCreate, RefusalsInTheirOrderLeaveNothingBehind) {
  ExportShop shop;
  const std::string loose = shop.add_product("Rau", Json::object());
  const std::string other_shop = shop.add_product("Khác");
  shop.set_product(other_shop, {{"shopId", "another-shop"}});
  // The amounts come to 2 x 5000 + 6 x 1000 = 16000, the sum that the last two cases miss by 0.5
  // and by 1.
  const TJson base = shop.body({{shop.single, 2, 5000}, {shop.can, 6, 1000}});
  const auto before = shop.written();

  auto with = [&](auto change) {
    TJson body = base;
    change(body);
    return body;
  };
  // netAmount follows from quantity and cost, so a line built here agrees with itself. The order's
  // totals stay at base's 16000 unless a case sets them, so a stock refusal has to come before the
  // check of the sums.
  auto line = [](const std::string& id, double quantity, double cost) {
    return TJson{{"productId", id}, {"quantity", quantity}, {"priceCost", cost}, {"netAmount", quantity * cost}};
  };
  const std::string mismatch = "Số tiền không khớp";
  const std::string too_much = "Số lượng hàng xuất không được nhiều hơn số lượng có trong kho";
  const std::vector<std::tuple<std::string, TJson, std::string>> cases = {
      {"body is a list", TJson::array({base}), kValidateMessage},
      {"productAmount missing", with([](TJson& b) { b.erase("productAmount"); }), kValidateMessage},
      {"netAmount not a number", with([](TJson& b) { b["netAmount"] = "tám"; }), kValidateMessage},
      {"time null", with([](TJson& b) { b["time"] = nullptr; }), kValidateMessage},
      {"time not a time", with([](TJson& b) { b["time"] = "hôm qua"; }), kValidateMessage},
      {"note a number", with([](TJson& b) { b["note"] = 5; }), kValidateMessage},
      {"reason a number", with([](TJson& b) { b["classifyId"] = 5; }), kValidateMessage},
      {"lines missing", with([](TJson& b) { b.erase("ExportLines"); }), kValidateMessage},
      {"line quantity in letters", with([](TJson& b) { b["ExportLines"][0]["quantity"] = "hai"; }), kValidateMessage},
      {"no lines", with([](TJson& b) { b["ExportLines"] = TJson::array(); }), "Đơn hàng không có sản phẩm"},
      {"unknown product", with([](TJson& b) { b["ExportLines"][1]["productId"] = "no-such-product"; }),
       "Không tồn tại sản phẩm hoặc sản phẩm đã bị xóa"},
      {"product of another shop", with([&](TJson& b) { b["ExportLines"][1]["productId"] = other_shop; }),
       "Không tồn tại sản phẩm hoặc sản phẩm đã bị xóa"},
      {"product without stock keeping", with([&](TJson& b) { b["ExportLines"][1]["productId"] = loose; }),
       "Sản phẩm chưa bật quản lý tồn kho"},
      {"same product twice with quantity 0", with([&](TJson& b) {
         // This line breaks two rules, a repeated product and a quantity of 0; the duplicate is
         // what is answered, so that check runs first.
         b["ExportLines"][1] = line(shop.single, 0, 5000);
       }),
       "Sản phẩm bị trùng"},
      {"zero quantity", with([](TJson& b) { b["ExportLines"][1]["quantity"] = 0; }),
       "Tồn tại sản phẩm có số lượng = 0"},
      {"negative quantity", with([](TJson& b) { b["ExportLines"][1]["quantity"] = -1; }),
       "Tồn tại sản phẩm có số lượng = 0"},
      {"cost other than the product's", with([&](TJson& b) { b["ExportLines"][1] = line(shop.can, 6, 1000.5); }),
       mismatch},
      {"more than the unit row holds", with([&](TJson& b) { b["ExportLines"][0] = line(shop.single, 10.5, 5000); }),
       too_much},
      {"line amount not quantity x cost", with([](TJson& b) { b["ExportLines"][1]["netAmount"] = 6001; }), mismatch},
      {"cans and crates above the variant's 48 cans", with([&](TJson& b) {
         // Each row alone is within its stock, 25 of 48 cans and 1 of 2 crates, but together they
         // need 25 + 24 = 49 cans. The limit is therefore kept per variant in base units as well
         // as per row.
         b["ExportLines"] = {line(shop.can, 25, 1000), line(shop.crate, 1, 24000)};
       }),
       too_much},
      {"productAmount off the sum", with([](TJson& b) { b["productAmount"] = 16000.5; }), mismatch},
      {"netAmount off the sum", with([](TJson& b) { b["netAmount"] = 15999; }), mismatch},
  };
  for (const auto& [name, body, message] : cases) {
    EXPECT_EQ(shop.post(kExportRoute, body), refusal(message)) << name;
  }
  EXPECT_EQ(shop.server->post(kExportRoute, base), (TJson{{"error", "not auth"}}));
  // One comparison covers every refused post above, the one without a session included.
  EXPECT_EQ(shop.written(), before);

  // Exactly the variant's 48 cans pass.
  TJson all = with([&](TJson& b) { b["ExportLines"] = {line(shop.can, 24, 1000), line(shop.crate, 1, 24000)}; });
  // The copy still has base's 16000, so the totals have to be set to 24 x 1000 + 1 x 24000 =
  // 48000, or the order would be refused on its sum.
  all["productAmount"] = all["netAmount"] = 48000;
  EXPECT_EQ(shop.post(kExportRoute, all)["error"], nullptr);
  EXPECT_EQ(read_json_f64(shop.product(shop.can)["noInventory"]), 0);
}

TEST(ExportOrderCreate, CodeSkipsOneStillInUseAfterADeletion) {
  ExportShop shop;
  // XH1 was deleted: one order is left, carrying XH2, so the count names a
  // code in use.
  shop.insert("ExportOrders", {{"shopId", shop.session.shopId}, {"warehouseCode", "XH2"}, {"time", time_from_now(-90)}});
  // Another shop's XH7 does not push the numbering on: the answers are XH3 and XH4, not XH8.
  shop.insert("ExportOrders", {{"shopId", "another-shop"}, {"warehouseCode", "XH7"}, {"time", time_from_now(-90)}});
  // One stored order makes XH2 the next code by count; that is taken, so the code moves on to XH3.
  const TJson first = shop.post(kExportRoute, shop.body({{shop.single, 1, 5000}}));
  EXPECT_EQ(first["order"]["warehouseCode"], "XH3") << first.dump();
  // Now two orders are stored and the count gives XH3, which the first post has just used, so XH4
  // follows.
  const TJson second = shop.post(kExportRoute, shop.body({{shop.single, 1, 5000}}));
  EXPECT_EQ(second["order"]["warehouseCode"], "XH4") << second.dump();
}

}  // namespace
