#pragma once
// A real server with a set-up shop, and orders, lines, payments and pay-book
// entries seeded straight into its database for the sell-order routes.
#include <gtest/gtest.h>

#include <string>

#include "contact_fixture.hpp"

namespace mirel::test {

struct SellOrderShop : ContactShop {
  // A SellOrders row of the shop; the fields given override the defaults.
  std::string seed_order(const Json& fields = Json::object()) {
    Json record = {{"shopId", session.shopId}, {"statusOfOrder", 1}, {"kindOfOrder", 1}, {"orderCode", "HD-TEST"}};
    for (auto it = fields.begin(); it != fields.end(); ++it) record[it.key()] = it.value();
    return insert("SellOrders", record).value("orderId", "");
  }
  std::string seed_line(const std::string& order_id, const Json& fields = Json::object()) {
    Json record = {{"shopId", session.shopId}, {"orderId", order_id}, {"quantity", 1}};
    for (auto it = fields.begin(); it != fields.end(); ++it) record[it.key()] = it.value();
    return insert("SellLines", record).value("orderLineId", "");
  }
  Json order_row(const std::string& id) { return row("SellOrders", id); }
  std::vector<Json> lines_of(const std::string& order_id) {
    return rows("SellLines", {StoreFilter::Eq("orderId", order_id)});
  }
};

// Ten o'clock on day d of January 2025.
inline std::string day(int d) { return "2025-01-" + std::string(d < 10 ? "0" : "") + std::to_string(d) + "T10:00:00.000Z"; }

}  // namespace mirel::test
