// POST /sellOrder/split through a real server: the orders, lines, payments
// and receipts of a split, and its refusals in their order with nothing
// written.
#include <gtest/gtest.h>

#include "split_fixture.hpp"

using namespace mirel;
using namespace mirel::test;

namespace {

// Rings up pre-orders through the create route, splits them through the split route, then reads
// the stored rows back and compares them with the answer. The stock given to a product when it is
// made decides where its line is cut, and the net amount of the first new order decides how much
// of the paid money stays with it. Each test starts its own shop. The refusal test runs all its
// cases in one shop, so it takes its row counts after each setup and again after the request.
inline const std::string kLaterPay = "2024-05-07T02:30:00.000Z";

TEST(SplitPreOrder, StockDividesTheLinesAndThePaymentsFollowTheReceipts) {
  PreOrderShop shop;
  const std::string tea = shop.product("Trà", 3, 4000);
  const std::string cake = shop.product("Bánh", 10, 2000);
  const std::string customer = shop.create_contact({{"fullName", "An"}, {"phone", "0912345678"}});
  // 60000 of goods, paid 30000 at the create and 25000 later.
  const TJson old = shop.pre_order(customer, {CreateShop::line(tea, 5, 10000), CreateShop::line(cake, 2, 5000)},
                                   30000, {{"note", "gói kỹ"}, {"noteImages", {"a.jpg"}}});
  // The second payment has its own time, which lets the test see that a cut share keeps the time
  // of the payment it came from.
  shop.pay(old, 25000, kLaterPay);
  const std::string old_id = old["orderId"];

  // A key the route does not use, here "other", does not make the request fail.
  const TJson answer = shop.post("/sellOrder/split", {{"orderId", old_id}, {"other", 1}});
  ASSERT_TRUE(ok(answer)) << answer.dump();
  const TJson& o1 = answer["order1"];
  const TJson& o2 = answer["order2"];
  // Both new orders stay confirmed pre-orders at the time of the old sale, not at the moment of
  // the split, and have ids of their own.
  for (const TJson* o : {&o1, &o2}) {
    EXPECT_EQ((*o)["statusOfOrder"], 2);
    EXPECT_EQ((*o)["kindOfOrder"], 1);
    EXPECT_EQ((*o)["orderType"], 3);
    EXPECT_EQ((*o)["time"], kSaleTime);
    EXPECT_EQ((*o)["changeStatusTime"], kSaleTime);
    EXPECT_EQ((*o)["contactId"], customer);
    // The visit number is one above the count stored on the customer, which is read here after the
    // split, so both new orders show the same visit.
    EXPECT_EQ((*o)["turnVisit"], 1 + number_of(shop.contact(customer), "numberOfVisit"));
    EXPECT_NE((*o)["orderId"], old_id);
  }
  // The tea is cut at its stock of 3; the cake is covered whole.
  EXPECT_EQ(o1["productAmount"], 40000);
  EXPECT_EQ(o1["netAmount"], 40000);
  // The customer paid 30000 + 25000 = 55000. Order 1 is filled up to its net 40000 and the
  // remaining 15000 goes to order 2, which is still 5000 short of its 20000.
  EXPECT_EQ(o1["moneyPay"], 40000);
  EXPECT_EQ(o1["productIds"], (TJson{tea, cake}));
  EXPECT_EQ(o1["noteImages"], (TJson{"a.jpg"}));
  EXPECT_EQ(o2["productAmount"], 20000);
  EXPECT_EQ(o2["moneyPay"], 15000);
  EXPECT_EQ(o2["productIds"], (TJson{tea}));
  // The note images go to order 1 alone; order 2 gets an empty list, not a missing key.
  EXPECT_EQ(o2["noteImages"], TJson::array());
  const std::string code = old["optionOrderCode"];
  // Both notes name the old order's code before its own note. They differ by the space after the
  // line break, and the comparison is exact.
  EXPECT_EQ(o1["note"], "Đơn được tách từ đơn " + code + " \n gói kỹ");
  EXPECT_EQ(o2["note"], "Đơn được tách từ đơn " + code + " \ngói kỹ");
  EXPECT_NE(o1["optionOrderCode"], o2["optionOrderCode"]);

  const auto lines1 = shop.lines_of(o1["orderId"]);
  const auto lines2 = shop.lines_of(o2["orderId"]);
  ASSERT_EQ(lines1.size(), 2u);
  ASSERT_EQ(lines2.size(), 1u);
  // Lines come back in the order they were sold, tea before cake, so the index tells which product
  // is meant.
  EXPECT_EQ(lines1[0]["quantity"], 3);
  EXPECT_EQ(lines1[0]["productAmount"], 30000);
  EXPECT_EQ(lines1[1]["quantity"], 2);
  EXPECT_EQ(lines2[0]["quantity"], 2);
  EXPECT_EQ(lines2[0]["productAmount"], 20000);
  EXPECT_EQ(lines2[0]["orderStatus"], 2);

  // The 25000 payment is cut at order 1's remaining 10000; each copy shows
  // its own share as the money received.
  const auto pays1 = shop.pays_of(o1["orderId"]);
  const auto pays2 = shop.pays_of(o2["orderId"]);
  ASSERT_EQ(pays1.size(), 2u);
  ASSERT_EQ(pays2.size(), 1u);
  // The first payment fits whole into order 1, so it is copied uncut and order 2 gets no share of
  // it.
  EXPECT_EQ(pays1[0]["amount"], 30000);
  EXPECT_EQ(pays1[1]["amount"], 10000);
  EXPECT_EQ(pays1[1]["moneyFromCustomer"], 10000);
  EXPECT_EQ(pays2[0]["amount"], 15000);
  EXPECT_EQ(pays2[0]["moneyFromCustomer"], 15000);
  EXPECT_EQ(pays2[0]["time"], kLaterPay);
  EXPECT_EQ(pays2[0]["orderStatus"], 2);

  // The receipts went to the new orders through the money listener.
  EXPECT_TRUE(shop.receipts_of(old_id).empty());
  // The amounts are summed, so the test holds the total of each order's receipts and not how many
  // rows make it up.
  EXPECT_EQ(PreOrderShop::sum_of(shop.receipts_of(o1["orderId"]), "amount"), 40000);
  EXPECT_EQ(PreOrderShop::sum_of(shop.receipts_of(o2["orderId"]), "amount"), 15000);

  // The old order is cancelled, with its lines and payments still there.
  const Json cancelled = shop.order_row(old_id);
  EXPECT_EQ(cancelled["statusOfOrder"], 6);
  EXPECT_TRUE(cancelled["trackingTime"].contains("6"));
  // The status time and the tracking entry for status 6 must be one and the same moment, so two
  // separate readings of the clock would fail here.
  EXPECT_EQ(cancelled["changeStatusTime"], cancelled["trackingTime"]["6"]);
  // The images were handed to order 1, and the old order's own list is emptied.
  EXPECT_EQ(cancelled["noteImages"], Json::array());
  EXPECT_EQ(shop.lines_of(old_id).size(), 2u);
  EXPECT_EQ(shop.pays_of(old_id).size(), 2u);
}

// One tea of 4 is in stock, so order 1 is worth 10000 and the 8000 paid fits inside it. Order 2
// then starts unpaid, with no payment rows and a null payment type.
TEST(SplitPreOrder, PaidMoneyWithinOrderOneStaysThereWithEveryPayment) {
  PreOrderShop shop;
  const std::string tea = shop.product("Trà", 1, 4000);
  const std::string customer = shop.create_contact({{"fullName", "Bình"}});
  const TJson old = shop.pre_order(customer, {CreateShop::line(tea, 4, 10000)}, 8000);
  const TJson answer = shop.post("/sellOrder/split", {{"orderId", old["orderId"]}});
  ASSERT_TRUE(ok(answer)) << answer.dump();
  EXPECT_EQ(answer["order1"]["moneyPay"], 8000);
  EXPECT_EQ(answer["order1"]["typeOfMoneyIds"], (TJson{kCashMoney}));
  EXPECT_EQ(answer["order2"]["moneyPay"], 0);
  EXPECT_EQ(answer["order2"]["typeOfMoneyId"], nullptr);
  EXPECT_EQ(shop.pays_of(answer["order1"]["orderId"]).size(), 1u);
  EXPECT_TRUE(shop.pays_of(answer["order2"]["orderId"]).empty());
  EXPECT_EQ(PreOrderShop::sum_of(shop.receipts_of(answer["order1"]["orderId"]), "amount"), 8000);
}

// The split order's lines are cancelled with it, so the line reports count
// the goods once, through the two new orders.
TEST(SplitPreOrder, TheSplitOrdersLinesLeaveTheLineReports) {
  PreOrderShop shop;
  const std::string tea = shop.product("Trà", 3, 4000);
  const std::string customer = shop.create_contact({{"fullName", "Hạnh"}});
  const TJson old = shop.pre_order(customer, {CreateShop::line(tea, 5, 10000)}, 0);
  ASSERT_TRUE(ok(shop.post("/sellOrder/split", {{"orderId", old["orderId"]}})));

  const Json row = shop.order_row(old["orderId"]);
  // Each old line must carry the same change time as its order, so the lines and the order agree
  // on when the cancel took place.
  for (const Json& line : shop.lines_of(old["orderId"])) {
    EXPECT_EQ(line["orderStatus"], 6);
    EXPECT_EQ(line["changeStatusTime"], row["changeStatusTime"]);
  }
  const TJson report = shop.get("/notify/report/saleProfit/product?status=preorder&filter=%7B%7D");
  ASSERT_EQ(report["result"].size(), 1u) << report.dump();
  // The 3 and 2 teas of the new orders make 5, worth 5 x 10000. If the old order's lines still
  // counted, the report would show 10.
  EXPECT_EQ(report["result"][0]["totalSellQuantity"], 5);
  EXPECT_EQ(report["total"]["totalNetAmount"], 50000);
}

// The campaign the split order used is named by neither new order: its use
// is given back, as a cancel gives it back.
TEST(SplitPreOrder, TheSplitOrderGivesBackItsCampaignUse) {
  PreOrderShop shop;
  const std::string tea = shop.product("Trà", 10, 4000);
  const std::string cake = shop.product("Bánh", 0, 2000);
  const std::string customer = shop.create_contact({{"fullName", "Khoa"}});
  // The campaign starts unused with room for two uses, so a use taken and a use given back both
  // show in noUsed.
  const Json campaign = {{"campId", "camp-1"}, {"campType", "promotion"}, {"active", true},
                         {"status", true},     {"discountType", "$"},      {"discountValue", 5000},
                         {"noUsed", 0},        {"promotionSetting", {{"maxUse", 2}}}};
  shop.set("Shops", "shopId", shop.session.shopId, Json{{"marketingCamps", {campaign}}});
  // The tea is in stock and the cake is not, so the order can be split. Its goods cost 20000 and
  // the 5000 promotion brings the net to 15000.
  const TJson old = shop.pre_order(customer, {CreateShop::line(tea, 1, 10000), CreateShop::line(cake, 1, 10000)}, 0,
                                   {{"promotionId", "camp-1"}, {"moneyPromotion", 5000}, {"netAmount", 15000}});
  // Without this check a create that never counted the use would also end at 0 and the last line
  // would prove nothing.
  ASSERT_EQ(shop.shop()["marketingCamps"][0]["noUsed"], 1);

  const TJson answer = shop.post("/sellOrder/split", {{"orderId", old["orderId"]}});
  ASSERT_TRUE(ok(answer)) << answer.dump();
  // An absent promotionId and a null one both pass, since value() falls back to null.
  for (const char* key : {"order1", "order2"}) EXPECT_EQ(answer[key].value("promotionId", TJson()), nullptr) << key;
  EXPECT_EQ(shop.shop()["marketingCamps"][0]["noUsed"], 0);
}

// One refusal per case on a fresh pre-order of 5 teas with 3 in stock, paid
// 10000; every refusal leaves every order, line, payment and receipt as it was.
TEST(SplitPreOrder, RefusalsInTheirOrderLeaveNothingBehind) {
  PreOrderShop shop;
  const std::string tea = shop.product("Trà", 3, 4000);
  const std::string plenty = shop.product("Nước", 100, 1000);
  const std::string customer = shop.create_contact({{"fullName", "Chi"}});
  using Setup = std::function<std::string(PreOrderShop&)>;
  // Builds a setup that rings up the standard order and then overwrites fields in its stored row,
  // which reaches states the create route is not asked for here. The inner lambda captures by
  // value because the changes are a temporary that is gone by the time the case runs.
  auto order_with = [&](const Json& changes) {
    return [=](PreOrderShop& s) {
      const std::string id = s.pre_order(customer, {CreateShop::line(tea, 5, 10000)}, 10000)["orderId"];
      if (!changes.empty()) s.set("SellOrders", "orderId", id, changes);
      return id;
    };
  };
  // Rewrites two stored lines of an unpaid order, the first change going to the tea and the second
  // to the water. It captures by value for the same reason as the setup above.
  auto line_with = [&](const Json& first, const Json& second) {
    return [=](PreOrderShop& s) {
      const TJson order = s.pre_order(customer, {CreateShop::line(tea, 5, 10000), CreateShop::line(plenty, 1, 1000)}, 0);
      const auto lines = s.lines_of(order["orderId"]);
      s.set("SellLines", "orderLineId", lines[0]["orderLineId"], first);
      s.set("SellLines", "orderLineId", lines[1]["orderLineId"], second);
      return std::string(order["orderId"]);
    };
  };
  // The link runs through payForIds: a debt entry is booked for this order, then an entry of
  // another order names that debt as one it pays for. Both rows are alive.
  const Setup offset_elsewhere = [&](PreOrderShop& s) {
    const std::string id = order_with({{"extraInfo", {{"moneyFromDebt", 5000}}}})(s);
    const std::string debt =
        s.insert("PayBooks", {{"shopId", s.session.shopId}, {"referFromId", id}, {"type", 1}, {"aliveStatus", 1}})
            .value("payBookId", "");
    s.insert("PayBooks", {{"shopId", s.session.shopId},
                          {"type", 33},
                          {"aliveStatus", 1},
                          {"orderId", "another-order"},
                          {"payForIds", {debt}}});
    return id;
  };
  // The promotion goes on the order and the originAmount on its payment, so this setup writes to
  // two tables.
  const Setup refund = [&](PreOrderShop& s) {
    const std::string id = order_with({{"promotionId", "camp-1"}})(s);
    s.set("OrderPays", "orderPayId", s.pays_of(id)[0]["orderPayId"], {{"originAmount", 5000}});
    return id;
  };
  const Setup completed = [&](PreOrderShop& s) {
    return std::string(s.created(s.sale(customer, {CreateShop::line(plenty, 1, 1000)}))["orderId"]);
  };
  // With 2 wanted and 100 in stock nothing is left for a second order, so there is nothing to
  // split.
  const Setup all_in_stock = [&](PreOrderShop& s) {
    return std::string(s.pre_order(customer, {CreateShop::line(plenty, 2, 1000)}, 0)["orderId"]);
  };
  // Receipts are matched to payments by exact time, and a single millisecond is enough to refuse
  // the split.
  const Setup receipt_a_millisecond_off = [&](PreOrderShop& s) {
    const std::string id = order_with({})(s);
    s.set("CashBooks", "cashBookId", s.receipts_of(id)[0]["cashBookId"], {{"time", "2024-05-07T02:00:00.001Z"}});
    return id;
  };
  // The receipt is 1 above the 10000 paid, so equal times are not enough; the amounts must agree
  // too.
  const Setup receipt_larger = [&](PreOrderShop& s) {
    const std::string id = order_with({})(s);
    s.set("CashBooks", "cashBookId", s.receipts_of(id)[0]["cashBookId"], {{"amount", 10001}});
    return id;
  };
  const TJson mismatch = refusal("Khoản thanh toán và phiếu thu của đơn không khớp. Vui lòng kiểm tra trước khi tách đơn.");
  struct Case {
    const char* name;
    Setup setup;
    TJson answer;
  };
  // Some cases break two rules at once to fix which is answered first. The order with both
  // retained change and a counter offset gets the retained-change message, and the topping line
  // that repeats a classify gets the topping message rather than the one about several units.
  const Case cases[] = {
      {"unknown order", [](PreOrderShop&) { return std::string(kUnknownId); }, refusal("Không tồn tại đơn hàng")},
      {"a completed sale", completed, refusal("Dữ liệu chưa hợp lệ")},
      {"a rental", order_with({{"kindOfOrder", 3}}), refusal("Dữ liệu chưa hợp lệ")},
      {"a return", order_with({{"kindOfOrder", -1}, {"statusOfOrder", 7}}), refusal("Dữ liệu chưa hợp lệ")},
      {"a cancelled pre-order", order_with({{"statusOfOrder", 6}}), refusal("Dữ liệu chưa hợp lệ")},
      {"retained change before the offset",
       order_with({{"extraInfo", {{"retainedChange", {{"status", "active"}}}, {"posDebtOffset", true}}}}),
       refusal("Đơn có tiền thừa giữ vào công nợ không được sửa hoặc xóa giao dịch riêng. Vui lòng hủy đơn để xử lý "
               "toàn bộ khoản thu.")},
      {"counter debt offset", order_with({{"extraInfo", {{"posDebtOffset", {{"amount", 1}}}}}}),
       refusal("Đơn có cấn trừ công nợ không được sửa. Vui lòng hủy đơn và tạo lại.")},
      {"debt offset by another order", offset_elsewhere,
       refusal("Công nợ của đơn này đang được dùng cấn trừ cho đơn hàng hoặc phiếu trả hàng khác. Hãy hủy chứng từ sử "
               "dụng khoản nợ trước.")},
      {"refund with a promotion", refund, refusal("Chưa hỗ trợ tách đơn hàng có thông tin hoàn tiền")},
      {"a topping line that repeats a classify",
       line_with({{"classifyId", "x"}}, {{"classifyId", "x"}, {"toppingRootId", "t"}}),
       refusal("Chưa hỗ trợ tách đơn hàng có chứa topping")},
      {"two lines without a classify", line_with({{"classifyId", nullptr}}, {{"classifyId", nullptr}}),
       refusal("Chưa hỗ trợ tách đơn hàng có nhiều đơn vị của cùng 1 sản phẩm")},
      {"everything in stock", all_in_stock,
       refusal("Không tách được đơn vì tất cả sản phẩm đều đang còn hàng hoặc hết hàng")},
      {"a receipt 1 ms off its payment", receipt_a_millisecond_off, mismatch},
      {"a receipt larger than the payments", receipt_larger, mismatch},
  };
  for (const Case& c : cases) {
    const std::string id = c.setup(shop);
    // The unknown id has no row to read, so it is left null and the row comparison at the end of
    // the loop is skipped for it.
    const Json before = id == kUnknownId ? Json() : shop.order_row(id);
    // The counts are taken after the setup, which has itself written an order and perhaps payments
    // and receipts.
    const std::int64_t rows = shop.written_rows();
    const std::int64_t receipts = shop.count("CashBooks");
    // The order counters are compared as well, so a refused split may not use up an order number.
    const Json counters = shop.rows("SettingShops", {})[0]["orderCounters"];
    EXPECT_EQ(shop.post("/sellOrder/split", {{"orderId", id}}), c.answer) << c.name;
    EXPECT_EQ(shop.written_rows(), rows) << c.name;
    EXPECT_EQ(shop.count("CashBooks"), receipts) << c.name;
    EXPECT_EQ(shop.rows("SettingShops", {})[0]["orderCounters"], counters) << c.name;
    if (!before.is_null()) { EXPECT_EQ(shop.order_row(id), before) << c.name; }
  }
  // A missing id and an id that is not text fail the body check before any order is looked up.
  EXPECT_EQ(shop.post("/sellOrder/split", TJson::object()), kValidate);
  EXPECT_EQ(shop.post("/sellOrder/split", {{"orderId", 5}}), kValidate);
}

}  // namespace
