#pragma once
// A real server with a set-up shop for the stock-check routes: products made
// through the product routes with their stock seeded in the server's
// database, check bodies, and readers of the rows a check leaves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../import_export/import_fixture.hpp"
#include "query_text.hpp"

namespace mirel::test {

struct CheckShop : ImportShop {
  // A base-unit product that keeps stock, with `stock` in hand.
  std::string stocked(const std::string& name, double stock, double cost = 1000) {
    std::string id = add_product(name);
    set_product(id, {{"noInventory", stock}, {"priceCost", cost}});
    return id;
  }
  void set_product(const std::string& id, const Json& changes) {
    update("Products", changes, {StoreFilter::Eq("productId", id)});
  }
  Json product(const std::string& id) { return rows("Products", {StoreFilter::Eq("productId", id)}).at(0); }
  double stock(const std::string& id) { return product(id)["noInventory"].get<double>(); }

  // A group of one classify in two units (Cái, and Hộp of 10); gives the
  // productId of the unit `unit_id`.
  std::string boxed(const std::string& name, int unit_id) {
    Json units = {make_unit(0, "Cái", 1, {{"enableInventory", true}}),
                  make_unit(1, "Hộp", 10, {{"enableInventory", true}})};
    Json group = make_group(name, {make_classify(Json::array(), {units[0], units[1]})});
    TJson reply = post("/product/createGroup", TJson::parse(group.dump()));
    EXPECT_TRUE(ok(reply)) << reply.dump();
    const std::string group_id = reply["rootProduct"].value("groupId", "");
    auto found = rows("Products", {StoreFilter::Eq("groupId", group_id), StoreFilter::Eq("unitId", unit_id)});
    return found.empty() ? std::string() : found.front()["productId"].get<std::string>();
  }

  TJson create(const TJson& body) { return post("/checkInventory/create", body); }
  // Creates through the route; gives the answer's `order`.
  TJson created(const TJson& body) {
    TJson reply = create(body);
    EXPECT_TRUE(ok(reply)) << reply.dump();
    return reply["order"];
  }
  Json check_row(const std::string& check_id) {
    auto found = rows("CheckInventories", {StoreFilter::Eq("checkId", check_id)});
    return found.empty() ? Json() : found.front();
  }
  // The stock-check vouchers (kind 81), goods in first.
  std::vector<Json> check_vouchers() {
    auto found = rows("WareHouses", {StoreFilter::Eq("action", 81)});
    std::sort(found.begin(), found.end(), [](const Json& a, const Json& b) { return a["type"] > b["type"]; });
    return found;
  }
  std::vector<Json> voucher_lines(const Json& voucher) {
    return rows("WareHouseLines", {StoreFilter::Eq("warehouseId", voucher["warehouseId"])});
  }
  // Rows of the tables a check touches, for "nothing written".
  std::vector<std::size_t> written_counts() {
    return {rows("CheckInventories").size(), rows("WareHouses").size(), rows("WareHouseLines").size()};
  }
};

inline TJson check_line(const std::string& product_id, TJson quantity, TJson app_inventory) {
  return {{"productId", product_id}, {"quantity", std::move(quantity)}, {"appInventory", std::move(app_inventory)}};
}

inline TJson check_body(TJson status, TJson lines, TJson extra = TJson::object()) {
  TJson body = {{"status", std::move(status)}, {"lines", std::move(lines)}};
  for (auto it = extra.begin(); it != extra.end(); ++it) body[it.key()] = it.value();
  return body;
}

}  // namespace mirel::test
