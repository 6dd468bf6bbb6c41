// Returns of every kind of order that can be given back, over HTTP: a
// sale's, a repair's (its service and the combos it also sold) and a
// rental's (a product rented as a service and one rented as goods) lines
// given back a quarter first and the rest after, and the rest's return
// cancelled. Each return books, with the opposite sign and in proportion,
// the very rows its parent booked: the same products, roles and rate
// pairs; and the quarter's taxes are those of what stays sold.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../rent_order/rent_move_fixture.hpp"
#include "made_goods.hpp"
#include "return_books.hpp"

using namespace mirel;
using namespace mirel::test;

namespace return_parents_test {

// Before the returns of the fixture (kReturnTime), which must follow it.
const std::string kBroughtBack = "2024-05-07T02:20:00.000Z";

struct ParentShop : RentMoveShop {
  std::string tea = product("Trà", 100, 4000, {{"vatRate", 8}, {"tncnRate", 1.5}, {"price", 10000}});
  std::string milk = product("Sữa", 100, 3000, {{"vatRate", 10}, {"tncnRate", 1}, {"price", 10000}});
  // One tea and three milks.
  std::string combo = made_product(*this, "Combo", 4, {{tea, 1}, {milk, 3}});
  // Rented as a service (5 % and 2 %, no stock), and as goods at its rates.
  std::string dress = product("Váy", 10, 40000, {{"vatRate", 1}, {"tncnRate", 0.5}});
  std::string hat = product("Nón", 10, 10000, {{"hasReducedValue", true}, {"vatRate", 3}, {"tncnRate", 1.5}});

  ParentShop() { open_tax_data(*this); }

  std::string sell() { return created(sale(customer, {line(combo, 4, 80000), line(tea, 4, 10000)}))["orderId"]; }
  // A repair (its first line the shop's repair service) that sells combos.
  std::string repair() {
    const TJson order = created(sale(customer, {line(session.shopId, 4, 50000), line(combo, 4, 80000)}));
    EXPECT_EQ(order.value("kindOfOrder", 0), 2);
    return order["orderId"];
  }
  // A rental booked, picked up and brought back (status 5; a product that
  // loses value on rent is brought back on the recall road, with nothing
  // recalled).
  std::string rental() {
    const std::string id = rented(booking({line(dress, 4, 100000), line(hat, 4, 50000)}, 600000))["orderId"];
    picked_up(id);
    const TJson done =
        put("/rentOrder/processCompleteWithRecall/" + id, complete_body(0, 0, {{"recalls", TJson::array()}, {"time", kBroughtBack}}));
    EXPECT_TRUE(ok(done)) << done.dump();
    return id;
  }
};

TEST(ReturnParents, EachParentsReturnsTakeBackItsRows) {
  struct Case {
    const char* kind;
    std::string (ParentShop::*make)();
  };
  const Case cases[] = {{"sale", &ParentShop::sell}, {"repair", &ParentShop::repair}, {"rental", &ParentShop::rental}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    ParentShop shop;
    const std::string parent = (shop.*c.make)();
    const Books booked = books_of(shop, {parent}, true);
    ASSERT_FALSE(booked.empty());
    const QuarterTaxes sold = quarter_taxes(shop);
    expect_taxes(sold, taxes_of(shop, {parent}), "sold");

    const std::string first = give_back_each(shop, parent, 1);
    EXPECT_EQ(books_of(shop, {parent, first}, true), scaled(booked, 0.75));
    expect_taxes(quarter_taxes(shop), times(sold, 0.75), "a quarter given back");

    const std::string rest = give_back_each(shop, parent, 3);
    EXPECT_EQ(books_of(shop, {parent, first, rest}, true), Books{});
    expect_taxes(quarter_taxes(shop), QuarterTaxes{}, "all given back");

    cancel_return(shop, rest);
    EXPECT_EQ(books_of(shop, {rest}), Books{});
    EXPECT_EQ(books_of(shop, {parent, first}, true), scaled(booked, 0.75));
    expect_taxes(quarter_taxes(shop), times(sold, 0.75), "the rest's return cancelled");
  }
}

}  // namespace return_parents_test
