// The division of a pre-order split, without a server: its lines by stock
// and its money and payments between the two new orders.
#include <gtest/gtest.h>

#include "modules/sell_order/split_division.hpp"
#include "modules/sell_order/split_money.hpp"

using namespace mirel;

namespace {

// Feeds hand-built JSON to the two pure steps of a split and compares what they return. The line
// builders supply divide_split_lines, which reads stock from the Product row inside each line and
// returns both sides with their totals. The payment builders supply divide_split_money, which
// takes those totals as plain numbers, writes the money fields into two order objects given by the
// caller and returns the payments of each side. The money tests pass their own totals, so a
// failure there does not depend on the line division.
Json product(Json fields) { return fields; }

// The price is one above priceReal, so an amount worked out from the wrong one shows up. The
// orderLineId, classifyId and Product fields are there to prove that a divided line drops them.
Json line(const std::string& id, double quantity, double price, const Json& product_row) {
  return {{"productId", id},     {"quantity", quantity},         {"priceReal", price},
          {"price", price + 1},  {"productAmount", quantity * price}, {"discountType", "%"},
          {"discountValue", 5},  {"note", "n-" + id},            {"classifyId", "c-" + id},
          {"orderLineId", "old"}, {"Product", product_row}};
}

// What can be sold is noInventory less noStoreNotSale: stocked(3, 1) leaves 2 for a line of 5, and
// 3 go to the other side.
Json stocked(double stock, double kept = 0) {
  return {{"enableInventory", true}, {"noInventory", stock}, {"noStoreNotSale", kept}};
}

// quantities of each side's lines, in order.
std::vector<double> quantities(const std::vector<Json>& lines) {
  std::vector<double> out;
  for (const Json& l : lines) out.push_back(l["quantity"].get<double>());
  return out;
}

TEST(SplitDivision, StockDecidesTheSideOfEachLine) {
  struct Case {
    const char* name;
    std::vector<Json> lines;
    std::vector<double> side1, side2;
  };
  const Json none = nullptr;
  // In the last case the first line's stock of 3 holds for the whole product and the 99 on the
  // later lines is ignored: the first line takes 2, the second gets the 1 left and sends 1 over,
  // the third goes over whole. Where the first line is fully covered, a B line without stock fills
  // the second side.
  const Case cases[] = {
      {"5 units, 3 in stock", {line("A", 5, 1000, stocked(3))}, {3}, {2}},
      {"noStoreNotSale is held back", {line("A", 5, 1000, stocked(3, 1))}, {2}, {3}},
      {"A covered, B has none", {line("A", 4, 1000, stocked(10)), line("B", 2, 500, stocked(0))}, {4}, {2}},
      {"out of stock, no inventory kept",
       {line("A", 1, 1000, stocked(10)), line("C", 2, 500, product({{"enableInventory", false}, {"outOfStock", true}}))},
       {1},
       {2}},
      {"not out of stock: all available",
       {line("C", 7, 500, product({{"enableInventory", false}, {"outOfStock", false}})), line("B", 1, 500, stocked(0))},
       {7},
       {1}},
      {"no product row: all available", {line("D", 9, 500, none), line("B", 1, 500, stocked(0))}, {9}, {1}},
      {"a numeric text counts", {line("A", 5, 1000, product({{"enableInventory", true}, {"noInventory", " 4 "}}))}, {4}, {1}},
      {"a text that is no number is 0",
       {line("A", 5, 1000, product({{"enableInventory", true}, {"noInventory", "x"}})), line("B", 1, 1, none)},
       {1},
       {5}},
      {"later lines of a product spend what is left",
       {line("A", 2, 1000, stocked(3)), line("A", 2, 900, stocked(99)), line("A", 1, 800, stocked(99))},
       {2, 1},
       {1, 1}},
  };
  for (const Case& c : cases) {
    const SplitLines split = divide_split_lines(c.lines);
    EXPECT_EQ(quantities(split.lines1), c.side1) << c.name;
    EXPECT_EQ(quantities(split.lines2), c.side2) << c.name;
  }
}

TEST(SplitDivision, ACutLineKeepsItsPricesAndCarriesNothingElse) {
  const SplitLines split = divide_split_lines({line("A", 5, 1000, stocked(3)), line("B", 2, 250, stocked(0))});
  // The whole object is compared, so a leftover key fails the test as well as a wrong value. The
  // amount is worked out again from the cut quantity and priceReal: 3 x 1000, not 3 x 1001.
  const Json expected1 = {{"productId", "A"}, {"discountType", "%"}, {"discountValue", 5}, {"note", "n-A"},
                          {"quantity", 3},    {"priceReal", 1000},   {"price", 1001},     {"productAmount", 3000}};
  ASSERT_EQ(split.lines1.size(), 1u);
  EXPECT_EQ(split.lines1[0], expected1);
  ASSERT_EQ(split.lines2.size(), 2u);
  EXPECT_EQ(split.lines2[0]["quantity"], 2);
  // The 2 units of A beyond its stock cost 2 x 1000, and B goes over whole at 2 x 250, which gives
  // the 2500 of total2. A is listed among the products of both sides.
  EXPECT_EQ(split.lines2[0]["productAmount"], 2000);
  EXPECT_EQ(split.lines2[1]["productAmount"], 500);
  EXPECT_FALSE(split.lines2[1].contains("orderLineId"));
  EXPECT_EQ(split.total1, 3000);
  EXPECT_EQ(split.total2, 2500);
  EXPECT_EQ(split.products1, std::vector<std::string>{"A"});
  EXPECT_EQ(split.products2, (std::vector<std::string>{"A", "B"}));
}

// The id is built from the time, so a test can tell which old payment a share came from. A null
// from_customer leaves the key out instead of storing a null.
Json pay(double amount, const Json& type, const std::string& time, const Json& from_customer = nullptr) {
  Json p = {{"orderPayId", "p-" + time}, {"amount", amount}, {"typeOfMoneyId", type}, {"time", time}};
  if (!from_customer.is_null()) p["moneyFromCustomer"] = from_customer;
  return p;
}

// The caller must keep paid equal to the sum of the payment amounts; nothing here checks it.
Json old_order(double discount, double transport, double paid, std::vector<Json> pays) {
  return {{"moneyDiscount", discount}, {"transportFee", transport}, {"moneyPay", paid},
          {"typeOfMoneyId", "cash"},   {"typeOfMoneyIds", {"cash"}}, {"OrderPays", pays}};
}

TEST(SplitMoney, TheDiscountFallsOnOrderOneFirstAndThePaidMoneyFollows) {
  struct Case {
    double total1, total2;
    double d1, net1, pay1, d2, net2, pay2;
  };
  // products 300000, discount 50000, transport 20000, paid 100000
  const Case cases[] = {{180000, 120000, 50000, 150000, 100000, 0, 120000, 0},
                        {30000, 270000, 30000, 20000, 20000, 20000, 250000, 80000}};
  // First row: the 50000 discount fits in 180000, so net 1 is 180000 - 50000 + 20000 = 150000 and
  // takes all 100000 paid. Second row: order 1 can absorb 30000 of discount, so its net is the
  // 20000 transport fee; the other 20000 of discount and 80000 of payment pass to order 2.
  for (const Case& c : cases) {
    Json o1 = Json::object(), o2 = Json::object();
    const Json old = old_order(50000, 20000, 100000, {pay(100000, "cash", "t1")});
    const SplitPayments pays = divide_split_money(old, c.total1, c.total2, o1, o2);
    EXPECT_EQ(o1["moneyDiscount"], c.d1);
    EXPECT_EQ(o1["discountValue"], c.d1);
    EXPECT_EQ(o1["discountType"], "$");
    EXPECT_EQ(o1["netAmount"], c.net1);
    EXPECT_EQ(o1["moneyPay"], c.pay1);
    EXPECT_EQ(o1["transportFee"], 20000);
    EXPECT_EQ(o2["moneyDiscount"], c.d2);
    EXPECT_EQ(o2["netAmount"], c.net2);
    EXPECT_EQ(o2["moneyPay"], c.pay2);
    EXPECT_EQ(o2["moneyFromCustomer"], c.pay2);
    EXPECT_EQ(o2["transportFee"], 0);
    EXPECT_EQ(o2["otherFee"], 0);
    // When order 1 keeps all the money it also takes over the old order's payment type, and order
    // 2 gets none. Otherwise the single payment appears on both sides, cut 20000 / 80000.
    if (c.pay2 == 0) {
      EXPECT_EQ(pays.pays1.size(), 1u);
      EXPECT_TRUE(pays.pays2.empty());
      EXPECT_EQ(o1["typeOfMoneyId"], "cash");
      EXPECT_EQ(o1["typeOfMoneyIds"], Json({"cash"}));
      EXPECT_FALSE(o2.contains("typeOfMoneyId"));
    } else {
      EXPECT_FALSE(o1.contains("typeOfMoneyId"));
      EXPECT_EQ(pays.pays1[0]["amount"], 20000);
      EXPECT_EQ(pays.pays2[0]["amount"], 80000);
    }
  }
}

TEST(SplitMoney, PaymentsFillOrderOneInOrderAndACutPaymentShowsItsShare) {
  // net 1 = 70000 of 120000 paid: the second payment is cut 20000 / 30000,
  // the third goes whole to order 2.
  const Json old = old_order(0, 0, 120000,
                             {pay(50000, "cash", "t1", 50000), pay(50000, "bank", "t2", 50000),
                              pay(20000, nullptr, "t3", 25000)});
  Json o1 = Json::object(), o2 = Json::object();
  const SplitPayments pays = divide_split_money(old, 70000, 100000, o1, o2);
  ASSERT_EQ(pays.pays1.size(), 2u);
  ASSERT_EQ(pays.pays2.size(), 2u);
  EXPECT_EQ(pays.pays1[0], old["OrderPays"][0]);
  EXPECT_EQ(pays.pays1[1]["amount"], 20000);
  EXPECT_EQ(pays.pays1[1]["moneyFromCustomer"], 20000);
  EXPECT_EQ(pays.pays1[1]["orderPayId"], "p-t2");
  EXPECT_EQ(pays.pays2[0]["amount"], 30000);
  EXPECT_EQ(pays.pays2[0]["moneyFromCustomer"], 30000);
  EXPECT_EQ(pays.pays2[1], old["OrderPays"][2]);  // uncut: its own moneyFromCustomer
  EXPECT_EQ(o1["typeOfMoneyIds"], Json({"cash", "bank"}));
  // The list follows order 2's payments, the cut bank share first, and a payment without a type
  // keeps its place as null.
  EXPECT_EQ(o2["typeOfMoneyIds"], Json({"bank", nullptr}));
  EXPECT_EQ(o1["moneyPay"], 70000);
  EXPECT_EQ(o2["moneyPay"], 50000);
}

}  // namespace
