#pragma once
// Rentals booked through POST /rentOrder/create and moved on through the
// pickup and completion routes, with the bodies those routes take.
#include <string>

#include "rent_create_fixture.hpp"
#include "rent_fixture.hpp"

namespace mirel::test {

// A request a route must refuse, and a piece of its `ms`.
struct RentRefusal {
  const char* name;
  std::string id;
  TJson body;
  std::string ms;
};

struct RentMoveShop : RentCreateShop {
  // A booking of `quantity` of the product at `price` each with the deposit:
  // the new order's id (status 2, changeStatusTime kSaleTime).
  std::string book(const std::string& product_id, double quantity, double price, double deposit) {
    return rented(booking({CreateShop::line(product_id, quantity, price)}, deposit))["orderId"];
  }

  // A pickup body paying `pay`; the fields given override the defaults.
  static TJson pickup_body(double pay, const TJson& extra = TJson::object()) {
    TJson body = {{"typeOfMoneyId", kCashMoney},
                  {"moneyFromCustomer", pay},
                  {"note", nullptr},
                  {"depositWarrant", 0},
                  {"localStartTimeOfDate", kSaleTime}};
    for (auto it = extra.begin(); it != extra.end(); ++it) body[it.key()] = it.value();
    return body;
  }
  TJson pickup(const std::string& id, const TJson& body) { return put("/rentOrder/processPickup/" + id, body); }
  // A pickup that must pass.
  void picked_up(const std::string& id, double pay = 0) {
    const TJson answer = pickup(id, pickup_body(pay));
    EXPECT_TRUE(ok(answer)) << answer.dump();
  }

  // A completion body handing `handed` over with the fee; the fields given
  // override the defaults.
  static TJson complete_body(double handed, double fee, const TJson& extra = TJson::object()) {
    TJson body = {{"typeOfMoneyId", kCashMoney},
                  {"moneyComplete", handed},
                  {"note", nullptr},
                  {"otherFee", fee},
                  {"localEndTimeOfDate", kSaleTime}};
    for (auto it = extra.begin(); it != extra.end(); ++it) body[it.key()] = it.value();
    return body;
  }
  TJson complete(const std::string& id, const TJson& body) { return put("/rentOrder/processComplete/" + id, body); }

  Json order(const std::string& id) { return row("SellOrders", id); }
  std::vector<Json> lines_of(const std::string& id) { return rows("SellLines", {StoreFilter::Eq("orderId", id)}); }
};

}  // namespace mirel::test
