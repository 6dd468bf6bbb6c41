#pragma once
// A real server with a set-up shop for the pay-book and cash-book routes:
// contacts, debts, orders and vouchers seeded straight into its database,
// and readers of what the routes wrote.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "contact_fixture.hpp"
#include "modules/money/book_kinds.hpp"

namespace mirel::test {

inline const std::string kCashSourceId(kCashSource);
inline const std::string kBankSourceId(kBankSource);
// The day the pay-book tests enter their debts.
inline const std::string kDay = "2024-05-01T03:00:00.000Z";

// One request of a table of answers: the route, its body and the whole reply.
struct RouteCase {
  const char* name;
  const char* route;
  TJson body;
  TJson answer;
};

// POST /paybook/create of a debt paid from the cash source, in `shop`'s
// session; the new entry's id.
inline std::string post_debt(ShopFixture& shop, const std::string& contact_id, int type, double amount,
                             const std::string& time) {
  TJson reply = shop.post("/paybook/create", {{"contactId", contact_id},
                                              {"type", type},
                                              {"amount", amount},
                                              {"time", time},
                                              {"typeOfMoneyId", kCashSourceId}});
  EXPECT_TRUE(ok(reply)) << "paybook create " << reply.dump();
  return reply.contains("payBook") ? reply["payBook"].value("payBookId", "") : "";
}

struct PayBookShop : ContactShop {
  // An active contact of the shop.
  std::string seed_contact(const std::string& name, const Json& fields = Json::object()) {
    Json record = {{"shopId", session.shopId}, {"fullName", name}, {"phone", "0901234567"}, {"active", true}};
    for (auto it = fields.begin(); it != fields.end(); ++it) record[it.key()] = it.value();
    return insert("Contacts", record).value("contactId", "");
  }

  // A live PayBooks entry of the shop: remain = amount unless given.
  std::string seed_entry(const std::string& contact_id, int type, double amount, const std::string& time,
                         const Json& fields = Json::object()) {
    Json record = {{"shopId", session.shopId},
                   {"contactId", contact_id},
                   {"type", type},
                   {"amount", amount},
                   {"remain", amount},
                   {"paid", 0},
                   {"time", time},
                   {"aliveStatus", 1},
                   {"employeeId", session.ownerId}};
    for (auto it = fields.begin(); it != fields.end(); ++it) record[it.key()] = it.value();
    return insert("PayBooks", record).value("payBookId", "");
  }

  std::string create_debt(const std::string& contact_id, int type, double amount, const std::string& time) {
    return post_debt(*this, contact_id, type, amount, time);
  }

  // The body to the route with the route's method: PUT for updates, DELETE
  // for deletes and cancels, POST for the rest.
  TJson send(const std::string& path, const TJson& body) {
    if (path.ends_with("/update")) return put(path, body);
    if (path.ends_with("/delete") || path.find("/cancel") != std::string::npos) return del(path, body);
    return post(path, body);
  }

  Json entry(const std::string& id) { return row("PayBooks", id); }
  bool entry_exists(const std::string& id) { return !rows("PayBooks", {StoreFilter::Eq("payBookId", id)}).empty(); }
  std::vector<Json> entries_of_type(int type) { return rows("PayBooks", {StoreFilter::Eq("type", type)}); }

  // The balance of a money source in the shop's mapSourceMoney (0 when missing).
  double balance(const std::string& source) {
    Json map = shop().value("mapSourceMoney", Json::object());
    return map.contains(source) && map[source].is_number() ? map[source].get<double>() : 0.0;
  }
};

}  // namespace mirel::test
