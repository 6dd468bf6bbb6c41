#pragma once
// A shop whose server clock stands still on 7 May 2024 (10:00 local), with
// catalogue rows seeded straight into its database and builders of create
// bodies whose amounts add up.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "sell_order_fixture.hpp"

namespace mirel::test {

inline constexpr std::int64_t kCreateNowMs = 1'715'050'800'000;  // 2024-05-07T03:00:00.000Z
inline const std::string kSaleTime = "2024-05-07T02:00:00.000Z";
inline const std::string kCashMoney = "5be899f0-d00b-5992-8d6e-0f4da70c5d86";

// Set before the server starts (the child inherits the environment), cleared
// after the test.
struct FixedServerClock {
  FixedServerClock() { ::setenv("MIREL_TEST_NOW_MS", std::to_string(kCreateNowMs).c_str(), 1); }
  ~FixedServerClock() { ::unsetenv("MIREL_TEST_NOW_MS"); }
};

struct CreateShop : FixedServerClock, SellOrderShop {
  // A stock-tracked product of its own classify and one unit (ratio 1, type 1).
  std::string product(const std::string& name, double stock, double cost, const Json& extra = Json::object()) {
    Json row = {{"shopId", session.shopId},
                {"productName", name},
                {"classifyId", "c-" + name},
                {"unit", "Cái"},
                {"enableInventory", true},
                {"noInventory", stock},
                {"priceCost", cost},
                {"price", 0},
                {"type", 1},
                {"unitId", 0},
                {"units", {{{"id", 0}, {"label", "Cái"}, {"ratio", 1}}}}};
    for (auto it = extra.begin(); it != extra.end(); ++it) row[it.key()] = it.value();
    return insert("Products", row).value("productId", "");
  }

  static TJson line(const std::string& product_id, double quantity, double price) {
    return {{"productId", product_id},
            {"quantity", quantity},
            {"price", price},
            {"priceReal", price},
            {"productAmount", quantity * price}};
  }

  // A counter sale paid in full: productAmount and netAmount the line sum.
  TJson sale(const std::string& contact_id, const std::vector<TJson>& lines, const TJson& extra = TJson::object()) {
    double sum = 0;
    for (const TJson& l : lines) sum += l["productAmount"].get<double>();
    TJson body = {{"enableWholeSalePrice", false},
                  {"enableDelivery", false},
                  {"contactId", contact_id},
                  {"discountType", "$"},
                  {"discountValue", 0},
                  {"moneyPromotion", 0},
                  {"moneyDiscount", 0},
                  {"productAmount", sum},
                  {"netAmount", sum},
                  {"time", kSaleTime},
                  {"transportFee", 0},
                  {"moneyPay", sum},
                  {"moneyFromCustomer", sum},
                  {"typeOfMoneyId", kCashMoney},
                  {"SellLines", lines}};
    for (auto it = extra.begin(); it != extra.end(); ++it) body[it.key()] = it.value();
    return body;
  }

  // The complete edit body (PUT /sellOrder/update) of a sale of the contact:
  // its lines replaced by `lines`, the amounts their sum, nothing more paid.
  static TJson edit_body(const std::string& order_id, const std::string& contact_id, const std::vector<TJson>& lines) {
    double sum = 0;
    for (const TJson& l : lines) sum += l["productAmount"].get<double>();
    return {{"orderId", order_id},   {"contactId", contact_id}, {"enableWholeSalePrice", false},
            {"moneyPromotion", 0},   {"moneyDiscount", 0},      {"discountValue", 0},
            {"discountType", "$"},   {"productAmount", sum},    {"netAmount", sum},
            {"time", kSaleTime},     {"transportFee", 0},       {"SellLines", lines}};
  }

  TJson create(const TJson& body) { return post("/sellOrder/create", body); }
  // The new order of a successful create (a failure is reported).
  TJson created(const TJson& body) {
    TJson answer = create(body);
    EXPECT_TRUE(ok(answer)) << answer.dump();
    return ok(answer) ? answer["order"] : TJson::object();
  }

  std::int64_t orders() { return count("SellOrders"); }
  std::int64_t written_rows() { return count("SellOrders") + count("SellLines") + count("OrderPays"); }
  double stock_of(const std::string& product_id) { return number_of(row("Products", product_id), "noInventory"); }
};

}  // namespace mirel::test
