// POST /sellOrder/create: the order, lines and payment it writes, the
// fulfilment types, the refusals (nothing written), replays by request id,
// working desks, and what the listeners of kCreateSellOrder make of it.
#include <gtest/gtest.h>

#include <regex>

#include "sale_create_fixture.hpp"
#include "text/codes.hpp"

using namespace mirel;
using namespace mirel::test;

namespace {

bool six_capitals(const TJson& code, const std::string& prefix = "") {
  return code.is_string() && std::regex_match(code.get<std::string>(), std::regex(prefix + "[A-Z]{6}"));
}

TEST(SellOrderCreate, CounterSaleWritesOrderLinesPaymentAndCodes) {
  CreateShop shop;
  const std::string tea = shop.product("Trà", 10, 4000);
  const std::string cake = shop.product("Bánh", 10, 7000);
  const std::string contact = shop.create_contact({{"fullName", "Bà Lan"}, {"phone", "0912345678"}});
  TJson body =
      shop.sale(contact, {CreateShop::line(tea, 1.5, 10000), CreateShop::line(cake, 2, 20000)}, {{"note", "Giao sớm"}});
  body["moneyPay"] = 30000;  // 25000 of 55000 stays owed
  const TJson order = shop.created(body);

  EXPECT_EQ(order["statusOfOrder"], 5);
  EXPECT_EQ(order["kindOfOrder"], 1);
  EXPECT_EQ(order["optionOrderCode"], "HD07050001");
  EXPECT_TRUE(six_capitals(order["orderCode"])) << order["orderCode"];
  EXPECT_EQ(order["trackingTime"], (TJson{{"5", kSaleTime}}));
  EXPECT_EQ(order["receivedTime"], kSaleTime);
  EXPECT_EQ(order["changeStatusTime"], kSaleTime);
  EXPECT_EQ(order["noQuantity"], 3.5);
  EXPECT_EQ(order["noProduct"], 2);
  EXPECT_EQ(order["turnVisit"], 1);
  EXPECT_EQ(order["moneyCost"], 20000);  // 1.5 x 4000 + 2 x 7000
  EXPECT_EQ(order["moneyProfit"], 35000);
  EXPECT_EQ(order["typeOfMoneyIds"], TJson::array({kCashMoney}));
  EXPECT_EQ(order["employeeId"], shop.session.ownerId);
  EXPECT_EQ(order["metaInfo"]["statusActors"], (TJson{{"5", shop.session.ownerId}}));
  EXPECT_EQ(order["transportFee"], 0);
  EXPECT_NE(order["textSearch"].get<std::string>().find("giao som"), std::string::npos) << order["textSearch"];
  EXPECT_EQ(order["Contact"]["debtFromBuyer"], 25000);  // shown raised; the listener books it
  ASSERT_EQ(order["SellLines"].size(), 2u);
  EXPECT_EQ(order["SellLines"][0]["Product"]["productName"], "Trà");
  EXPECT_EQ(order["SellLines"][1]["orderStatus"], 5);

  const std::string id = order["orderId"];
  const auto pays = shop.rows("OrderPays", {StoreFilter::Eq("orderId", id)});
  ASSERT_EQ(pays.size(), 1u);
  EXPECT_EQ(pays[0]["amount"], 30000);
  EXPECT_EQ(pays[0]["moneyFromCustomer"], 30000);
  EXPECT_EQ(pays[0]["payType"], 2);
  EXPECT_EQ(pays[0]["referName"], "Sell_Order");
  EXPECT_EQ(pays[0]["typeOfMoneyId"], kCashMoney);

  // Read back whole, then the next code of the day.
  const TJson read = shop.get("/sellOrder/" + id);
  ASSERT_TRUE(ok(read)) << read.dump();
  EXPECT_EQ(read["order"]["optionOrderCode"], "HD07050001");
  EXPECT_EQ(read["order"]["netAmount"], 55000);
  EXPECT_EQ(read["order"]["SellLines"].size(), 2u);
  EXPECT_EQ(read["order"]["OrderPays"].size(), 1u);
  EXPECT_EQ(shop.created(shop.sale(contact, {CreateShop::line(tea, 1, 10000)}))["optionOrderCode"], "HD07050002");

  // The listeners: stock out, the shop's and the customer's counters, the debt.
  EXPECT_EQ(shop.stock_of(tea), 7.5);
  EXPECT_EQ(shop.stock_of(cake), 8);
  EXPECT_EQ(number_of(shop.shop(), "noReceivedOrder"), 2);
  const Json customer = shop.contact(contact);
  EXPECT_EQ(number_of(customer, "numberOfVisit"), 2);
  EXPECT_EQ(number_of(customer, "noReceivedOrder"), 2);
  EXPECT_EQ(number_of(customer, "spendMoney"), 65000);
  EXPECT_EQ(number_of(customer, "debtFromBuyer"), 25000);
}

TEST(SellOrderCreate, FulfilmentTypesSetStatusTimesAndStock) {
  CreateShop shop;
  const std::string tea = shop.product("Trà", 10, 4000);
  struct Case {
    TJson extra;
    int status;
    int order_type;
    double stock_after;
  };
  const TJson address = {{"detail", "12 Lê Lợi"}};
  const Case cases[] = {
      {{{"orderType", 2}, {"transportFee", 0}}, 4, 2, 9},
      {{{"enableDelivery", true}, {"addressToShip", address}}, 4, 2, 8},  // no orderType: a delivery
      {{{"enableDelivery", "false"}}, 5, 1, 7},                           // the text "false" is no delivery
      {{{"orderType", 3}}, 2, 3, 7},                                      // handed over later: no stock moves
      {{{"orderType", 5}}, 0, 5, 7},
      {{{"enableDelivery", "true"}}, 4, 2, 6},  // the text delivers, and needs no address
  };
  for (const Case& c : cases) {
    const TJson order = shop.created(shop.sale(shop.session.shopId, {CreateShop::line(tea, 1, 10000)}, c.extra));
    EXPECT_EQ(order["statusOfOrder"], c.status) << c.extra.dump();
    EXPECT_EQ(order["orderType"], c.order_type) << c.extra.dump();
    EXPECT_EQ(shop.stock_of(tea), c.stock_after) << c.extra.dump();
    if (c.status == 4) {
      EXPECT_EQ(order["deliveringTime"], kSaleTime);
      EXPECT_EQ(order["trackingTime"], (TJson{{"4", kSaleTime}}));
      EXPECT_EQ(order["receivedTime"], nullptr);
    } else if (c.status == 2) {
      EXPECT_EQ(order["trackingTime"], (TJson{{"2", kSaleTime}}));
      EXPECT_EQ(order["deliveringTime"], nullptr);
    } else if (c.status == 0) {
      EXPECT_EQ(order["trackingTime"], TJson::object());
    }
  }
  // At the counter the transport fee is not charged and no appointment kept.
  TJson counter = shop.sale(shop.session.shopId, {CreateShop::line(tea, 1, 10000)},
                            {{"transportFee", 30000}, {"appointmentTime", kSaleTime}});
  const TJson order = shop.created(counter);
  EXPECT_EQ(order["transportFee"], 0);
  EXPECT_EQ(order["appointmentTime"], nullptr);
  // A delivery charges it: netAmount must carry it.
  TJson delivery = shop.sale(shop.session.shopId, {CreateShop::line(tea, 1, 10000)},
                             {{"orderType", 2}, {"transportFee", 15000}, {"netAmount", 25000}});
  EXPECT_EQ(shop.created(delivery)["netAmount"], 25000);
}

TEST(SellOrderCreate, MatchingOffersAreRecordedAndCounted) {
  CreateShop shop;
  const std::string tea = shop.product("Trà", 10, 4000);
  const std::string contact = shop.create_contact({{"fullName", "Anh Minh"}, {"phone", "0987654321"}});
  const Json campaign = {
      {"campId", "camp-1"},  {"campType", "promotion"}, {"active", true}, {"status", true},
      {"discountType", "$"}, {"discountValue", 5000},   {"noUsed", 0},    {"promotionSetting", {{"maxUse", 2}}}};
  shop.set("Shops", "shopId", shop.session.shopId,
           Json{{"marketingCamps", {campaign}},
                {"pointSettings",
                 {{"enable", true},
                  {"enableDirectRedeem", true},
                  {"valueDirectRedeem", 1000},
                  {"pointType", "netAmount"},
                  {"valueGetPoint", 100000},
                  {"redeemCamps", Json::array()}}}});
  shop.set_contact(contact, Json{{"rewardPoint", 10}});
  TJson body = shop.sale(contact, {CreateShop::line(tea, 3, 10000)},
                         {{"promotionId", "camp-1"},
                          {"moneyPromotion", 5000},
                          {"redeemId", shop.session.shopId},
                          {"redeemInfo", {{"isDirectRedeem", true}, {"redeemValue", 1000}, {"pointValue", 5}}},
                          {"moneyRedeem", 5000},
                          {"netAmount", 20000},
                          {"moneyPay", 20000},
                          {"moneyFromCustomer", 20000}});
  const TJson order = shop.created(body);
  EXPECT_EQ(order["mapMarketingCamp"]["camp-1"]["discountValue"], 5000);
  EXPECT_EQ(order["rewardPoint"], 0);  // an order that redeems points earns none
  EXPECT_EQ(order["moneyRedeem"], 5000);

  // The campaign's use is counted for the shop and the customer; the points
  // spent leave the customer's balance.
  EXPECT_EQ(shop.shop()["marketingCamps"][0]["noUsed"], 1);
  const Json customer = shop.contact(contact);
  EXPECT_EQ(customer["countUsedPromotion"]["camp-1"], 1);
  EXPECT_EQ(number_of(customer, "rewardPoint"), 5);

  // The same redemption with more points than the customer has left.
  body["redeemInfo"]["pointValue"] = 6;
  body["moneyRedeem"] = 6000;
  body["netAmount"] = 19000;
  body["moneyPay"] = 19000;
  EXPECT_EQ(shop.create(body), refusal("Dữ liệu đổi điểm thưởng không hợp lệ"));
  // A promotion whose discount is not the money taken off.
  TJson wrong_discount =
      shop.sale(contact, {CreateShop::line(tea, 1, 10000)},
                {{"promotionId", "camp-1"}, {"moneyPromotion", 4000}, {"netAmount", 6000}, {"moneyPay", 6000}});
  EXPECT_EQ(shop.create(wrong_discount), kValidate);
  EXPECT_EQ(shop.orders(), 1);
}

TEST(SellOrderCreate, RefusalsWriteNothing) {
  CreateShop shop;
  const std::string tea = shop.product("Trà", 10, 4000);
  const std::string scarce = shop.product("Sâm", 1, 50000);
  const std::string gone = shop.product("Cũ", 10, 1000, {{"active", false}});
  const std::string walk_in = shop.session.shopId;
  const TJson base = shop.sale(walk_in, {CreateShop::line(tea, 1, 10000)});
  auto with = [&](const TJson& changes) {
    TJson body = base;
    for (auto it = changes.begin(); it != changes.end(); ++it) body[it.key()] = it.value();
    return body;
  };
  auto without = [&](const std::string& key) {
    TJson body = base;
    body.erase(key);
    return body;
  };
  const TJson tenths = shop.sale(walk_in, {CreateShop::line(tea, 1, 0.1), CreateShop::line(tea, 1, 0.2)});
  const std::pair<TJson, TJson> cases[] = {
      {without("moneyPay"), kValidate},
      {without("typeOfMoneyId"), kValidate},
      {with({{"SellLines", TJson::array()}}), kValidate},
      {with({{"enableDelivery", true}}), kValidate},  // no addressToShip
      // Kept excess and a counter offset need the request's id.
      {with({{"keepExcessAsDebt", true}, {"moneyFromCustomer", 20000}}),
       refusal("Giữ tiền thừa chỉ hỗ trợ đơn bán tại quầy mới có khách hàng, không kèm liệu trình.")},
      {with({{"debtOffsetAmount", 5000}}), refusal("Cấn trừ chỉ hỗ trợ đơn bán tại quầy, không kèm liệu trình.")},
      {with({{"time", "2024-05-07T03:10:00.000Z"}}), refusal("Thời gian không được phép ở tương lai!")},
      {with({{"contactId", "nobody"}}), refusal("Không tồn tại khách hàng hoặc khách hàng đã bị xóa")},
      {with({{"SellLines", {CreateShop::line(gone, 1, 10000)}}}), refusal("Cũ đã bị xóa")},
      {with({{"promotionId", "no-such-campaign"}, {"moneyPromotion", 0}}), refusal("Dữ liệu không hợp lệ")},
      {with({{"moneyRedeem", 5000}}), refusal("Dữ liệu đổi điểm thưởng không hợp lệ")},
      {with({{"moneyPay", 10001}}), refusal("Số tiền thanh toán không hợp lệ")},
      {with({{"netAmount", 10000.5}}), refusal("Số tiền không khớp")},
      {with({{"orderType", 2}, {"transportFee", 5000}}), refusal("Số tiền không khớp")},  // not in netAmount
      {with({{"deskId", 3}, {"deskVersion", "stale"}}),
       refusal("Dữ liệu bàn không đồng nhất, hãy quay ra màn hình trang chủ rồi vào lại!")},
  };
  for (const auto& [body, expected] : cases) {
    EXPECT_EQ(shop.create(body), expected) << body.dump();
  }
  // Amounts are compared exactly: 0.1 + 0.2 is not 0.3.
  TJson inexact = tenths;
  inexact["productAmount"] = 0.3;
  inexact["netAmount"] = 0.3;
  inexact["moneyPay"] = 0.3;
  EXPECT_EQ(shop.create(inexact), refusal("Số tiền không khớp"));

  // Too little stock: the shortage names the product and its figures.
  TJson shortage = shop.create(shop.sale(walk_in, {CreateShop::line(scarce, 2, 100000)}));
  EXPECT_EQ(shortage["error"], "ERROR");
  EXPECT_EQ(shortage["ms"], " Sâm hết hàng") << shortage.dump();
  ASSERT_EQ(shortage["inventoryData"].size(), 1u) << shortage.dump();
  EXPECT_EQ(shortage["inventoryData"][0]["productId"], scarce);
  EXPECT_EQ(shortage["inventoryData"][0]["needMoreInventory"], 1) << shortage.dump();

  EXPECT_EQ(shop.written_rows(), 0);
  EXPECT_EQ(shop.stock_of(tea), 10);
  EXPECT_EQ(shop.server->post("/sellOrder/create", base), (TJson{{"error", "not auth"}}));
  EXPECT_TRUE(ok(shop.create(tenths))) << "the exact left-to-right sum passes";
}

TEST(SellOrderCreate, RequestIdReplaysTheFirstOrderAndWritesNothing) {
  CreateShop shop;
  const std::string tea = shop.product("Trà", 10, 4000);
  TJson body = shop.sale(shop.session.shopId, {CreateShop::line(tea, 1, 10000)}, {{"clientRequestId", "req-1"}});
  const TJson first = shop.created(body);
  EXPECT_EQ(first["orderId"], derive_stable_uuid("req-1", shop.session.shopId));
  const std::int64_t rows = shop.written_rows();
  const Json shop_row = shop.shop();

  TJson again = shop.create(body);
  ASSERT_TRUE(ok(again)) << again.dump();
  EXPECT_EQ(again["order"]["orderId"], first["orderId"]);
  EXPECT_EQ(again["order"]["optionOrderCode"], first["optionOrderCode"]);
  EXPECT_EQ(again["order"]["OrderPays"].size(), 1u);  // the stored detail
  EXPECT_EQ(shop.written_rows(), rows);
  EXPECT_EQ(shop.stock_of(tea), 9);
  EXPECT_EQ(number_of(shop.shop(), "noReceivedOrder"), number_of(shop_row, "noReceivedOrder"));

  // Kept cash still being booked: the repeat must be reconciled first.
  shop.set("SellOrders", "orderId", first["orderId"].get<std::string>(),
           Json{{"extraInfo", {{"retainedChange", {{"status", "pending"}}}}}});
  EXPECT_EQ(shop.create(body), refusal("Khoản thu giữ tiền thừa đang ghi dở. Vui lòng đối soát giao dịch trước khi "
                                       "thao tác tiếp; không tạo lại khoản thu."));

  // An empty or blank id names no request: each create is an order of its own.
  for (const char* blank : {"", "  "}) {
    body["clientRequestId"] = blank;
    const TJson a = shop.created(body);
    const TJson b = shop.created(body);
    EXPECT_NE(a["orderId"], b["orderId"]) << "'" << blank << "'";
    EXPECT_NE(a["orderId"], derive_stable_uuid(blank, shop.session.shopId));
  }
  EXPECT_EQ(shop.orders(), 5);
}

TEST(SellOrderCreate, WorkingDeskIsCheckedAndFreed) {
  CreateShop shop;
  const std::string tea = shop.product("Trà", 10, 4000);
  const std::string desk =
      shop.insert(
              "WorkingDesks",
              Json{{"shopId", shop.session.shopId}, {"version", "v2"}, {"deskId", 3}, {"data", {{"note", "bàn 3"}}}})
          .value("id", "");
  TJson body =
      shop.sale(shop.session.shopId, {CreateShop::line(tea, 1, 10000)}, {{"deskId", 3}, {"deskVersion", "v1"}});
  EXPECT_EQ(shop.create(body), refusal("Dữ liệu bàn không đồng nhất, hãy quay ra màn hình trang chủ rồi vào lại!"));
  EXPECT_EQ(shop.count("WorkingDesks"), 1);

  body["deskVersion"] = "v2";
  const TJson order = shop.created(body);
  EXPECT_EQ(order["deskId"], 3);
  EXPECT_TRUE(order["metaInfo"].contains("endTime"));
  EXPECT_EQ(shop.count("WorkingDesks"), 0);

  // A negative desk is no desk.
  EXPECT_EQ(shop.created(shop.sale(shop.session.shopId, {CreateShop::line(tea, 1, 10000)}, {{"deskId", -1}}))["deskId"],
            0);
}

TEST(SellOrderCreate, RepairAndTheProductMap) {
  CreateShop shop;
  const std::string screen = shop.product("Màn hình", 5, 300000);
  const std::string glue = shop.product("Keo", 5, 1000);
  TJson repair_line = CreateShop::line(shop.session.shopId, 1, 200000);
  repair_line["note"] = R"({"errorInfo":"Vỡ màn","deviceName":"iPhone 12","priceCost":"150000"})";
  const TJson repair = shop.created(shop.sale(
      shop.session.shopId, {repair_line, CreateShop::line(screen, 1, 500000), CreateShop::line(screen, 1, 500000)}));
  EXPECT_EQ(repair["kindOfOrder"], 2);
  EXPECT_TRUE(six_capitals(repair["orderCode"], "SC-")) << repair["orderCode"];
  EXPECT_EQ(repair["optionOrderCode"], "SC-07050001");
  EXPECT_EQ(
      repair["metaInfo"],
      (TJson{{"errorInfo", "Vỡ màn"}, {"deviceName", "iPhone 12"}, {"statusActors", {{"5", shop.session.ownerId}}}}));
  EXPECT_EQ(repair["SellLines"][0]["priceCost"], 150000);
  EXPECT_NE(repair["textSearch"].get<std::string>().find("iphone 12"), std::string::npos);

  const TJson sale = shop.created(
      shop.sale(shop.session.shopId, {CreateShop::line(glue, 1, 5000), CreateShop::line(screen, 1, 500000)}));
  shop.set("Products", "productId", glue, Json{{"active", false}});

  const TJson mapped = shop.get("/sellOrder/mapProducts/" + repair["orderId"].get<std::string>());
  ASSERT_TRUE(ok(mapped)) << mapped.dump();
  EXPECT_EQ(keys_of(mapped), (std::vector<std::string>{"error", "order", "mapProducts"}));
  EXPECT_EQ(mapped["order"]["SellLines"].size(), 3u);
  EXPECT_EQ(keys_of(mapped["mapProducts"]), (std::vector<std::string>{screen, shop.session.shopId}));
  EXPECT_EQ(mapped["mapProducts"][shop.session.shopId]["productName"], "DỊCH VỤ SỬA CHỮA");

  const TJson after_delete = shop.get("/sellOrder/mapProducts/" + sale["orderId"].get<std::string>());
  EXPECT_EQ(after_delete["order"]["SellLines"].size(), 2u);
  EXPECT_EQ(keys_of(after_delete["mapProducts"]), (std::vector<std::string>{screen}));

  const std::string foreign = shop.insert("SellOrders", Json{{"shopId", "another-shop"}}).value("orderId", "");
  EXPECT_EQ(shop.get("/sellOrder/mapProducts/" + foreign), refusal("Không tồn tại đơn hàng"));
  EXPECT_EQ(shop.get("/sellOrder/mapProducts/nothing"), refusal("Không tồn tại đơn hàng"));
}

}  // namespace
