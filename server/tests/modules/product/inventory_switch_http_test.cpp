// The stock-keeping switch over HTTP: the unit rows each direction writes
// (costs from one unit's cost and each unit's ratio), a second enable that
// keeps the stock, the refusals, and what the warehouse and shop-settings
// listeners make of the two events.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modules/product/inventory_switch.hpp"
#include "product_fixture.hpp"
#include "product_tools_fixture.hpp"
#include "text/values.hpp"

using namespace mirel;
using namespace mirel::test;

namespace inventory_switch_test {

const Json kTwoUnits = Json::array({unit_entry(1, 1), unit_entry(2, 12)});

// Variant "cA": u1 (ratio 1) and u12 (ratio 12), an inactive unit row, and
// the group's other variant "cB".
void seed_variant(ProductToolsShop& shop, bool enabled, double stock) {
  const Json state = {{"enableInventory", enabled}, {"noInventory", stock}, {"priceCost", 500}};
  shop.add_unit("u1", "cA", 1, kTwoUnits, state);
  Json twelve = state;
  twelve["ratioToBaseUnit"] = 12;
  shop.add_unit("u12", "cA", 2, kTwoUnits, twelve);
  Json retired = state;
  retired["active"] = false;
  shop.add_unit("u-old", "cA", 1, kTwoUnits, retired);
  shop.add_unit("b1", "cB", 1, Json::array({unit_entry(1, 1)}), state);
}

std::int64_t count_warehouse_rows(ProductToolsShop& shop) {
  auto n = count_rows_where(shop.db, "WareHouses", {StoreFilter::Eq("shopId", shop.session.shopId)});
  EXPECT_TRUE(n);
  return n ? *n : -1;
}

double shop_counter(ProductToolsShop& shop, const char* name) { return read_json_f64(shop.shop_row()[name]); }

TEST(InventorySwitchHttp, EnableCostsEveryUnitFromOneUnitsCost) {
  struct Case {
    const char* name;
    const char* product;
    double cost;
    Json units;   // the variant's units list
    Json ratio;   // ratioToBaseUnit of the named row
    Json costs;   // priceCost of u1, u12 after
  };
  const std::vector<Case> cases = {
      {"base unit 10000", "u1", 10000, kTwoUnits, 1, Json::array({10000, 120000})},
      {"box of 12 at 120000", "u12", 120000, kTwoUnits, 12, Json::array({10000, 120000})},
      {"a fraction", "u1", 2.5, kTwoUnits, 1, Json::array({2.5, 30})},
      // Ratios that are 0, missing or no number read as 1: stock 0, never null.
      {"unusable unit ratios", "u1", 700,
       Json::array({{{"id", 1}, {"ratio", 0}}, {{"id", 2}, {"ratio", "abc"}}}), 1, Json::array({700, 700})},
      {"missing unit ratio", "u12", 700, Json::array({{{"id", 1}}, {{"id", 2}}}), 12, Json::array({700 / 12.0, 700 / 12.0})},
      {"unusable row ratio", "u12", 700, kTwoUnits, 0, Json::array({700, 8400})},
  };
  for (const Case& c : cases) {
    ProductToolsShop shop;
    seed_variant(shop, false, 0);
    for (const char* id : {"u1", "u12", "u-old"}) shop.set(id, {{"units", c.units}, {"noInventory", 9}});
    shop.set(c.product, {{"ratioToBaseUnit", c.ratio}});
    const Json other_before = shop.row("b1");

    TJson answer = shop.put("/product/enableInventory", {{"productId", c.product}, {"priceCost", c.cost}, {"noInventory", 50}});
    ASSERT_TRUE(ok(answer)) << c.name << answer.dump();
    EXPECT_EQ(sorted_texts(product_ids_of(answer["productUnits"])), (std::vector<std::string>{"u1", "u12"})) << c.name;
    for (int i = 0; i < 2; ++i) {
      const Json row = shop.row(i == 0 ? "u1" : "u12");
      EXPECT_EQ(row["priceCost"], c.costs[i]) << c.name << i;
      EXPECT_EQ(row["noInventory"], 0) << c.name << i;
      EXPECT_EQ(row["enableInventory"], true) << c.name << i;
    }
    EXPECT_EQ(shop.column("u-old", "enableInventory"), true) << c.name << ": same unit id, not active";
    EXPECT_EQ(shop.row("b1"), other_before) << c.name;
  }
}

TEST(InventorySwitchHttp, EnablingAnEnabledVariantKeepsItsStock) {
  ProductToolsShop shop;
  seed_variant(shop, true, 35);
  const Json before = shop.products();
  const Json counters = shop.shop_row();

  TJson answer = shop.put("/product/enableInventory", {{"productId", "u12"}, {"priceCost", 1}, {"noInventory", 0}});
  ASSERT_TRUE(ok(answer)) << answer.dump();
  EXPECT_EQ(sorted_texts(product_ids_of(answer["productUnits"])), (std::vector<std::string>{"u1", "u12"}));
  for (const TJson& row : answer["productUnits"]) EXPECT_EQ(row["noInventory"], 35);
  EXPECT_EQ(shop.products(), before);
  EXPECT_EQ(shop.shop_row(), counters) << "no event";
  EXPECT_EQ(count_warehouse_rows(shop), 0);
}

TEST(InventorySwitchHttp, DisableZeroesEveryUnitAndTheListenersFollow) {
  ProductToolsShop shop;
  seed_variant(shop, true, 35);
  shop.set("u1", {{"outOfStock", true}});
  const Json other_before = shop.row("b1");
  const double enabled = shop_counter(shop, "noProductEnableInventory");
  const double disabled = shop_counter(shop, "noProductDisableInventory");

  EXPECT_EQ(shop.put("/product/disableInventory", {{"productId", "u1"}}), kToolsOk);
  for (const char* id : {"u1", "u12", "u-old"}) {
    const Json row = shop.row(id);
    EXPECT_EQ(row["noInventory"], 0) << id;
    EXPECT_EQ(row["enableInventory"], false) << id;
    EXPECT_EQ(row["outOfStock"], false) << id;
    EXPECT_EQ(row["priceCost"], 500) << id;
  }
  EXPECT_EQ(shop.row("b1"), other_before);
  // The warehouse takes the named row's stock out as it was read.
  const Json movements = shop.table("WareHouses", "shopId");
  ASSERT_EQ(movements.size(), 1u);
  EXPECT_EQ(movements[0]["action"], 13);
  EXPECT_EQ(movements[0]["noQuantity"], 35);
  EXPECT_EQ(shop_counter(shop, "noProductEnableInventory"), enabled - 2);
  EXPECT_EQ(shop_counter(shop, "noProductDisableInventory"), disabled + 2);

  // Off already: nothing written, no event.
  const Json before = shop.products();
  const Json counters = shop.shop_row();
  EXPECT_EQ(shop.put("/product/disableInventory", {{"productId", "u12"}}), kToolsOk);
  EXPECT_EQ(shop.products(), before);
  EXPECT_EQ(shop.shop_row(), counters);
  EXPECT_EQ(count_warehouse_rows(shop), 1);

  // And on again: the counters move back; no stock, so no warehouse voucher.
  ASSERT_TRUE(ok(shop.put("/product/enableInventory", {{"productId", "u1"}, {"priceCost", 10}, {"noInventory", 0}})));
  EXPECT_EQ(shop_counter(shop, "noProductEnableInventory"), enabled);
  EXPECT_EQ(shop_counter(shop, "noProductDisableInventory"), disabled);
  EXPECT_EQ(count_warehouse_rows(shop), 1);
}

TEST(InventorySwitchHttp, EventPayloadsCarryTheRowAsReadAndAsEnabled) {
  ProductToolsShop shop;
  seed_variant(shop, true, 35);
  const Json read = shop.row("u12");
  const Session session{shop.session.shopId, shop.session.ownerId};
  recorded_events().clear();
  ASSERT_TRUE(disable_inventory(shop.db, session, "u12", kRecorder));
  Json enabled = shop.row("u12");
  ASSERT_TRUE(enable_inventory(shop.db, session, {"u12", 2400.5}, kRecorder));
  ASSERT_EQ(recorded_events().size(), 2u);

  const ModuleEvent& off = recorded_events()[0];
  EXPECT_EQ(off.name, "Disable_Inventory_Product");
  EXPECT_EQ(keys_of(off.payload), (std::vector<std::string>{"product", "employeeId", "time"}));
  EXPECT_EQ(off.payload["product"], read);
  EXPECT_EQ(off.payload["employeeId"], session.ownerId);

  const ModuleEvent& on = recorded_events()[1];
  EXPECT_EQ(on.name, "Enable_Inventory_Product");
  EXPECT_EQ(keys_of(on.payload), (std::vector<std::string>{"product", "time", "productBeforeUpdate"}));
  enabled["priceCost"] = 2400.5;
  enabled["noInventory"] = 0;
  enabled["enableInventory"] = true;
  EXPECT_EQ(on.payload["product"], enabled);
  EXPECT_EQ(on.payload["productBeforeUpdate"], on.payload["product"]);
}

TEST(InventorySwitchHttp, RefusalsLeaveNothingBehind) {
  ProductToolsShop shop;
  seed_variant(shop, true, 35);
  shop.add("combo", {{"type", 4}, {"enableInventory", true}});
  shop.add("combo-text", {{"type", "4"}, {"enableInventory", false}});
  shop.add("gone", {{"active", false}, {"enableInventory", true}});
  shop.add("foreign", {{"shopId", kOtherShopId}, {"enableInventory", true}});
  const TJson no_disable = refusal("Không thể tắt quản lý tồn kho cho sản phẩm loại combo");
  const TJson no_enable = refusal("Không thể đặt tồn kho cho sản phẩm loại combo");

  shop.expect_refusals("/product/disableInventory", {{"productId", "u1"}},
                       {{Json::object(), kToolsValidate},
                        {Json::array(), kToolsValidate},
                        {{{"productId", ""}}, kToolsValidate},
                        {{{"productId", 5}}, kToolsValidate},
                        {{{"productId", "combo"}}, no_disable},
                        {{{"productId", "combo-text"}}, no_disable},
                        {{{"productId", "gone"}}, kToolsMissingProduct},
                        {{{"productId", "foreign"}}, kToolsMissingProduct}});
  const Json enable = {{"productId", "u1"}, {"priceCost", 1000}, {"noInventory", 0}};
  auto with = [&](const char* key, Json value) {
    Json body = enable;
    if (value.is_discarded()) body.erase(key);
    else body[key] = std::move(value);
    return body;
  };
  const Json gone(Json::value_t::discarded);
  shop.set("u1", {{"enableInventory", false}});
  shop.expect_refusals("/product/enableInventory", enable,
                       {{with("productId", gone), kToolsValidate},
                        {with("priceCost", "1000"), kToolsValidate},
                        {with("priceCost", gone), kToolsValidate},
                        {with("priceCost", nullptr), kToolsValidate},
                        {with("noInventory", gone), kToolsValidate},
                        {with("noInventory", "0"), kToolsValidate},
                        {with("productId", "combo"), no_enable},
                        {with("productId", "combo-text"), no_enable},
                        {with("productId", "gone"), kToolsMissingProduct},
                        {with("productId", "foreign"), kToolsMissingProduct}});
}

}  // namespace inventory_switch_test
