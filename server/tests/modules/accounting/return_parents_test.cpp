// Returns of every kind of order that can be given back, over HTTP: a
// sale's, a repair's (its service and the combos it also sold) and a
// rental's (a product rented as a service and one rented as goods, a holder
// and a combo, each booked as itself) lines given back a quarter first and
// the rest after, and the rest's return cancelled. Each return books, with
// the opposite sign and in proportion, the very rows its parent booked: the
// same products, roles and rate pairs; and the quarter's taxes are those of
// what stays sold. The one-time build of the same documents books every
// order as the listener did.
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

  // An untracked holder of four of a product at 1 %/0.5 %, linked through
  // the product route.
  std::string held = product("T10", 100, 10000, {{"vatRate", 1}, {"tncnRate", 0.5}});
  std::string holder = product("Thùng", 0, 0, {{"enableInventory", false}, {"vatRate", 8}, {"tncnRate", 1}});

  ParentShop() {
    open_tax_data(*this);
    const TJson linked =
        put("/product/linkContain", {{"originalProductId", holder}, {"containProductId", held}, {"containQuantity", 4}});
    EXPECT_TRUE(ok(linked)) << linked.dump();
  }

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
  std::string rental() { return rented_back({line(dress, 4, 100000), line(hat, 4, 50000)}, true); }
  // A holder goes back on the recall road too; a combo, on the plain one.
  std::string rented_holder() { return rented_back({line(holder, 4, 50000)}, true); }
  std::string rented_combo() { return rented_back({line(combo, 4, 80000)}, false); }

  std::string rented_back(const std::vector<TJson>& lines, bool recall_road) {
    double sum = 0;
    for (const TJson& l : lines) sum += l["productAmount"].get<double>();
    const std::string id = rented(booking(lines, sum))["orderId"];
    picked_up(id);
    const TJson done = recall_road ? put("/rentOrder/processCompleteWithRecall/" + id,
                                         complete_body(0, 0, {{"recalls", TJson::array()}, {"time", kBroughtBack}}))
                                   : complete(id, complete_body(0, 0, {{"time", kBroughtBack}}));
    EXPECT_TRUE(ok(done)) << done.dump();
    return id;
  }
};

struct Parent {
  const char* kind;
  std::string (ParentShop::*make)();
};
const Parent kParents[] = {{"sale", &ParentShop::sell},
                           {"repair", &ParentShop::repair},
                           {"rental", &ParentShop::rental},
                           {"rented holder", &ParentShop::rented_holder},
                           {"rented combo", &ParentShop::rented_combo}};

// The shop's documents a quarter past the build's cut-over, their tax lines
// gone and the tax data not built: a shop that kept none (the listener
// writes the breakdowns whatever the gate).
void forget_tax_lines(ParentShop& shop) {
  DbConn conn = open_server_db(*shop.server);
  auto tx = Transaction::begin_immediate(conn);
  ASSERT_TRUE(tx);
  const auto shop_rows = std::vector<StoreFilter>{StoreFilter::Eq("shopId", shop.session.shopId)};
  ASSERT_TRUE(update_rows(conn, "SellOrders",
                          Json{{"time", "2026-02-01T02:00:00.000Z"}, {"changeStatusTime", "2026-02-01T03:00:00.000Z"}},
                          shop_rows));
  ASSERT_TRUE(delete_rows(conn, "TaxLines", shop_rows));
  ASSERT_TRUE(write_setting_shop_field(conn, shop.session.shopId, "taxDataStatus", nullptr));
  ASSERT_TRUE(tx->commit());
}

TEST(ReturnParents, EachParentsReturnsTakeBackItsRows) {
  for (const Parent& c : kParents) {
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

// What the listener wrote for each order, parent and returns, the one-time
// build writes again: a repair and its returns included, a rented holder
// booked as itself.
TEST(ReturnParents, TheBuildBooksEachOrderAsTheListenerDid) {
  for (const Parent& c : kParents) {
    SCOPED_TRACE(c.kind);
    ParentShop shop;
    const std::string parent = (shop.*c.make)();
    const std::string first = give_back_each(shop, parent, 1);
    const std::string rest = give_back_each(shop, parent, 3);
    cancel_return(shop, rest);
    std::vector<Books> live;
    for (const std::string& order : {parent, first, rest}) live.push_back(books_of(shop, {order}, true));
    ASSERT_FALSE(live[0].empty());

    forget_tax_lines(shop);
    const TJson built = shop.put("/settingShop/taxDataStatus/init", TJson::object());
    ASSERT_TRUE(ok(built)) << built.dump();
    EXPECT_EQ(built.value("taxDataStatus", ""), "completed");
    EXPECT_EQ(books_of(shop, {parent}, true), live[0]) << "the parent";
    EXPECT_EQ(books_of(shop, {first}, true), live[1]) << "its live return";
    EXPECT_EQ(books_of(shop, {rest}, true), live[2]) << "its cancelled return";
  }
}

}  // namespace return_parents_test
