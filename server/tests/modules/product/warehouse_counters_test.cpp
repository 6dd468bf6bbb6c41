// GET /product/warehouseDataV32 over HTTP: the fourteen figures in their
// order, the stock and unit rules, the filter and search, and the columns
// whose stored type is refused.
#include <gtest/gtest.h>

#include "../product/product_list_fixture.hpp"

using namespace mirel;
using namespace mirel::test;

namespace {

// The counters of a shop without rows, with the given figures set in place.
TJson counters(const TJson& figures = TJson::object()) {
  TJson data = {{"noUnitProduct", 0},        {"costWareHouse", 0},       {"noQuantityWareHouse", 0},
                {"noProductStocking", 0},    {"noProductOutOfStock", 0}, {"noProductArriving", 0},
                {"noQuantityArriving", 0},   {"noProductPromotion", 0},  {"noProductNoPriceCost", 0},
                {"noProductPublicOnWeb", 0}, {"noProductEnableInventory", 0}, {"noProductDisableInventory", 0},
                {"noReservation", 0},        {"netAmount", 0}};
  for (auto it = figures.begin(); it != figures.end(); ++it) data[it.key()] = it.value();
  return TJson{{"error", nullptr}, {"warehouseData", data}};
}

// Each case's rows carry its name as categoryId, so one shop holds them
// all; every case also holds an inactive row that must never count.
TEST(WarehouseCounters, FiguresOfEachCase) {
  ProductListShop shop;
  auto add = [&](const std::string& id, const std::string& category, Json row) {
    row["categoryId"] = category;
    shop.add(id, row);
  };
  const Json kept = {{"enableInventory", true}, {"priceCost", 1}, {"publicOnWeb", false}};
  auto kept_with = [&](Json extra) {
    Json row = kept;
    for (auto it = extra.begin(); it != extra.end(); ++it) row[it.key()] = it.value();
    return row;
  };
  for (const char* category : {"empty", "stock", "units", "promotion", "published", "half", "whole"})
    add(std::string("dead-") + category, category,
        kept_with({{"active", false}, {"noInventory", 1000}, {"noReservation", 9}, {"orderInGroup", 1}}));

  // Stock rules: on hand above what is held back; held back null: above 0.
  add("s1", "stock", kept_with({{"noInventory", 5}, {"noStoreNotSale", 5}}));
  add("s2", "stock", kept_with({{"noInventory", 5}, {"noStoreNotSale", nullptr}}));
  add("s3", "stock", kept_with({{"noInventory", nullptr}}));
  add("s4", "stock", {{"outOfStock", nullptr}, {"publicOnWeb", false}, {"noReservation", 2}});
  add("s5", "stock", {{"outOfStock", true}, {"publicOnWeb", false}, {"noReservation", 1.5}});
  // Only the base unit adds stock value; both add what is arriving.
  add("u0", "units", kept_with({{"groupId", "U"}, {"priceCost", 10}, {"price", 20}, {"noInventory", 4}, {"noArriving", 2},
                               {"textSearch", "u0 xanh"}}));
  add("u1", "units",
      kept_with({{"groupId", "U"}, {"unitId", 1}, {"priceCost", 100}, {"price", 200}, {"noInventory", 1}, {"noArriving", 3}}));
  // A promotion of 0 is none.
  add("p0", "promotion", kept_with({{"price", 100}, {"pricePromotion", 0}, {"noInventory", 3}}));
  add("p1", "promotion", kept_with({{"price", 100}, {"pricePromotion", 80}, {"noInventory", 3}}));
  // A published group counts once, by its first row.
  for (int i = 1; i <= 3; ++i)
    add("g" + std::to_string(i), "published", {{"groupId", "G"}, {"orderInGroup", i}, {"publicOnWeb", true}});
  add("h1", "published", {{"orderInGroup", 1}, {"publicOnWeb", false}, {"categories", Json::array({"units"})}});
  add("f1", "half", kept_with({{"priceCost", 0.5}, {"noInventory", 3}}));
  add("f2", "whole", kept_with({{"priceCost", 1.5}, {"noInventory", 2}}));

  const std::pair<std::string, TJson> cases[] = {
      {"empty", counters()},
      {"stock", counters({{"noUnitProduct", 5}, {"costWareHouse", 10}, {"noQuantityWareHouse", 10},
                          {"noProductStocking", 2}, {"noProductOutOfStock", 3}, {"noProductNoPriceCost", 2},
                          {"noProductEnableInventory", 3}, {"noProductDisableInventory", 2},
                          {"noReservation", 3.5}})},
      {"units", counters({{"noUnitProduct", 2}, {"costWareHouse", 40}, {"noQuantityWareHouse", 4},
                          {"noProductStocking", 2}, {"noProductArriving", 2}, {"noQuantityArriving", 5},
                          {"noProductEnableInventory", 2}, {"netAmount", 80}})},
      {"promotion", counters({{"noUnitProduct", 2}, {"costWareHouse", 6}, {"noQuantityWareHouse", 6},
                              {"noProductStocking", 2}, {"noProductPromotion", 1}, {"noProductEnableInventory", 2},
                              {"netAmount", 540}})},
      {"published", counters({{"noUnitProduct", 4}, {"noProductStocking", 4}, {"noProductNoPriceCost", 4},
                              {"noProductPublicOnWeb", 1}, {"noProductDisableInventory", 4}})},
      {"half", counters({{"noUnitProduct", 1}, {"costWareHouse", 1.5}, {"noQuantityWareHouse", 3},
                         {"noProductStocking", 1}, {"noProductEnableInventory", 1}})},
      {"whole", counters({{"noUnitProduct", 1}, {"costWareHouse", 3}, {"noQuantityWareHouse", 2},
                          {"noProductStocking", 1}, {"noProductEnableInventory", 1}})},
  };
  for (const auto& [category, expected] : cases) {
    TJson reply = shop.get("/product/warehouseDataV32?categoryId=" + category);
    EXPECT_EQ(reply.dump(), expected.dump()) << category;  // key order and integer/float kinds too
  }
  // No category: every active row of the shop; a filter and a search of two
  // words (whose ranking is dropped) narrow it.
  EXPECT_EQ(shop.get("/product/warehouseDataV32?categoryId=")["warehouseData"]["noUnitProduct"], 15);
  EXPECT_EQ(shop.get("/product/warehouseDataV32?filter=%7B%22inventoryStatus%22%3Afalse%7D")["warehouseData"]
                    ["noUnitProduct"],
            6);  // {"inventoryStatus":false}
  EXPECT_EQ(shop.get("/product/warehouseDataV32?filter=%7B&textSearch=xanh%20u0")["warehouseData"]["noUnitProduct"], 1);
  EXPECT_EQ(shop.server->get("/product/warehouseDataV32"), (TJson{{"error", "not auth"}}));
}

TEST(WarehouseCounters, StrictColumnsRefuseOtherTypesTheRestCountAsNull) {
  ProductListShop shop;
  shop.add("lenient", {{"categoryId", "lenient"}, {"enableInventory", true}, {"priceCost", 2}, {"noInventory", 4}});
  shop.store_raw("lenient", "noInventory", std::string("many"));
  shop.store_raw("lenient", "publicOnWeb", std::string("yes"));
  EXPECT_EQ(shop.get("/product/warehouseDataV32?categoryId=lenient").dump(),
            counters({{"noUnitProduct", 1}, {"noProductOutOfStock", 1}, {"noProductEnableInventory", 1}}).dump());

  const std::tuple<std::string, std::string, SqlValue> refused[] = {
      {"promo", "pricePromotion", std::string("abc")},
      {"unit", "unitId", 1.5},
      {"order", "orderInGroup", std::string("first")},
  };
  for (const auto& [id, column, value] : refused) {
    shop.add(id, {{"categoryId", id}});
    shop.store_raw(id, column, value);
    EXPECT_EQ(shop.get("/product/warehouseDataV32?categoryId=" + id), refusal(kInvalidDataMessage)) << column;
    EXPECT_NE(shop.server->err().find("DB_ERROR: Invalid column type at index "), std::string::npos) << column;
    EXPECT_NE(shop.server->err().find("name: " + column), std::string::npos) << column;
  }
}

}  // namespace
