#pragma once
// A served shop for the export order tests: a single-unit product (stock 10
// at 5000) and a variant sold by the can (unitId 0) and the crate of 24
// (unitId 1), 48 cans in stock, with a body builder whose amounts add up.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "import_fixture.hpp"

namespace mirel::test {

inline constexpr const char* kExportRoute = "/exportOrder/order/export";

// A shop with a single-unit product (stock 10 at 5000) and a variant sold by
// the can (unitId 0) and the crate of 24 (unitId 1), 48 cans in stock.
struct ExportShop : ImportShop {
  std::string single, can, crate;

  ExportShop() {
    single = add_product("Bánh quy");
    set_product(single, {{"noInventory", 10}, {"priceCost", 5000}});
    TJson reply = post("/product/createGroup",
                       TJson::parse(make_group("Bia lon", {make_classify(Json::array(),
                                                                         {make_unit(0, "Lon", 1, {{"enableInventory", true}}),
                                                                          make_unit(1, "Thùng", 24, {{"enableInventory", true}})})})
                                        .dump()));
    EXPECT_EQ(reply.value("error", TJson("?")), nullptr) << reply.dump();
    for (const Json& row : rows("Products", {StoreFilter::Eq("productName", "Bia lon")})) {
      const bool by_crate = row["ratioToBaseUnit"] == 24;
      const std::string id = row["productId"].get<std::string>();
      (by_crate ? crate : can) = id;
      set_product(id, {{"noInventory", by_crate ? 2 : 48}, {"priceCost", by_crate ? 24000 : 1000}});
    }
  }

  void set_product(const std::string& id, const Json& changes) {
    update("Products", changes, {StoreFilter::Eq("productId", id)});
  }
  Json product(const std::string& id) { return rows("Products", {StoreFilter::Eq("productId", id)}).at(0); }

  // A body whose amounts add up: each line's amount is quantity x cost.
  TJson body(const std::vector<LineSpec>& lines) {
    double total = 0;
    TJson list = TJson::array();
    for (const LineSpec& line : lines) {
      total += line.quantity * line.priceCost;
      list.push_back({{"productId", line.productId},
                      {"quantity", line.quantity},
                      {"priceCost", line.priceCost},
                      {"netAmount", line.quantity * line.priceCost}});
    }
    return {{"productAmount", total}, {"netAmount", total}, {"time", time_from_now(-60)},
            {"note", "Hàng vỡ"},      {"classifyId", "lost"}, {"ExportLines", list}};
  }

  // What an export writes, for "nothing written".
  std::vector<TJson> written() {
    return {TJson(rows("ExportOrders").size()), TJson(rows("ExportLines").size()), TJson(rows("WareHouses").size()),
            TJson(product(single)["noInventory"]), TJson(product(can)["noInventory"]),
            TJson(product(crate)["noInventory"])};
  }
};

inline double shop_counter(ExportShop& shop, const char* key) { return read_json_f64(shop.shop_row()[key]); }


}  // namespace mirel::test
