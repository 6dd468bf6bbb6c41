// Sales through the real routes and what the listeners make of them: the
// warehouse vouchers, the product's stock and sold counters, the money books
// and balances, and the customer's counters and debt, followed through a
// create, an edit, a cancel and a later payment.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "sale_create_fixture.hpp"

using namespace mirel;
using namespace mirel::test;

namespace {

constexpr const char* kCancelTime = "2024-05-07T02:30:00.000Z";

struct SaleShop : CreateShop {
  std::string customer = create_contact({{"fullName", "Chị Hoa"}, {"phone", "0912345678"}});

  std::vector<Json> of_order(const char* table, const std::string& order) {
    return rows(table, {StoreFilter::Eq("referFromId", order)});
  }
  std::vector<Json> voucher_lines(const Json& voucher) {
    return rows("WareHouseLines", {StoreFilter::Eq("warehouseId", voucher["warehouseId"].get<std::string>())});
  }
  double sold_of(const std::string& product_id) { return number_of(row("Products", product_id), "noSold"); }
  double cash_balance() {
    const Json sources = shop()["mapSourceMoney"];
    return sources.is_object() ? number_of(sources, kCashMoney.c_str()) : 0.0;
  }

  // The complete edit body of a completed sale: its lines replaced by `lines`
  // (product, quantity, price), the amounts their sum.
  TJson edit_body(const std::string& order, const std::vector<TJson>& lines) {
    return CreateShop::edit_body(order, customer, lines);
  }
  TJson edit(const TJson& body) { return put("/sellOrder/update", body); }
  TJson cancel(const std::string& order) {
    return post("/sellOrder/updateStatus", {{"orderId", order}, {"statusOfOrder", 6}, {"time", kCancelTime}});
  }
};

// One stock voucher as the test compares it.
struct Voucher {
  TJson code;
  int type;
  int action;
  double quantity;
};
std::vector<Voucher> vouchers_of(SaleShop& shop, const std::string& order) {
  std::vector<Voucher> out;
  for (const Json& v : shop.of_order("WareHouses", order)) {
    out.push_back(
        {to_tjson(v["warehouseCode"]), v.value("type", -1), v.value("action", -1), number_of(v, "noQuantity")});
  }
  return out;
}
bool operator==(const Voucher& a, const Voucher& b) {
  return a.code == b.code && a.type == b.type && a.action == b.action && a.quantity == b.quantity;
}
std::ostream& operator<<(std::ostream& os, const Voucher& v) {
  return os << "{" << v.code.dump() << " type " << v.type << " action " << v.action << " qty " << v.quantity << "}";
}

TEST(SaleListeners, StockVouchersAndCountersFollowSaleEditAndCancel) {
  SaleShop shop;
  const std::string tea = shop.product("Trà", 10, 4000);
  const std::string cake = shop.product("Bánh", 10, 7000);
  const TJson order = shop.created(shop.sale(shop.customer, {CreateShop::line(tea, 3, 10000)}));
  ASSERT_EQ(order["statusOfOrder"], 5);
  const std::string id = order["orderId"];

  // The counter sale: one goods-out voucher, its line, stock and sold counter.
  using V = std::vector<Voucher>;
  ASSERT_EQ(vouchers_of(shop, id), (V{{"XK1", 0, 2, 3}}));
  const Json sale_voucher = shop.of_order("WareHouses", id).at(0);
  EXPECT_EQ(sale_voucher["referFromName"], "Sell_Order");
  EXPECT_EQ(sale_voucher["contactId"], shop.customer);
  const auto sale_lines = shop.voucher_lines(sale_voucher);
  ASSERT_EQ(sale_lines.size(), 1u);
  EXPECT_EQ(sale_lines[0]["productId"], tea);
  EXPECT_EQ(number_of(sale_lines[0], "quantity"), 3);
  EXPECT_EQ(number_of(sale_lines[0], "noInventory"), 7);
  EXPECT_EQ(shop.stock_of(tea), 7);
  EXPECT_EQ(shop.sold_of(tea), 3);

  // The same total in another product: the tea comes back, the cakes leave.
  const TJson edited = shop.edit(shop.edit_body(id, {CreateShop::line(cake, 2, 15000)}));
  ASSERT_TRUE(ok(edited)) << edited.dump();
  EXPECT_EQ(vouchers_of(shop, id), (V{{"XK1", 0, 2, 3}, {"NK1", 1, 11, 3}, {"XK2", 0, 11, 2}}));
  EXPECT_EQ(shop.stock_of(tea), 10);
  EXPECT_EQ(shop.stock_of(cake), 8);
  EXPECT_EQ(shop.sold_of(tea), 0);
  EXPECT_EQ(shop.sold_of(cake), 2);

  // Cancelled: the cakes come back on a goods-in voucher of their own.
  const TJson cancelled = shop.cancel(id);
  ASSERT_TRUE(ok(cancelled)) << cancelled.dump();
  EXPECT_EQ(vouchers_of(shop, id), (V{{"XK1", 0, 2, 3}, {"NK1", 1, 11, 3}, {"XK2", 0, 11, 2}, {"NK2", 1, 4, 2}}));
  EXPECT_EQ(shop.stock_of(tea), 10);
  EXPECT_EQ(shop.stock_of(cake), 10);
  EXPECT_EQ(shop.sold_of(cake), 0);
  // The customer's order counters: one received order, then one cancelled.
  const Json customer = shop.contact(shop.customer);
  EXPECT_EQ(number_of(customer, "noReceivedOrder"), 0);
  EXPECT_EQ(number_of(customer, "noCanceledOrder"), 1);
}

// Pay-book entries of the order that still count (a replaced debt entry is
// gone or no longer alive).
std::vector<Json> live_books(SaleShop& shop, const std::string& order) {
  std::vector<Json> out;
  for (const Json& b : shop.of_order("PayBooks", order))
    if (number_of(b, "aliveStatus") != 0) out.push_back(b);
  return out;
}

TEST(SaleListeners, PartialPaymentBooksAndCustomerDebtFollowSaleEditAndPayment) {
  SaleShop shop;
  const std::string tea = shop.product("Trà", 10, 4000);
  const double cash_before = shop.cash_balance();
  const Json shop_before = shop.shop();
  auto shop_moved = [&](const char* key) { return number_of(shop.shop(), key) - number_of(shop_before, key); };
  TJson body = shop.sale(shop.customer, {CreateShop::line(tea, 3, 10000)});
  body["moneyPay"] = 10000;  // 20000 of 30000 stays owed
  body["moneyFromCustomer"] = 10000;
  const std::string id = shop.created(body)["orderId"];

  // The sale: a receipt of what was paid on the cash source, a buyer debt of
  // the rest, and the customer's counters.
  auto cash = shop.of_order("CashBooks", id);
  ASSERT_EQ(cash.size(), 1u);
  EXPECT_EQ(cash[0]["type"], 1);
  EXPECT_EQ(cash[0]["amount"], 10000);
  EXPECT_EQ(cash[0]["typeOfMoneyId"], kCashMoney);
  EXPECT_EQ(cash[0]["contactId"], shop.customer);
  auto books = live_books(shop, id);
  ASSERT_EQ(books.size(), 1u);
  EXPECT_EQ(books[0]["type"], 2);
  EXPECT_EQ(books[0]["amount"], 20000);
  EXPECT_EQ(books[0]["remain"], 20000);
  EXPECT_EQ(books[0]["contactId"], shop.customer);
  EXPECT_EQ(shop.cash_balance(), cash_before + 10000);
  EXPECT_EQ(shop_moved("debtFromBuyer"), 20000);
  EXPECT_EQ(shop_moved("noDebtFromBuyer"), 1);
  Json customer = shop.contact(shop.customer);
  EXPECT_EQ(number_of(customer, "debtFromBuyer"), 20000);
  EXPECT_EQ(number_of(customer, "noReceivedOrder"), 1);
  EXPECT_EQ(number_of(customer, "numberOfVisit"), 1);
  EXPECT_EQ(number_of(customer, "spendMoney"), 30000);

  // One more tea: the debt grows by the difference only, the order is still
  // one order, no money moves.
  const TJson edited = shop.edit(shop.edit_body(id, {CreateShop::line(tea, 4, 10000)}));
  ASSERT_TRUE(ok(edited)) << edited.dump();
  books = live_books(shop, id);
  ASSERT_EQ(books.size(), 1u);
  EXPECT_EQ(books[0]["type"], 2);
  EXPECT_EQ(books[0]["amount"], 30000);
  EXPECT_EQ(books[0]["remain"], 30000);
  EXPECT_EQ(shop.of_order("CashBooks", id).size(), 1u);
  EXPECT_EQ(shop.cash_balance(), cash_before + 10000);
  EXPECT_EQ(shop_moved("debtFromBuyer"), 30000);
  EXPECT_EQ(shop_moved("noDebtFromBuyer"), 1);
  customer = shop.contact(shop.customer);
  EXPECT_EQ(number_of(customer, "debtFromBuyer"), 30000);
  EXPECT_EQ(number_of(customer, "noReceivedOrder"), 1);
  EXPECT_EQ(number_of(customer, "numberOfVisit"), 1);
  EXPECT_EQ(number_of(customer, "spendMoney"), 40000);
  EXPECT_EQ(shop.stock_of(tea), 6);

  // A later payment: a second receipt, the debt entry paid down by a
  // payment entry pointing at it, the balances and the customer's debt.
  const std::string debt_id = books[0]["payBookId"];
  const TJson paid =
      shop.post("/orderPay/pay",
                {{"orderId", id}, {"typeOfMoneyId", kCashMoney}, {"moneyPay", 5000}, {"orderName", "Sell_Order"}});
  ASSERT_TRUE(ok(paid)) << paid.dump();
  cash = shop.of_order("CashBooks", id);
  ASSERT_EQ(cash.size(), 2u);
  EXPECT_EQ(cash[1]["type"], 1);
  EXPECT_EQ(cash[1]["amount"], 5000);
  EXPECT_EQ(shop.cash_balance(), cash_before + 15000);
  books = live_books(shop, id);
  ASSERT_EQ(books.size(), 2u);
  const Json debt = shop.row("PayBooks", debt_id);
  EXPECT_EQ(debt["remain"], 25000);
  EXPECT_EQ(debt["paid"], 5000);
  const Json& payment = books[0]["payBookId"] == debt_id ? books[1] : books[0];
  EXPECT_EQ(payment["type"], 22);
  EXPECT_EQ(payment["amount"], 5000);
  EXPECT_EQ(payment["payForIds"], Json::array({debt_id}));
  EXPECT_EQ(payment["mapAmount"], (Json{{debt_id, 5000}}));
  EXPECT_EQ(shop_moved("debtFromBuyer"), 25000);
  EXPECT_EQ(shop_moved("noDebtFromBuyer"), 1);
  customer = shop.contact(shop.customer);
  EXPECT_EQ(number_of(customer, "debtFromBuyer"), 25000);
  EXPECT_EQ(number_of(customer, "noReceivedOrder"), 1);
  EXPECT_EQ(shop.order_row(id)["moneyPay"], 15000);
}

}  // namespace
