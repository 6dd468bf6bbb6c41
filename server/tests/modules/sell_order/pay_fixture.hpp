#pragma once
// A real server with a set-up shop for the order-payment routes: import
// orders made through the import routes, sales and returns seeded straight
// into its database (with their customers, payments and book entries), and
// readers of the rows a payment or its deletion moves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../import_export/import_fixture.hpp"

namespace mirel::test {

struct PayShop : ImportShop {
  std::string customer = add_supplier("Khách Lan", "0911000001");

  // A SellOrders row of the customer, created an hour ago; the fields given
  // override the defaults.
  std::string seed_sale(const Json& fields = Json::object()) {
    Json record = {
        {"shopId", session.shopId}, {"contactId", customer}, {"statusOfOrder", 2}, {"kindOfOrder", 1},
        {"orderCode", "HD7"},       {"netAmount", 500000},   {"moneyPay", 0},      {"time", time_from_now(-60)}};
    for (auto it = fields.begin(); it != fields.end(); ++it) record[it.key()] = it.value();
    return insert("SellOrders", record)["orderId"];
  }
  // An import order of the customer through the import route (status 2,
  // nothing paid), its netAmount as given.
  std::string make_import(double net) {
    const std::string product = add_product("Hàng " + std::to_string(++products_));
    return create_order(order_body(customer, {{product, 1, net}}))["orderId"];
  }
  Json seed_pay(const std::string& order, const Json& fields) {
    Json record = {{"shopId", session.shopId}, {"orderId", order}, {"typeOfMoneyId", "cash"}};
    for (auto it = fields.begin(); it != fields.end(); ++it) record[it.key()] = it.value();
    return insert("OrderPays", record);
  }

  TJson pay(const TJson& body) { return post("/orderPay/pay", body); }
  TJson delete_pay(const std::string& id) { return del("/orderPay/delete", {{"orderPayId", id}}); }

  Json sale(const std::string& id) { return rows("SellOrders", {StoreFilter::Eq("orderId", id)}).at(0); }
  std::vector<Json> pays_of(const std::string& order) { return rows("OrderPays", {StoreFilter::Eq("orderId", order)}); }
  std::vector<Json> books_of(const char* table, const std::string& order) {
    return rows(table, {StoreFilter::Eq("referFromId", order)});
  }
  Json contact_row() { return rows("Contacts", {StoreFilter::Eq("contactId", customer)}).at(0); }
  // Rows of every table a payment or its deletion writes, for "nothing written".
  std::vector<Json> snapshot() {
    std::vector<Json> all;
    for (const char* table :
         {"SellOrders", "ImportOrders", "OrderPays", "PayBooks", "CashBooks", "ShiftLines", "Contacts", "Shops"})
      all.push_back(Json(rows(table)));
    return all;
  }

 private:
  int products_ = 0;
};

// The body of POST /orderPay/pay: a cash payment of `amount` for the order.
inline TJson pay_body(const std::string& order, double amount, const char* kind = "Sell_Order") {
  return {{"orderId", order}, {"typeOfMoneyId", "cash"}, {"moneyPay", amount}, {"orderName", kind}};
}

}  // namespace mirel::test
