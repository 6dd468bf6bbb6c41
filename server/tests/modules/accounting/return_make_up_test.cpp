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
#include "return_books.hpp"
#include "sale_return_fixture.hpp"

using namespace mirel;
using namespace mirel::test;

namespace return_make_up_test {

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
  void cancel(const std::string& return_id) { cancel_return(*this, return_id); }
  Books books_of(const std::vector<std::string>& orders, bool with_rates = false) {
    return test::books_of(*this, orders, with_rates);
  }
  double quarter_revenue() { return quarter_taxes(*this).revenue; }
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

// The rates a combo's component was sold at are the rates its returns take
// back: a return made after the component's rates changed books the sale's
// pair, and applyTaxRate moves the returns with the sale, so no rate pair
// is left with returns and no sale, and the quarter's taxes are those of
// what stays sold.
TEST(ReturnMakeUp, ReturnsKeepTheirSalesRatesThroughARateChange) {
  MakeUpShop shop;
  for (const std::string& id : {shop.tea, shop.milk}) shop.set("Products", "productId", id, {{"pTaxId", id}});
  shop.set("Products", "productId", shop.tea, {{"vatRate", 5}, {"tncnRate", 2}});
  const std::string sale = shop.sold({CreateShop::line(shop.combo, 4, 80000)})["orderId"];
  const Books sold = shop.books_of({sale}, true);
  ASSERT_EQ(sold.count(shop.tea + " money stock 5/2"), 1u);

  const std::string before = give_back_each(shop, sale, 1);
  shop.set("Products", "productId", shop.tea, {{"vatRate", 8}, {"tncnRate", 0.5}});
  const std::string after = give_back_each(shop, sale, 1);
  EXPECT_EQ(shop.books_of({sale, before, after}, true), scaled(sold, 0.5));
  expect_taxes(quarter_taxes(shop), times(taxes_of(shop, {sale}), 0.5), "before applyTaxRate");

  const TJson applied = shop.post("/accounting/applyTaxRate?taxTimeKey=2024-Q2", TJson::object());
  ASSERT_TRUE(ok(applied)) << applied.dump();
  const Books moved = shop.books_of({sale}, true);
  ASSERT_EQ(moved.count(shop.tea + " money stock 8/0.5"), 1u);
  EXPECT_EQ(shop.books_of({sale, before, after}, true), scaled(moved, 0.5));
  expect_taxes(quarter_taxes(shop), times(taxes_of(shop, {sale}), 0.5), "after applyTaxRate");
  // A return after the move books the pair its sale has now.
  const std::string last = give_back_each(shop, sale, 1);
  EXPECT_EQ(shop.books_of({sale, before, after, last}, true), scaled(moved, 0.25));
}

// A combo's component is taken back as the kind it was sold as: a complex
// basket made plain after the sale still gives back its money on itself
// and its ingredients' stock, and a plain tea made complex both its roles.
TEST(ReturnMakeUp, ReturnsTakeBackTheKindsTheirComponentsWereSoldAs) {
  MakeUpShop shop;
  shop.set("Products", "productId", shop.basket, {{"price", 50000}});
  const std::string hamper = made_product(shop, "Combo quà", 4, {{shop.basket, 1}, {shop.tea, 2}});
  const std::string sale = shop.sold({CreateShop::line(hamper, 2, 140000)})["orderId"];
  const Books sold = shop.books_of({sale});
  EXPECT_EQ(sold, (Books{{shop.basket + " money -", {2, 200000}},
                         {shop.milk + " - stock", {4, 40000}},
                         {shop.fruit + " - stock", {2, 40000}},
                         {shop.tea + " money stock", {4, 80000}}}));

  shop.set("Products", "productId", shop.basket, {{"type", 1}});
  shop.set("Products", "productId", shop.tea,
           {{"type", 2}, {"ingredientIds", {shop.milk}}, {"ingredientQuantities", {{shop.milk, 1}}}});
  const std::string first = give_back_each(shop, sale, 1);
  EXPECT_EQ(shop.books_of({sale, first}), scaled(sold, 0.5));
  const std::string rest = give_back_each(shop, sale, 1);
  EXPECT_EQ(shop.books_of({sale, first, rest}), Books{});
}

}  // namespace return_make_up_test
