// Returns of combos and complex products over HTTP: a return books, with the
// opposite sign, the products and roles its sale line booked (a combo's
// components, a complex product's ingredients for stock and the product
// for revenue), in proportion to the quantity given back and by the make-up
// the sale was booked with, even after the recipes changed; a cancelled
// return takes its rows off again.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "made_goods.hpp"
#include "sale_return_fixture.hpp"

using namespace mirel;
using namespace mirel::test;

namespace return_make_up_test {

// Per product and roles ("product money stock"): the quantity and the money.
using Books = std::map<std::string, std::pair<double, double>>;

struct MakeUpShop : ReturnShop {
  std::string tea = product("Trà", 100, 4000, {{"vatRate", 8}, {"price", 10000}});
  std::string milk = product("Sữa", 100, 3000, {{"vatRate", 8}, {"price", 10000}});
  std::string fruit = product("Xoài", 100, 5000, {{"vatRate", 8}, {"price", 20000}});
  // A gift basket of two milks and one mango; its own stock is not kept.
  std::string basket = made_product(*this, "Giỏ quà", 2, {{milk, 2}, {fruit, 1}});
  // A combo of one tea and three milks: its money goes a quarter to the tea
  // and three quarters to the milks.
  std::string combo = made_product(*this, "Combo", 4, {{tea, 1}, {milk, 3}});

  MakeUpShop() { open_tax_data(*this); }

  // A completed sale of `n` combos at 80,000 and `n` baskets at 150,000.
  TJson sell(double n) { return sold({line(combo, n, 80000), line(basket, n, 150000)}); }
  // A return of `combos` and `baskets` of the sale, at the prices sold.
  std::string give_back_of(const TJson& sale, double combos, double baskets) {
    std::vector<TJson> lines;
    for (const TJson& l : sale["SellLines"]) {
      const bool is_combo = l["productId"] == combo;
      lines.push_back(give_back(l, is_combo ? combos : baskets, is_combo ? 80000 : 150000));
    }
    return returned(return_body(sale["orderId"], lines)).value("orderId", "");
  }
  void cancel(const std::string& return_id) {
    const double paid = number_of(order_row(return_id), "moneyPay");
    const TJson answer =
        post("/returnOrder/cancel", {{"orderId", return_id}, {"typeOfMoneyId", kCashMoney}, {"moneyPay", paid}});
    EXPECT_TRUE(ok(answer)) << answer.dump();
  }

  // The tax lines of the orders summed per product and roles; rows that
  // sum to nothing are left out.
  Books books_of(const std::vector<std::string>& orders) {
    Books out;
    for (const std::string& order : orders)
      for (const Json& r : rows("TaxLines", {StoreFilter::Eq("referFromId", order)})) {
        const std::string key = r.value("productId", "") + (r.value("taxMoney", 0) ? " money" : " -") +
                                (r.value("taxStock", 0) ? " stock" : " -");
        out[key].first += number_of(r, "quantity");
        out[key].second += number_of(r, "netAmount");
      }
    std::erase_if(out, [](const auto& entry) { return entry.second == std::pair{0.0, 0.0}; });
    return out;
  }
  double quarter_revenue() {
    const TJson overview = get("/accounting/overviewTax?taxTimeKey=2024-Q2");
    EXPECT_TRUE(ok(overview)) << overview.dump();
    return overview["data"].value("revenue", -1.0);
  }
};

TEST(ReturnMakeUp, AReturnTakesBackWhatItsSaleBooked) {
  constexpr double kSold = 4, kKept = 1;
  MakeUpShop shop;
  const TJson sale = shop.sell(kSold);
  const TJson twin = shop.sell(kSold - kKept);
  const Books twin_books = shop.books_of({twin["orderId"]});
  // The sale booked the combo's components and the basket's ingredients.
  ASSERT_EQ(twin_books.size(), 5u);
  EXPECT_EQ(twin_books.count(shop.combo + " money stock"), 0u);
  EXPECT_EQ(twin_books.at(shop.basket + " money -"), std::pair(3.0, 450000.0));

  // The recipes change after the sale: the returns still book its make-up.
  const auto recipes = [&](double tea, double milk_in_combo, double milk_in_basket, double fruit) {
    shop.set("Products", "productId", shop.combo,
             {{"ingredientQuantities", {{shop.tea, tea}, {shop.milk, milk_in_combo}}}});
    shop.set("Products", "productId", shop.basket,
             {{"ingredientQuantities", {{shop.milk, milk_in_basket}, {shop.fruit, fruit}}}});
  };
  recipes(2, 1, 1, 3);
  const std::string first = shop.give_back_of(sale, kKept, kKept);
  const std::string rest = shop.give_back_of(sale, kSold - kKept, kSold - kKept);
  const std::string sale_id = sale["orderId"];
  // Everything given back: each product's rows come to nothing.
  EXPECT_EQ(shop.books_of({sale_id, first, rest}), Books{});

  // The second return cancelled (a cancel wants the recipes it was made
  // with): the sale less the first books the twin's.
  recipes(1, 3, 2, 1);
  shop.cancel(rest);
  EXPECT_EQ(shop.books_of({rest}), Books{});
  EXPECT_EQ(shop.books_of({sale_id, first}), twin_books);
  // The quarter's revenue: the sale less the standing return, and the twin.
  const double sold_net = number_of(shop.order_row(twin["orderId"]), "netAmount");
  EXPECT_EQ(shop.quarter_revenue(), 2 * sold_net);
}

}  // namespace return_make_up_test
