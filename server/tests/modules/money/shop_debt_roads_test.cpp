// The shop's counts of open debts over HTTP: after every road into and out of
// a debt (a sale, its edit and cancel, a payment at the order or in the pay
// book and its undoing, a hand-made debt, its edit and deletion, a contact
// deleted or merged, a return) noDebtFromBuyer and noDebtFromSeller, and what
// the overview shows, equal a recount of the live debts with something left.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "modules/money/book_kinds.hpp"
#include "sale_create_fixture.hpp"

using namespace mirel;
using namespace mirel::test;

namespace shop_debt_roads_test {

constexpr const char* kPayTime = "2024-05-07T02:20:00.000Z";
constexpr const char* kLaterTime = "2024-05-07T02:40:00.000Z";
const std::string kOverview = "/notify/shop/overview?startTime=2024-05-01T00%3A00%3A00.000Z&endTime=2024-05-31T23%3A59%3A59.999Z";

struct Counts {
  double buyer = 0;
  double seller = 0;
  bool operator==(const Counts&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Counts& c) {
  return os << "{buyer " << c.buyer << ", seller " << c.seller << "}";
}
// What is owed on each side.
struct Owed {
  double buyer = 0;
  double seller = 0;
  bool operator==(const Owed&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Owed& o) {
  return os << "{buyer " << o.buyer << ", seller " << o.seller << "}";
}

struct DebtRoads : CreateShop {
  std::string customer = create_contact({{"fullName", "Chị Hoa"}, {"phone", "0912345678"}});
  std::string tea = product("Trà", 100, 4000);

  // The counts the shop keeps, as the overview answers them.
  Counts kept() {
    const TJson o = get(kOverview)["overview"];
    return {o.value("noDebtFromBuyer", -99.0), o.value("noDebtFromSeller", -99.0)};
  }
  Owed kept_owed() {
    const Json row = shop();
    return {number_of(row, "debtFromBuyer"), number_of(row, "debtFromSeller")};
  }
  // The remains of the live debts, added up again.
  Owed reowed() {
    Owed o;
    for (const Json& d : rows("PayBooks", {StoreFilter::Eq("shopId", session.shopId), StoreFilter::Eq("aliveStatus", 1)})) {
      if (d.value("type", 0) == kContactOwesShop) o.buyer += number_of(d, "remain");
      if (d.value("type", 0) == kShopOwesContact) o.seller += number_of(d, "remain");
    }
    return o;
  }
  // The live debts (types 2 and 1) with something left, counted again.
  Counts recount() {
    Counts c;
    for (const Json& d : rows("PayBooks", {StoreFilter::Eq("shopId", session.shopId), StoreFilter::Eq("aliveStatus", 1)})) {
      if (!(number_of(d, "remain") >= 0.000001)) continue;
      if (d.value("type", 0) == kContactOwesShop) c.buyer += 1;
      if (d.value("type", 0) == kShopOwesContact) c.seller += 1;
    }
    return c;
  }

  // A completed sale of `quantity` teas at 10,000 paid `paid`; its id.
  std::string sale_owing(double quantity, double paid, const std::string& who) {
    TJson body = sale(who, {line(tea, quantity, 10000)});
    body["moneyPay"] = paid;
    body["moneyFromCustomer"] = paid;
    return created(body).value("orderId", "");
  }
  // The order's newest debt entry.
  Json debt_of(const std::string& order) {
    std::vector<Json> found = rows("PayBooks", {StoreFilter::Eq("referFromId", order)});
    EXPECT_FALSE(found.empty()) << order;
    return found.empty() ? Json::object() : found.back();
  }
  std::string debt_id(const std::string& order) { return debt_of(order).value("payBookId", ""); }
  double remain_of(const std::string& order) { return number_of(debt_of(order), "remain"); }

  void expect_ok(const TJson& answer, const std::string& what) { EXPECT_TRUE(ok(answer)) << what << " " << answer.dump(); }

  void pay_debt(const std::string& who, const std::string& debt, double amount) {
    expect_ok(post("/paybook/payV2", {{"contactId", who},
                                      {"amount", amount},
                                      {"time", kPayTime},
                                      {"typeOfMoneyId", kCashMoney},
                                      {"mapAmount", {{debt, amount}}}}),
              "payV2");
  }
  std::string newest_order_pay(const std::string& order) {
    std::vector<Json> found = rows("OrderPays", {StoreFilter::Eq("orderId", order)});
    std::sort(found.begin(), found.end(),
              [](const Json& a, const Json& b) { return a.value("createdAt", "") < b.value("createdAt", ""); });
    return found.empty() ? "" : found.back().value("orderPayId", "");
  }
  std::string last_payment() {
    std::vector<Json> found = rows("PayBooks", {StoreFilter::In("type", {kContactPaysShop, kShopPaysContact})});
    return found.empty() ? "" : found.back().value("payBookId", "");
  }
  TJson cancel(const std::string& order) {
    return post("/sellOrder/updateStatus", {{"orderId", order}, {"statusOfOrder", 6}, {"time", kLaterTime}});
  }
  void cancel_sale(const std::string& order) { expect_ok(cancel(order), "cancel"); }
  // The sale's lines replaced by `quantity` teas at 10,000, nothing more paid.
  void edit_lines(const std::string& order, double quantity) {
    const double sum = quantity * 10000;
    expect_ok(put("/sellOrder/update", {{"orderId", order},      {"contactId", customer},
                                        {"enableWholeSalePrice", false}, {"moneyPromotion", 0},
                                        {"moneyDiscount", 0},   {"discountValue", 0},
                                        {"discountType", "$"},  {"productAmount", sum},
                                        {"netAmount", sum},     {"time", kSaleTime},
                                        {"transportFee", 0},    {"SellLines", {line(tea, quantity, 10000)}}}),
              "edit");
  }
  void delete_contact(const std::string& who) { expect_ok(del("/contact/delete", {{"contactId", who}}), "delete contact"); }
  std::string hand_debt(const std::string& who, int type, double amount) {
    TJson reply = post("/paybook/create", {{"contactId", who},
                                           {"type", type},
                                           {"amount", amount},
                                           {"time", kSaleTime},
                                           {"typeOfMoneyId", kCashMoney}});
    expect_ok(reply, "paybook create");
    return reply.contains("payBook") ? reply["payBook"].value("payBookId", "") : "";
  }
};

TEST(ShopDebtRoads, CountsEqualARecountAfterEveryRoad) {
  struct Road {
    const char* what;
    std::function<void(DebtRoads&)> run;
    Counts expected;
  };
  const std::vector<Road> roads = {
      {"a sale on credit", [](DebtRoads& s) { s.sale_owing(3, 10000, s.customer); }, {1, 0}},
      {"a sale paid in full leaves no debt", [](DebtRoads& s) { s.sale_owing(3, 30000, s.customer); }, {0, 0}},
      {"a sale's debt paid off in the pay book",
       [](DebtRoads& s) {
         const std::string order = s.sale_owing(3, 10000, s.customer);
         s.pay_debt(s.customer, s.debt_id(order), 20000);
       },
       {0, 0}},
      {"paid off in the pay book, customer deleted, sale cancelled",
       [](DebtRoads& s) {
         const std::string order = s.sale_owing(3, 10000, s.customer);
         s.pay_debt(s.customer, s.debt_id(order), 20000);
         s.delete_contact(s.customer);
         s.cancel_sale(order);
       },
       {0, 0}},
      {"paid in part in the pay book: the cancel is refused",
       [](DebtRoads& s) {
         const std::string order = s.sale_owing(3, 10000, s.customer);
         s.pay_debt(s.customer, s.debt_id(order), 5000);
         EXPECT_FALSE(ok(s.cancel(order)));
       },
       {1, 0}},
      {"an open debt's sale cancelled: the money paid is owed back",
       [](DebtRoads& s) { s.cancel_sale(s.sale_owing(3, 10000, s.customer)); },
       {0, 1}},
      {"a pay-book payment undone reopens the debt",
       [](DebtRoads& s) {
         const std::string order = s.sale_owing(3, 10000, s.customer);
         s.pay_debt(s.customer, s.debt_id(order), 20000);
         s.expect_ok(s.del("/paybook/cancelPayData", {{"payBookId", s.last_payment()}}), "cancelPayData");
       },
       {1, 0}},
      {"a sale's debt paid at the order",
       [](DebtRoads& s) {
         const std::string order = s.sale_owing(3, 10000, s.customer);
         s.expect_ok(s.post("/orderPay/pay", {{"orderId", order},
                                              {"orderName", "Sell_Order"},
                                              {"moneyPay", 20000},
                                              {"time", kPayTime},
                                              {"typeOfMoneyId", kCashMoney}}),
                     "orderPay");
       },
       {0, 0}},
      {"a sale's only payment deleted: the whole total is owed",
       [](DebtRoads& s) {
         const std::string order = s.sale_owing(3, 30000, s.customer);
         s.expect_ok(s.del("/orderPay/delete", {{"orderPayId", s.newest_order_pay(order)}}), "orderPay delete");
       },
       {1, 0}},
      {"a debt paid off at the order, then that payment deleted",
       [](DebtRoads& s) {
         const std::string order = s.sale_owing(3, 10000, s.customer);
         s.expect_ok(s.post("/orderPay/pay", {{"orderId", order},
                                              {"orderName", "Sell_Order"},
                                              {"moneyPay", 20000},
                                              {"time", kPayTime},
                                              {"typeOfMoneyId", kCashMoney}}),
                     "orderPay");
         s.expect_ok(s.del("/orderPay/delete", {{"orderPayId", s.newest_order_pay(order)}}), "orderPay delete");
       },
       {1, 0}},
      {"a hand-made debt deleted while open",
       [](DebtRoads& s) {
         const std::string debt = s.hand_debt(s.customer, kContactOwesShop, 50000);
         s.expect_ok(s.del("/paybook/delete", {{"payBookId", debt}}), "paybook delete");
       },
       {0, 0}},
      {"a hand-made debt of the shop's, its amount changed",
       [](DebtRoads& s) {
         const std::string debt = s.hand_debt(s.customer, kShopOwesContact, 50000);
         s.expect_ok(s.put("/paybook/update", {{"payBookId", debt}, {"amount", 70000}}), "paybook update");
       },
       {0, 1}},
      {"a sale on credit edited to a larger total",
       [](DebtRoads& s) { s.edit_lines(s.sale_owing(3, 10000, s.customer), 5); },
       {1, 0}},
      {"a sale on credit edited down to what was paid",
       [](DebtRoads& s) { s.edit_lines(s.sale_owing(3, 10000, s.customer), 1); },
       {0, 0}},
      {"paid in part in the pay book, rest at the order",
       [](DebtRoads& s) {
         const std::string order = s.sale_owing(3, 10000, s.customer);
         s.pay_debt(s.customer, s.debt_id(order), 5000);
         s.expect_ok(s.post("/orderPay/pay", {{"orderId", order},
                                              {"orderName", "Sell_Order"},
                                              {"moneyPay", 15000},
                                              {"time", kLaterTime},
                                              {"typeOfMoneyId", kCashMoney}}),
                     "orderPay");
       },
       {0, 0}},
      {"a customer with an open debt merged into another",
       [](DebtRoads& s) {
         const std::string other = s.create_contact({{"fullName", "Anh Tú"}, {"phone", "0911111111"}});
         s.sale_owing(3, 10000, s.customer);
         s.sale_owing(1, 0, other);
         s.expect_ok(s.post("/contact/merge", {{"fromId", s.customer}, {"toId", other}}), "merge");
       },
       {2, 0}},
  };
  for (const Road& road : roads) {
    SCOPED_TRACE(road.what);
    DebtRoads shop;
    road.run(shop);
    const Counts recounted = shop.recount();
    EXPECT_EQ(recounted, road.expected);
    EXPECT_EQ(shop.kept(), recounted);
    EXPECT_EQ(shop.kept_owed(), shop.reowed());
  }
}

}  // namespace shop_debt_roads_test
