#pragma once
// A real server with a set-up shop for the rent routes. Rentals are seeded
// straight into its database (kindOfOrder 3, a customer of the shop, empty
// payment lists unless given), with readers of the rows the rent routes move:
// the order, its receipts, the money-source balances, shift lines and the
// pay book.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../import_export/import_fixture.hpp"
#include "text/json_fields.hpp"

namespace mirel::test {

inline const std::string kNoOrder = "Không tồn tại đơn hàng";
inline const std::string kBadStatus = "Trạng thái đơn hàng không hợp lệ";

struct RentShop : ImportShop {
  std::string customer = add_supplier("Khách Lan", "0911000001");

  // A rental of the customer made an hour ago (status 2, netAmount 500000);
  // the fields given override the defaults.
  std::string seed_rent(const Json& fields = Json::object()) {
    Json record = {{"shopId", session.shopId},
                   {"contactId", customer},
                   {"statusOfOrder", 2},
                   {"kindOfOrder", 3},
                   {"orderType", 3},
                   {"orderCode", "CT-ABCDEF"},
                   {"netAmount", 500000},
                   {"employeeId", session.ownerId},
                   {"time", time_from_now(-60)},
                   {"extraInfo",
                    {{"depositHoldDatePays", Json::array()},
                     {"pickupPays", Json::array()},
                     {"cashback", 0},
                     {"arrayCashback", Json::array()}}}};
    for (auto it = fields.begin(); it != fields.end(); ++it) record[it.key()] = it.value();
    return insert("SellOrders", record)["orderId"];
  }
  // A sale of the customer (kindOfOrder 1) in the given status.
  std::string seed_sale(int status) {
    return insert("SellOrders", {{"shopId", session.shopId},
                                 {"contactId", customer},
                                 {"statusOfOrder", status},
                                 {"kindOfOrder", 1},
                                 {"orderCode", "HD1"},
                                 {"netAmount", 500000},
                                 {"time", time_from_now(-60)}})["orderId"];
  }
  // An open cashier shift of the owner.
  void open_shift() {
    insert("Shifts", {{"shiftId", "SH1"}, {"shopId", session.shopId}, {"employeeId", session.ownerId}});
  }

  Json order(const std::string& id) { return rows("SellOrders", {StoreFilter::Eq("orderId", id)}).at(0); }
  std::vector<Json> receipts(const std::string& id) {
    return rows("CashBooks", {StoreFilter::Eq("referFromId", id)});
  }
  // The shop's balance of a money source (0 when it has none).
  double balance(const std::string& source) { return number_field(field_or_null(shop_row(), "mapSourceMoney"), source); }
  std::vector<Json> shift_lines() { return rows("ShiftLines"); }
  // Rows of every table a rent route writes, for "nothing written".
  std::vector<Json> snapshot() {
    std::vector<Json> all;
    for (const char* table :
         {"SellOrders", "SellLines", "OrderPays", "PayBooks", "CashBooks", "ShiftLines", "Contacts", "Shops"})
      all.push_back(Json(rows(table)));
    return all;
  }
};

}  // namespace mirel::test
