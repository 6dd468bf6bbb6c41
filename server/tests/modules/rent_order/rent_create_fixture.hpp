#pragma once
// A shop whose server clock stands still on 7 May 2024 (10:00 local), with
// builders of rental bodies whose amounts add up: a booking picked up the
// next day and returned three days later, paid by a deposit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sale_create_fixture.hpp"

namespace mirel::test {

inline const std::string kRentPickupTime = "2024-05-08T02:00:00.000Z";
inline const std::string kRentBackTime = "2024-05-10T02:00:00.000Z";
inline const std::string kRentNowText = "2024-05-07T03:00:00.000Z";

struct RentCreateShop : CreateShop {
  std::string customer = create_contact({{"fullName", "Bà Lan"}, {"phone", "0912345678"}});

  // A booking of the lines with the deposit: amounts add up, nothing paid
  // besides the deposit; the fields given override the defaults.
  TJson booking(const std::vector<TJson>& lines, double deposit, const TJson& extra = TJson::object()) {
    TJson body = sale(customer, lines,
                      {{"moneyPay", 0},
                       {"moneyFromCustomer", 0},
                       {"deliveringTime", kRentPickupTime},
                       {"appointmentTime", kRentBackTime},
                       {"extraInfo", {{"depositHoldDate", deposit}}}});
    for (auto it = extra.begin(); it != extra.end(); ++it) body[it.key()] = it.value();
    return body;
  }

  TJson rent(const TJson& body) { return post("/rentOrder/create", body); }
  TJson rented(const TJson& body) {
    TJson answer = rent(body);
    EXPECT_TRUE(ok(answer)) << answer.dump();
    return ok(answer) ? answer["order"] : TJson::object();
  }
  TJson update(const TJson& body) { return put("/rentOrder/update", body); }

  std::vector<Json> receipts_of(const std::string& order_id) {
    return rows("CashBooks", {StoreFilter::Eq("referFromId", order_id)});
  }
  // Rows of every table a rental's creation or edit writes, listeners
  // included, for "nothing written".
  std::vector<Json> snapshot() {
    std::vector<Json> all;
    for (const char* table : {"SellOrders", "SellLines", "CashBooks", "PayBooks", "Contacts", "Products",
                              "SettingShops", "ShiftLines"})
      all.push_back(Json(rows(table, {})));
    return all;
  }
};

}  // namespace mirel::test
