#pragma once
// A shop with pre-orders (confirmed sales, orderType 3) rung up through POST
// /sellOrder/create, for the split and merge routes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sale_create_fixture.hpp"

namespace mirel::test {

struct PreOrderShop : CreateShop {
  // A confirmed pre-order of the lines, paid `paid` at the create; the extra
  // fields go over the body's.
  TJson pre_order(const std::string& contact_id, const std::vector<TJson>& lines, double paid,
                  const TJson& extra = TJson::object()) {
    TJson body = sale(contact_id, lines, {{"orderType", 3}, {"moneyPay", paid}, {"moneyFromCustomer", paid}});
    for (auto it = extra.begin(); it != extra.end(); ++it) body[it.key()] = it.value();
    return created(body);
  }
  // A further cash payment of the order at the time.
  void pay(const TJson& order, double amount, const std::string& time) {
    const TJson answer = post("/orderPay/pay", {{"orderId", order["orderId"]},
                                                {"typeOfMoneyId", kCashMoney},
                                                {"moneyPay", amount},
                                                {"orderName", "Sell_Order"},
                                                {"time", time}});
    EXPECT_TRUE(ok(answer)) << answer.dump();
  }
  std::vector<Json> pays_of(const std::string& order_id) {
    return rows("OrderPays", {StoreFilter::Eq("orderId", order_id)});
  }
  std::vector<Json> receipts_of(const std::string& order_id) {
    return rows("CashBooks", {StoreFilter::Eq("referFromId", order_id), StoreFilter::Eq("type", 1)});
  }
  // The sum of a column over rows.
  static double sum_of(const std::vector<Json>& list, const char* key) {
    double sum = 0;
    for (const Json& r : list) sum += number_of(r, key);
    return sum;
  }
};

}  // namespace mirel::test
