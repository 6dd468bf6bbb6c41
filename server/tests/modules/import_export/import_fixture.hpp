#pragma once
// A real server with a set-up shop for the import order routes: products
// made through the product routes, suppliers and other modules' rows seeded
// straight into the server's database, and builders of order bodies whose
// amounts add up.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "../product/product_fixture.hpp"
#include "shop_fixture.hpp"
#include "store/records.hpp"
#include "text/time.hpp"
#include "text/values.hpp"

namespace mirel::test {

// One line of a body: a product, its quantity and cost price.
struct LineSpec {
  std::string productId;
  double quantity;
  double priceCost;
};

// Canonical time text `minutes` from now (negative: in the past).
inline std::string time_from_now(double minutes) {
  auto now = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
                 .count();
  return *format_time_millis(now + static_cast<std::int64_t>(minutes * 60000));
}

struct ImportShop : ShopFixture {
  // A product group of one base unit that keeps stock; gives its productId.
  std::string add_product(const std::string& name, Json unit_extra = {{"enableInventory", true}}) {
    TJson reply = post("/product/createGroup", TJson::parse(make_simple_group(name, std::move(unit_extra)).dump()));
    EXPECT_EQ(reply.value("error", TJson("?")), nullptr) << reply.dump();
    return reply["rootProduct"].value("productId", "");
  }

  DbConn db() { return open_server_db(*server); }

  // A supplier of the shop (active unless said); gives its contactId.
  std::string add_supplier(const std::string& name, const std::string& phone, Json extra = Json::object()) {
    Json row = {
        {"shopId", session.shopId}, {"fullName", name}, {"phone", phone}, {"active", true}, {"isSupplier", true}};
    for (auto it = extra.begin(); it != extra.end(); ++it) row[it.key()] = it.value();
    return insert(kContacts, row)["contactId"];
  }

  // The writes beside the running server take the write lock first (a
  // deferred transaction that has read is refused at once when the server
  // committed in between, instead of waiting).
  Json insert(std::string_view table, const Json& row) {
    DbConn conn = db();
    auto tx = Transaction::begin_immediate(conn);
    EXPECT_TRUE(tx);
    if (!tx) return Json();
    auto inserted = insert_row(conn, table, row);
    EXPECT_TRUE(inserted) << inserted.error().text();
    EXPECT_TRUE(tx->commit());
    return inserted ? *inserted : Json();
  }
  void update(std::string_view table, const Json& changes, std::vector<StoreFilter> where) {
    DbConn conn = db();
    auto tx = Transaction::begin_immediate(conn);
    EXPECT_TRUE(tx);
    if (!tx) return;
    auto n = update_rows(conn, table, changes, std::move(where));
    EXPECT_TRUE(n && *n >= 1) << (n ? "no row matched" : n.error().text());
    EXPECT_TRUE(tx->commit());
  }
  std::vector<Json> rows(std::string_view table, std::vector<StoreFilter> where = {}) {
    DbConn conn = db();
    auto found = select_rows(conn, table, StoreQuery{.filters = std::move(where)});
    EXPECT_TRUE(found) << found.error().text();
    return found ? *found : std::vector<Json>{};
  }
  Json order_row(const std::string& order_id) {
    auto found = rows("ImportOrders", {StoreFilter::Eq("orderId", order_id)});
    return found.empty() ? Json() : found.front();
  }
  Json shop_row() { return rows("Shops", {StoreFilter::Eq("shopId", session.shopId)}).at(0); }
  void set_shop(const Json& changes) { update("Shops", changes, {StoreFilter::Eq("shopId", session.shopId)}); }
  void set_order(const std::string& order_id, const Json& changes) {
    update("ImportOrders", changes, {StoreFilter::Eq("orderId", order_id)});
  }
  // Rows of the three tables an import order writes, for "nothing written".
  std::vector<std::size_t> written_counts() {
    return {rows("ImportOrders").size(), rows("ImportLines").size(), rows("OrderPays").size()};
  }

  // A create body whose amounts add up: productAmount = sum of the lines,
  // netAmount = productAmount + fee, each line's netAmount its share.
  TJson order_body(const std::string& supplier, const std::vector<LineSpec>& lines, double money_pay = 0,
                   double fee = 0) {
    double product_amount = 0;
    for (const LineSpec& line : lines) product_amount += line.quantity * line.priceCost;
    const double net = product_amount + fee;
    TJson body_lines = TJson::array();
    for (const LineSpec& line : lines) {
      const double amount = line.quantity * line.priceCost;
      body_lines.push_back({{"productId", line.productId},
                            {"quantity", line.quantity},
                            {"priceCost", line.priceCost},
                            {"productAmount", amount},
                            {"netAmount", product_amount == 0 ? net / lines.size() : amount / product_amount * net}});
    }
    return {{"contactId", supplier},      {"discountType", "%"},
            {"discountValue", 0},         {"productAmount", product_amount},
            {"netAmount", net},           {"moneyPay", money_pay},
            {"moneyDiscount", 0},         {"typeOfMoneyId", "cash"},
            {"time", time_from_now(-60)}, {"fee", fee},
            {"note", "Giao sáng"},        {"ImportLines", body_lines}};
  }

  // A PUT /importOrder/changePrice body of stored lines (productId,
  // quantity, priceCost) at new prices, without discount or fee: each line's
  // amounts its quantity times its price, the order's their sum.
  static TJson reprice_body(const std::string& order_id, const std::vector<LineSpec>& lines) {
    TJson body = {{"orderId", order_id}, {"moneyDiscount", 0}, {"fee", 0}, {"ImportLines", TJson::array()}};
    double total = 0;
    for (const LineSpec& line : lines) {
      const double amount = line.quantity * line.priceCost;
      total += amount;
      body["ImportLines"].push_back({{"productId", line.productId},
                                     {"quantity", line.quantity},
                                     {"priceCost", line.priceCost},
                                     {"productAmount", amount},
                                     {"netAmount", amount}});
    }
    body["productAmount"] = total;
    body["netAmount"] = total;
    return body;
  }

  // Creates an order through the route; gives the answer's `order`.
  TJson create_order(const TJson& body) {
    TJson reply = post("/importOrder/order/import", body);
    EXPECT_EQ(reply.value("error", TJson("?")), nullptr) << reply.dump();
    return reply["order"];
  }

  static constexpr std::string_view kContacts = "Contacts";
};

inline const std::string kValidateMessage = "Dữ liệu không hợp lệ";

}  // namespace mirel::test
