// POST /sellOrder/merge through a real server: the merged order, its lines,
// sums, times and copied payments, the merged orders cancelled, and the
// refusals with nothing written.
#include <gtest/gtest.h>

#include "modules/sell_order/merge_parts.hpp"
#include "split_fixture.hpp"

using namespace mirel;
using namespace mirel::test;

namespace {

// Merges pre-orders through the HTTP endpoint and reads the stored orders, lines, payments,
// receipts and reports to see what moved and what stayed. Most expectations follow from one rule:
// the merged orders are walked by time, not in the order the request lists them. Two tables call
// the key and appointment helpers directly, without a server. The refusal test compares row counts
// and a stored order around each request.
inline const std::string kDayBefore = "2024-05-06T02:00:00.000Z";

// The note key is added only when there is a note, so the other lines are sent without that key.
TJson priced_line(const std::string& product_id, double quantity, double price, const std::string& note = "") {
  TJson l = CreateShop::line(product_id, quantity, price);
  if (!note.empty()) l["note"] = note;
  return l;
}

TEST(MergePreOrders, LinesMergeByProductPriceAndNoteAndTheMoneyIsSummed) {
  PreOrderShop shop;
  const std::string tea = shop.product("Trà", 10, 4000);
  const std::string cake = shop.product("Bánh", 10, 2000);
  const std::string customer = shop.create_contact({{"fullName", "An"}, {"phone", "0912345678"}});
  // Created first and listed first in the request, yet dated after the other order. The expected
  // sequence of lines, labels and payments can then come only from sorting by time.
  const TJson later = shop.pre_order(customer, {priced_line(tea, 1, 10000), priced_line(tea, 1, 9000)}, 5000,
                                     {{"appointmentTime", "2024-05-08T02:00:00.000Z"}});
  const TJson earlier = shop.pre_order(customer, {priced_line(tea, 2, 10000), priced_line(cake, 1, 5000, "ít đường")},
                                       10000, {{"time", kDayBefore}, {"note", "giao sáng"},
                                               {"appointmentTime", "2024-05-08T03:00:00.000Z"}});
  // These fields are set on the stored rows after creation, with l2 on both orders to show how a
  // shared label is treated.
  shop.set("SellOrders", "orderId", later["orderId"], {{"addressToShip", {{"detail", "12 Lê Lợi"}}}, {"labelIds", {"l1", "l2"}}});
  shop.set("SellOrders", "orderId", earlier["orderId"], {{"labelIds", {"l2", "l3"}}, {"noteImages", {"x.jpg"}}});

  const TJson answer =
      shop.post("/sellOrder/merge", {{"arrayOrderIds", {later["orderId"], earlier["orderId"]}}, {"contactId", customer}});
  ASSERT_TRUE(ok(answer)) << answer.dump();
  const TJson& order = answer["order"];
  EXPECT_EQ(order["statusOfOrder"], 2);
  EXPECT_EQ(order["orderType"], 3);
  EXPECT_EQ(order["time"], kDayBefore);
  EXPECT_EQ(order["trackingTime"], (TJson{{"2", kDayBefore}}));
  // The earliest appointment wins even though it belongs to the order with the later time: 02:00
  // against 03:00.
  EXPECT_EQ(order["appointmentTime"], "2024-05-08T02:00:00.000Z");
  // The earlier order brings 2 x 10000 + 5000 = 25000 and the later one 10000 + 9000 = 19000,
  // together 44000. The payments add up to 10000 + 5000 = 15000.
  EXPECT_EQ(order["productAmount"], 44000);
  EXPECT_EQ(order["netAmount"], 44000);
  EXPECT_EQ(order["moneyPay"], 15000);
  EXPECT_EQ(order["moneyFromCustomer"], 15000);
  EXPECT_EQ(order["moneyDiscount"], order["discountValue"]);
  EXPECT_EQ(order["enableDelivery"], true);
  EXPECT_EQ(order["addressToShip"], (TJson{{"detail", "12 Lê Lợi"}}));
  // A union in time order: l2 and l3 from the earlier order, then l1 from the later one, whose l2
  // is already present.
  EXPECT_EQ(order["labelIds"], (TJson{"l2", "l3", "l1"}));
  EXPECT_EQ(order["noteImages"], (TJson{"x.jpg"}));
  EXPECT_EQ(order["productIds"], (TJson{tea, cake}));
  EXPECT_EQ(order["typeOfMoneyIds"], (TJson{kCashMoney}));
  // The codes are listed in time order, followed by the note of the earlier order on a new line.
  EXPECT_EQ(order["note"], "Đơn gộp từ các đơn " + earlier["optionOrderCode"].get<std::string>() + ", " +
                               later["optionOrderCode"].get<std::string>() + "\ngiao sáng");
  EXPECT_EQ(order["Contact"]["contactId"], customer);

  // tea at 10000 from both orders is one line; tea at 9000 stays apart.
  const auto lines = shop.lines_of(order["orderId"]);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0]["productId"], tea);
  // Two from the earlier order plus one from the later, at 10000 each.
  EXPECT_EQ(lines[0]["quantity"], 3);
  EXPECT_EQ(lines[0]["productAmount"], 30000);
  EXPECT_EQ(lines[0]["localComboId"], nullptr);
  EXPECT_EQ(lines[1]["productId"], cake);
  EXPECT_EQ(lines[1]["note"], "ít đường");
  EXPECT_EQ(lines[2]["priceReal"], 9000);
  // A second line of the same product is told apart by a localComboId, a number from 0 up to but
  // not including 1, stored as a string. The first tea line keeps null.
  ASSERT_TRUE(lines[2]["localComboId"].is_string());
  const double combo = std::stod(lines[2]["localComboId"].get<std::string>());
  EXPECT_TRUE(combo >= 0 && combo < 1);
  EXPECT_EQ(lines[2]["time"], kDayBefore);
  EXPECT_EQ(answer["order"]["SellLines"].size(), 3u);
  EXPECT_EQ(answer["order"]["SellLines"][0]["Product"]["productId"], tea);

  // Every payment is copied; the old rows stay on the old orders, which are
  // cancelled; the receipts moved to the new order.
  const auto pays = shop.pays_of(order["orderId"]);
  ASSERT_EQ(pays.size(), 2u);
  EXPECT_EQ(pays[0]["amount"], 10000);
  EXPECT_EQ(pays[0]["time"], kDayBefore);
  EXPECT_EQ(pays[1]["amount"], 5000);
  for (const Json& p : pays) {
    EXPECT_EQ(p["orderStatus"], 2);
    EXPECT_EQ(p["referName"], "Sell_Order");
  }
  for (const TJson* old : {&earlier, &later}) {
    const Json row = shop.order_row((*old)["orderId"]);
    EXPECT_EQ(row["statusOfOrder"], 6);
    EXPECT_TRUE(row["trackingTime"].contains("6"));
    EXPECT_EQ(row["noteImages"], Json::array());
    // Each old order still has its own single payment, so a payment sum over both old orders and
    // the new one would count the money twice unless it looks at the status.
    EXPECT_EQ(shop.pays_of((*old)["orderId"]).size(), 1u);
    EXPECT_TRUE(shop.receipts_of((*old)["orderId"]).empty());
  }
  // Receipts are moved, not copied: their sum on the new order equals the 15000 paid, and the old
  // orders have none left.
  EXPECT_EQ(PreOrderShop::sum_of(shop.receipts_of(order["orderId"]), "amount"), 15000);
}

// The merged orders' lines are cancelled with them, so the line reports
// count the pre-orders once, through the new order alone.
TEST(MergePreOrders, TheMergedOrdersLinesLeaveTheLineReports) {
  PreOrderShop shop;
  const std::string tea = shop.product("Trà", 10, 4000);
  const std::string customer = shop.create_contact({{"fullName", "Giang"}});
  const TJson two = shop.pre_order(customer, {priced_line(tea, 2, 10000)}, 0);
  const TJson three = shop.pre_order(customer, {priced_line(tea, 3, 10000)}, 0);
  const TJson answer =
      shop.post("/sellOrder/merge", {{"arrayOrderIds", {two["orderId"], three["orderId"]}}, {"contactId", customer}});
  ASSERT_TRUE(ok(answer)) << answer.dump();

  for (const TJson* old : {&two, &three}) {
    const Json row = shop.order_row((*old)["orderId"]);
    for (const Json& line : shop.lines_of((*old)["orderId"])) {
      EXPECT_EQ(line["orderStatus"], 6);
      // A line takes the same change time as its order, so the two agree on when the cancellation
      // happened.
      EXPECT_EQ(line["changeStatusTime"], row["changeStatusTime"]);
    }
  }
  // The filter is an encoded empty JSON object.
  const TJson report = shop.get("/notify/report/saleProfit/product?status=preorder&filter=%7B%7D");
  ASSERT_TRUE(ok(report)) << report.dump();
  ASSERT_EQ(report["result"].size(), 1u) << report.dump();
  EXPECT_EQ(report["result"][0]["productId"], tea);
  // Quantities 2 + 3 give 5, and 5 x 10000 gives the total of 50000. Counting the cancelled lines
  // as well would double both.
  EXPECT_EQ(report["result"][0]["totalSellQuantity"], 5);
  EXPECT_EQ(report["total"]["totalNetAmount"], 50000);
}

TEST(MergePreOrders, TheEarliestReadableTimeIsKeptAndNoneReadableIsNow) {
  PreOrderShop shop;
  const std::string tea = shop.product("Trà", 10, 4000);
  const std::string customer = shop.create_contact({{"fullName", "Bình"}});
  // Creates the order with a valid time and then overwrites the stored value, which lets a case
  // use null or unreadable text.
  auto order = [&](const Json& time) {
    const std::string id = shop.pre_order(customer, {priced_line(tea, 1, 10000)}, 0, {{"time", kDayBefore}})["orderId"];
    shop.set("SellOrders", "orderId", id, {{"time", time}});
    return id;
  };
  struct Case {
    Json first, second;
    std::string time;
  };
  // An order without a time sorts last and is the base order.
  const Case cases[] = {{kDayBefore, nullptr, kDayBefore},
                        {"not a time", kSaleTime, kSaleTime},
                        {nullptr, "not a time", "2024-05-07T03:00:00.000Z"}};
  for (const Case& c : cases) {
    // New orders are made for every case, since a successful merge cancels the ones it used.
    const TJson answer =
        shop.post("/sellOrder/merge", {{"arrayOrderIds", {order(c.first), order(c.second)}}, {"contactId", customer}});
    ASSERT_TRUE(ok(answer)) << answer.dump();
    EXPECT_EQ(answer["order"]["time"], c.time) << c.first << " " << c.second;
    EXPECT_EQ(answer["order"]["trackingTime"]["2"], c.time);
  }
}

TEST(MergeKey, ProductPriceAsANumberAndNote) {
  struct Case {
    Json line;
    std::string key;
  };
  // The number 25000, the text "25000" and 25000.0 must give the same price part, or equal lines
  // would stay apart after a merge. A fraction is kept, a missing price counts as 0, a numeric
  // productId is written as text and a null note adds nothing.
  const Case cases[] = {
      {{{"productId", "p"}, {"priceReal", 25000}}, "p@25000"},
      {{{"productId", "p"}, {"priceReal", "25000"}}, "p@25000"},
      {{{"productId", "p"}, {"priceReal", 25000.0}, {"note", "ít đá"}}, "p@25000ít đá"},
      {{{"productId", "p"}, {"priceReal", 25000.5}}, "p@25000.5"},
      {{{"productId", 7}, {"note", nullptr}}, "7@0"},
  };
  for (const Case& c : cases) EXPECT_EQ(merge_line_key(c.line), c.key) << c.line.dump();
}

// The appointment kept while the orders are walked in time order.
TEST(MergeAppointment, AnEarlierTimeReplacesAndAnUnreadableOneWinsForGood) {
  const Json ten = "2024-05-08T03:00:00.000Z";
  const Json nine = "2024-05-08T02:00:00.000Z";
  // The first argument is the time kept so far, the second the candidate. With nothing kept, the
  // candidate is taken.
  EXPECT_TRUE(is_earlier_time(std::nullopt, ten));
  EXPECT_TRUE(is_earlier_time(ten, nine));
  EXPECT_FALSE(is_earlier_time(nine, ten));
  // The comparison is strict, so on a tie the time already kept stays.
  EXPECT_FALSE(is_earlier_time(nine, nine));
  EXPECT_TRUE(is_earlier_time(nine, "soon"));
  EXPECT_FALSE(is_earlier_time(Json("soon"), nine));
}

TEST(MergePreOrders, RefusalsLeaveNothingBehind) {
  PreOrderShop shop;
  const std::string tea = shop.product("Trà", 10, 4000);
  const std::string customer = shop.create_contact({{"fullName", "Chi"}});
  const std::string other = shop.create_contact({{"fullName", "Dũng"}});
  auto order = [&](const std::string& who, const Json& changes = Json::object()) {
    const std::string id = shop.pre_order(who, {priced_line(tea, 1, 10000)}, 0)["orderId"];
    if (!changes.empty()) shop.set("SellOrders", "orderId", id, changes);
    return id;
  };
  // Dated a day before the default so that it is walked ahead of the promotion order, although the
  // request names it second.
  auto topping_order = [&] {
    const std::string id = order(customer, {{"time", kDayBefore}});
    shop.set("SellLines", "orderLineId", shop.lines_of(id)[0]["orderLineId"], {{"toppingRootId", "t"}});
    return id;
  };
  const std::string a = order(customer);
  const std::string b = order(customer);
  // All eleven ids are the same, so the expected validation answer also shows that the count is
  // checked before repeated ids are.
  std::vector<TJson> eleven;
  for (int i = 0; i < 11; ++i) eleven.push_back(a);
  const std::string completed = shop.created(shop.sale(customer, {priced_line(tea, 1, 10000)}))["orderId"];
  const TJson invalid = refusal("Dữ liệu chưa hợp lệ");
  struct Case {
    const char* name;
    TJson body;
    TJson answer;
  };
  // The orders named here are created while the table is built, before any row count is taken. In
  // the last case both orders are refusable; the earlier one decides the message, so topping is
  // reported rather than promotion.
  const Case cases[] = {
      {"11 ids", {{"arrayOrderIds", eleven}, {"contactId", customer}}, kValidate},
      {"no id", {{"arrayOrderIds", TJson::array({nullptr, TJson::object()})}, {"contactId", customer}}, kValidate},
      {"no contactId", {{"arrayOrderIds", {a}}}, kValidate},
      {"a repeated id", {{"arrayOrderIds", {a, a}}, {"contactId", customer}}, invalid},
      {"another customer's order", {{"arrayOrderIds", {a, order(other)}}, {"contactId", customer}}, invalid},
      {"a completed sale", {{"arrayOrderIds", {a, completed}}, {"contactId", customer}}, invalid},
      {"a rental", {{"arrayOrderIds", {a, order(customer, {{"kindOfOrder", 3}})}}, {"contactId", customer}}, invalid},
      {"a promotion", {{"arrayOrderIds", {a, order(customer, {{"promotionId", "camp"}})}}, {"contactId", customer}},
       refusal("Chưa hỗ trợ gộp đơn hàng có chứa ưu đãi marketing")},
      {"an earlier topping before a later promotion",
       {{"arrayOrderIds", {order(customer, {{"redeemId", "r"}}), topping_order()}}, {"contactId", customer}},
       refusal("Chưa hỗ trợ gộp đơn hàng có chứa topping")},
  };
  for (const Case& c : cases) {
    const std::int64_t rows = shop.written_rows();
    // Order a stands in seven of the nine request bodies, so its row would show a partly applied
    // merge that the row count alone misses.
    const Json before = shop.order_row(a);
    EXPECT_EQ(shop.post("/sellOrder/merge", c.body), c.answer) << c.name;
    EXPECT_EQ(shop.written_rows(), rows) << c.name;
    EXPECT_EQ(shop.order_row(a), before) << c.name;
  }
  // Kept until last because it affects every later request for this customer. Orders a and b would
  // otherwise form a valid pair, which leaves the inactive contact as the reason for the refusal.
  shop.set_contact(customer, {{"active", false}});
  EXPECT_EQ(shop.post("/sellOrder/merge", {{"arrayOrderIds", {a, b}}, {"contactId", customer}}),
            refusal("Không tồn tại khách hàng hoặc khách hàng đã bị xóa"));
  EXPECT_EQ(shop.order_row(b)["statusOfOrder"], 2);
}

}  // namespace
