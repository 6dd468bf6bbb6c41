#pragma once
// A shop with one customer and one stock-tracked product (10 in stock at a
// cost of 6000, sold at 10000), open sales of it seeded straight into the
// database, and the complete body PUT /sellOrder/update expects for them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sell_order_fixture.hpp"

namespace mirel::test {

inline constexpr const char* kUpdateOrderTime = "2026-05-07T03:00:00.000Z";
inline constexpr double kUnitPrice = 10000;

struct UpdateShop : SellOrderShop {
  std::string customer;
  std::string product;

  UpdateShop() {
    customer = create_contact({{"fullName", "An"}, {"phone", "0912345678"}});
    product = insert("Products", Json{{"shopId", session.shopId},
                                      {"productName", "Bút"},
                                      {"type", 1},
                                      {"classifyId", "c-but"},
                                      {"ratioToBaseUnit", 1},
                                      {"price", kUnitPrice},
                                      {"priceCost", 6000},
                                      {"enableInventory", true},
                                      {"noInventory", 10},
                                      {"noStoreNotSale", 0},
                                      {"active", true}})
                  .value("productId", "");
  }

  // A sale of `quantity` pens in the status, with its line and one payment
  // per amount (recorded in order, at the order's time); `fields` override.
  std::string seed_sale(int status, double quantity, std::vector<double> pays = {}, const Json& fields = {}) {
    const double amount = quantity * kUnitPrice;
    double paid = 0;
    for (double p : pays) paid += p;
    Json record = {{"contactId", customer},   {"statusOfOrder", status},      {"time", kUpdateOrderTime},
                   {"productAmount", amount}, {"netAmount", amount},          {"moneyPay", paid},
                   {"moneyDiscount", 0},      {"discountValue", 0},           {"moneyPromotion", 0},
                   {"transportFee", 0},       {"enableWholeSalePrice", false}};
    for (auto it = fields.begin(); it != fields.end(); ++it) record[it.key()] = it.value();
    const std::string order = seed_order(record);
    seed_line(order, {{"productId", product},
                      {"quantity", quantity},
                      {"priceReal", kUnitPrice},
                      {"price", kUnitPrice},
                      {"productAmount", amount},
                      {"classifyId", "c-but"},
                      {"ratioToBaseUnit", 1},
                      {"priceCost", 6000},
                      {"employeeId", "nv-1"},
                      {"orderStatus", status}});
    for (double p : pays) {
      insert("OrderPays", Json{{"shopId", session.shopId}, {"orderId", order}, {"amount", p}, {"time", kUpdateOrderTime}});
    }
    return order;
  }

  // The complete edit body: `quantity` pens at the unit price, amounts that
  // match; `fields` override.
  TJson update_body(const std::string& order, double quantity, const TJson& fields = TJson::object()) {
    const double amount = quantity * kUnitPrice;
    TJson body = {{"orderId", order},
                  {"contactId", customer},
                  {"enableWholeSalePrice", false},
                  {"moneyPromotion", 0},
                  {"moneyDiscount", 0},
                  {"discountValue", 0},
                  {"productAmount", amount},
                  {"netAmount", amount},
                  {"time", kUpdateOrderTime},
                  {"transportFee", 0},
                  {"SellLines", TJson::array({{{"productId", product},
                                               {"quantity", quantity},
                                               {"priceReal", kUnitPrice},
                                               {"price", kUnitPrice},
                                               {"productAmount", amount},
                                               {"discountValue", 0},
                                               {"employeeId", "nv-1"}}})}};
    for (auto it = fields.begin(); it != fields.end(); ++it) body[it.key()] = it.value();
    return body;
  }

  TJson update(const TJson& body) { return put("/sellOrder/update", body); }

  std::vector<Json> pays_of(const std::string& order) { return rows("OrderPays", {StoreFilter::Eq("orderId", order)}); }
  // Everything an edit may write for the order, to prove a refusal wrote
  // nothing.
  std::string footprint(const std::string& order) {
    return order_row(order).dump() + Json(lines_of(order)).dump() + Json(pays_of(order)).dump();
  }
};

inline std::string error_of(const TJson& answer) {
  if (!answer.is_object()) return "no JSON answer: " + answer.dump();
  return answer.value("error", TJson()).is_null() ? "ok" : answer.value("ms", std::string("?"));
}

}  // namespace mirel::test
