// Amounts of a sale are finite and within kMaxAmount (1e15): texts that read
// as infinities or NaN, and credit sales beyond the bound, are refused with
// "validate" and write nothing; a sale at the bound is taken. A debt that
// stops being finite on old rows refuses the whole sale, although the step
// that met it runs in a listener.
#include <gtest/gtest.h>

#include "sale_create_fixture.hpp"

using namespace mirel;
using namespace mirel::test;

namespace {

struct FiniteShop : CreateShop {
  std::string tea = product("Trà", 10, 4000);
  std::string customer = create_contact({{"fullName", "Bà Lan"}, {"phone", "0912345678"}});

  // A sale to the customer with nothing paid: the whole amount becomes debt.
  TJson credit_sale(double quantity, double price) {
    TJson body = sale(customer, {line(tea, quantity, price)});
    body["moneyPay"] = 0;
    body["moneyFromCustomer"] = 0;
    return body;
  }
  // What a sale writes: orders, lines and payments, the pay book, the stock
  // and the customer's figures.
  Json written() {
    const Json who = contact(customer);
    return {{"rows", written_rows()},       {"books", count("PayBooks")}, {"stock", stock_of(tea)},
            {"debt", who["debtFromBuyer"]}, {"spent", who["spendMoney"]}, {"visits", who["numberOfVisit"]}};
  }
};

TEST(SellOrderFiniteAmounts, NonFiniteTextsAreRefusedAndWriteNothing) {
  FiniteShop shop;
  const Json before = shop.written();
  for (const char* text : {"inf", "nan", "-inf", "Infinity"}) {
    for (const char* key : {"moneyFromCustomer", "moneyPay", "price", "quantity"}) {
      TJson body = shop.sale(shop.customer, {CreateShop::line(shop.tea, 1, 10000)});
      TJson& holder = std::string(key) == "price" || std::string(key) == "quantity" ? body["SellLines"][0] : body;
      holder[key] = text;
      EXPECT_EQ(shop.create(body), kValidate) << key << " " << text;
    }
  }
  EXPECT_EQ(shop.written(), before);
}

TEST(SellOrderFiniteAmounts, CreditSalesBeyondTheBoundAreRefusedAndAtItTaken) {
  FiniteShop shop;
  const Json before = shop.written();
  struct Case {
    double quantity, price;
  };
  const Case beyond[] = {
      {1, 1e308},  // each of two sales would be finite, their debt not
      {1, 1e308},
      {2, 1e15},                 // every figure but the amounts at the bound
      {1, 1000000000000000.125}  // just past it
  };
  for (const Case& c : beyond) EXPECT_EQ(shop.create(shop.credit_sale(c.quantity, c.price)), kValidate) << c.price;
  EXPECT_EQ(shop.written(), before);

  // At the bound, twice: the debt and the spending add up beyond it, exactly.
  shop.created(shop.credit_sale(1, 1e15));
  shop.created(shop.credit_sale(1, 1e15));
  const Json customer = shop.contact(shop.customer);
  EXPECT_EQ(customer["debtFromBuyer"], 2e15);
  EXPECT_EQ(customer["spendMoney"], 2e15);
  EXPECT_EQ(shop.stock_of(shop.tea), 8);
}

TEST(SellOrderFiniteAmounts, ADebtThatStopsBeingFiniteRefusesTheSale) {
  FiniteShop shop;
  // Rows written before amounts were bounded: a debt of 1e308, and another
  // booked after the day of the sale. The sale's entry comes between them,
  // so the running debt after the later one overflows.
  auto old_debt = [&](const char* time, double running) {
    shop.insert("PayBooks", {{"shopId", shop.session.shopId},
                             {"contactId", shop.customer},
                             {"type", 2},
                             {"amount", 1e308},
                             {"debtAmount", running},
                             {"aliveStatus", 1},
                             {"time", time}});
  };
  old_debt("2024-05-01T02:00:00.000Z", 1e308);
  old_debt("2024-05-08T02:00:00.000Z", 1e308);
  shop.set_contact(shop.customer, {{"debtFromBuyer", 1e308}});
  const Json before = shop.written();

  EXPECT_EQ(shop.create(shop.credit_sale(1, 10000)), kValidate);
  EXPECT_EQ(shop.written(), before);
  for (const Json& book : shop.rows("PayBooks", {})) EXPECT_EQ(book["debtAmount"], 1e308);
}

}  // namespace
