// The product record helpers the listener and the product tools share, the
// sell prices a receipt sets, and the rule that a failing event leaves none
// of its writes while the other listeners still run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "listener_fixture.hpp"
#include "modules/product/product_table.hpp"
#include "text/json_fields.hpp"

using namespace mirel;
using mirel::test::ProductListenerTest;

namespace {

class ProductRecordHelpers : public ProductListenerTest {};

TEST_F(ProductRecordHelpers, IncrementsStartFromZeroAndNeverWriteNull) {
  ASSERT_TRUE(increment_product_fields(conn, {{"priceImport", 5}, {"noSold", 2}}, "A0"));
  Json row = product("A0");
  EXPECT_EQ(row["priceImport"], 5);  // the column held NULL
  EXPECT_EQ(row["noSold"], 2);
  ASSERT_TRUE(increment_product_fields(conn, {{"noSold", std::nan("")}, {"noArriving", INFINITY}}, "A0"));
  row = product("A0");
  EXPECT_EQ(row["noSold"], 2);
  EXPECT_EQ(row["noArriving"], 0);
  ASSERT_TRUE(increment_product_fields(conn, {{"noSold", 1}}, "no-such-row"));
}

TEST_F(ProductRecordHelpers, ClassifyUnitUpdateMatchesNullUnitExactly) {
  ASSERT_TRUE(insert_row(conn, "Products",
                         Json{{"productId", "AN"},
                              {"shopId", "S"},
                              {"classifyId", "cA"},
                              {"unitId", nullptr},
                              {"updatedAt", mirel::test::kOldStamp}}));
  const auto before = all_products();
  auto changed = update_products_by_classify_unit(conn, Json{{"noInventory", 7}}, "S", "cA", nullptr);
  ASSERT_TRUE(changed);
  EXPECT_EQ(*changed, 1);
  expect_changes(changes_between(before, all_products()), Json::parse(R"({"AN": {"noInventory": 7}})"), {});
  // An empty change set still stamps the rows it matches.
  const auto again = all_products();
  ASSERT_TRUE(update_products_by_classify_unit(conn, Json::object(), "S", "cA", 1));
  expect_changes(changes_between(again, all_products()), Json::object(), {"A1"});
}

TEST_F(ProductRecordHelpers, IngredientCostReachesTruthyQuantitiesOfLiveProductsOfTheShop) {
  struct User {
    const char* id;
    const char* shop;
    bool active;
    Json quantity;
  };
  const std::vector<User> users = {
      {"U-two", "S", true, 2},           {"U-text", "S", true, "1.5"},      {"U-zero-text", "S", true, "0"},
      {"U-no-number", "S", true, "abc"}, {"U-zero", "S", true, 0},          {"U-false", "S", true, false},
      {"U-empty", "S", true, ""},        {"U-missing", "S", true, nullptr}, {"U-retired", "S", false, 2},
      {"U-other-shop", "T", true, 2},
  };
  for (const User& u : users) {
    Json quantities = Json::object();
    if (!u.quantity.is_null()) quantities["I"] = u.quantity;
    ASSERT_TRUE(insert_row(conn, "Products",
                           Json{{"productId", u.id},
                                {"shopId", u.shop},
                                {"active", u.active},
                                {"priceCost", 100},
                                {"ingredientIds", Json::array({"I"})},
                                {"ingredientQuantities", quantities},
                                {"updatedAt", mirel::test::kOldStamp}}));
  }
  auto before = all_products();
  ASSERT_TRUE(propagate_ingredient_cost(conn, "S", "I", 10, 20));
  expect_changes(changes_between(before, all_products()),
                 Json::parse(R"({"U-two": {"priceCost": 120}, "U-text": {"priceCost": 115}})"),
                 {"U-zero-text", "U-no-number"});
  // Equal costs change nothing but still stamp the same products.
  before = all_products();
  ASSERT_TRUE(propagate_ingredient_cost(conn, "S", "I", 20, 20));
  EXPECT_EQ(changes_between(before, all_products()).stamped,
            (std::set<std::string>{"U-two", "U-text", "U-zero-text", "U-no-number"}));
}

TEST_F(ProductRecordHelpers, ActiveProductLoadsAddTheRepairServiceOnce) {
  ASSERT_TRUE(update_rows(conn, "Products", Json{{"active", false}}, {StoreFilter::Eq("productId", "N0")}));
  auto none = load_active_products_with_columns(conn, "S", {}, std::nullopt);
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
  auto rows =
      load_active_products_with_columns(conn, "S", {"S", "A0", "N0", "T0", "S"}, std::vector<FieldName>{"productId"});
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), 2u);
  EXPECT_EQ((*rows)[0], Json({{"productId", "A0"}}));
  const Json& repair = (*rows)[1];
  EXPECT_EQ(repair.size(), 26u);
  EXPECT_EQ(repair["productId"], "S");
  EXPECT_EQ(repair["unit"], "lần");
  EXPECT_EQ(repair["vatRate"], 5);

  for (const char* id : {"N0", "T0", "S", "ghost"}) {
    auto found = find_active_product_with_columns(conn, "S", id, std::nullopt);
    ASSERT_TRUE(found);
    EXPECT_FALSE(found->has_value()) << id;
  }
  auto found = find_active_product_with_columns(conn, "S", "A0", std::vector<FieldName>{"productId", "priceCost"});
  ASSERT_TRUE(found && found->has_value());
  EXPECT_EQ(**found, Json({{"productId", "A0"}, {"priceCost", 100}}));
}

// The SQL of every statement run while attached.
int capture_sql(unsigned type, void* out, void* stmt, void*) {
  const char* sql = type == SQLITE_TRACE_STMT ? sqlite3_sql(static_cast<sqlite3_stmt*>(stmt)) : nullptr;
  if (sql) static_cast<std::vector<std::string>*>(out)->push_back(sql);
  return 0;
}

TEST_F(ProductRecordHelpers, PerVariantUpdatesUseTheClassifyIndex) {
  std::vector<std::string> statements;
  sqlite3_trace_v2(conn.raw(), SQLITE_TRACE_STMT, capture_sql, &statements);
  auto changed = update_products_by_classify_unit(conn, Json{{"noInventory", 7}}, "S", "cA", 1);
  sqlite3_trace_v2(conn.raw(), 0, nullptr, nullptr);
  ASSERT_TRUE(changed);
  std::string update;
  for (const std::string& sql : statements)
    if (sql.rfind("UPDATE", 0) == 0) update = sql;
  ASSERT_NE(update.find("classifyId"), std::string::npos) << update;
  auto plan = conn.prepare_uncached("EXPLAIN QUERY PLAN " + update);
  ASSERT_TRUE(plan);
  std::string detail;
  while (plan->step().value_or(false)) detail += plan->text(3) + "; ";
  EXPECT_NE(detail.find("classifyId=?"), std::string::npos) << detail;
}

class ReceivedSellPrices : public ProductListenerTest {};

TEST_F(ReceivedSellPrices, ListsSetRemovedAndWholesaleTiersAcrossLinesOfOneProduct) {
  fire("Change_Status_Import_Order", Json::parse(R"({
      "oldStatus": 2, "newStatus": 1, "mapProducts": "@map:B0", "mapDataClassifies": {},
      "importOrder": {"ImportLines": [
          {"productId": "B0", "quantity": 1, "allowChangePrice": true, "priceAfter": 25000,
           "listPriceAfter": [{"id": 3, "data": []}, {"id": 9, "data": [{"price": 1}]},
                              {"id": "1", "data": [{"quantity": 10, "price": 9000},
                                                   {"quantity": 50, "price": 8500, "autoAdjust": true, "adjust": 5}]}]},
          {"productId": "B0", "quantity": 1, "allowChangePrice": 1, "priceAfter": "",
           "listPriceAfter": [{"id": 9, "data": [{"price": 2}]}]},
          {"productId": "B0", "quantity": 1, "allowChangePrice": 0, "priceAfter": 777}]}})"));
  const Json row = product("B0");
  EXPECT_EQ(row["price"], 0);  // the last line that asked gave no price
  // 3 left, its place in the data taken by the last key (7); 9 added once.
  EXPECT_EQ(row["priceListData"].dump(), R"({"7":[{"price":60}],"5":[{"price":70}],"9":[{"price":2}]})");
  std::vector<std::string> ids;
  for (const Json& id : row["priceListIds"]) ids.push_back(json_text_whole_as_integer(id));
  EXPECT_EQ(ids, (std::vector<std::string>{"5", "7", "9"}));
  EXPECT_TRUE(ProductListenerTest::same_value(row["arrayPriceWholesales"],
                                              Json::parse(R"([{"quantity": 10, "priceWholesale": 9000},
                      {"quantity": 50, "priceWholesale": 8500, "autoAdjust": true, "adjust": 5}])")))
      << row["arrayPriceWholesales"].dump();
  EXPECT_EQ(row["noArriving"], -3);
}

TEST_F(ReceivedSellPrices, NoListsGivenWritesTheStoredListsBackWithThePrice) {
  fire("Change_Status_Import_Order", Json::parse(R"({
      "oldStatus": 2, "newStatus": 1, "mapProducts": "@map:B0",
      "importOrder": {"ImportLines": [{"productId": "B0", "quantity": 1, "allowChangePrice": true, "priceAfter": 95}]}})"));
  const Json row = product("B0");
  EXPECT_EQ(row["price"], 95);
  EXPECT_EQ(row["priceListData"].dump(), R"({"3":[{"price":80}],"5":[{"price":70}],"7":[{"price":60}]})");
  EXPECT_EQ(row["priceListIds"].size(), 3u);
}

// Refuses any stock change of B0, so that a step fails part way.
class FailingProductStep : public ProductListenerTest {
 protected:
  void SetUp() override {
    ProductListenerTest::SetUp();
    ASSERT_TRUE(
        conn.exec("CREATE TEMP TRIGGER refuse_b0 BEFORE UPDATE ON Products WHEN NEW.productId = 'B0' AND "
                  "NEW.noInventory IS NOT OLD.noInventory BEGIN SELECT RAISE(ABORT, 'refused'); END"));
  }
  void TearDown() override { (void)conn.exec("DROP TRIGGER IF EXISTS temp.refuse_b0"); }

  static Status count_seen(DbConn&, const Session&, std::string_view, const Json&) {
    ++seen;
    return {};
  }
  static inline int seen = 0;
};

TEST_F(FailingProductStep, TheEventLeavesNoWriteAndTheNextListenerStillRuns) {
  seen = 0;
  const EventListener listeners[] = {{"product", on_product_event}, {"next", count_seen}};
  const auto before = all_products();
  emit_event_with(listeners, conn, session, "Change_Status_Sell_Order", expand(Json::parse(R"({
      "oldStatus": 2, "newStatus": 4, "mapProducts": "@map:A0,A1,B0",
      "order": {"SellLines": [{"productId": "A0", "quantity": 2}, {"productId": "B0", "quantity": 1}]},
      "inventoryData": {"cA": {"noInventoryAfter": 22}, "cB": {"noInventoryAfter": 9}}})")));
  expect_changes(changes_between(before, all_products()), Json::object(), {});
  EXPECT_EQ(seen, 1);
  // The same event on a variant that is not refused goes through.
  fire("Change_Status_Sell_Order", Json::parse(R"({
      "oldStatus": 2, "newStatus": 4, "mapProducts": "@map:A0,A1",
      "order": {"SellLines": [{"productId": "A0", "quantity": 2}]}, "inventoryData": {"cA": {"noInventoryAfter": 22}}})"));
  EXPECT_EQ(product("A0")["noInventory"], 22);
}

TEST_F(FailingProductStep, AFailedStepEndsTheEventBeforeLaterWork) {
  struct Case {
    const char* what;
    const char* event;
    const char* payload;
  };
  const std::vector<Case> cases = {
      {"an import status step that fails runs no goods-debt reversal", "Change_Status_Import_Order",
       R"({"oldStatus": 1, "newStatus": 3, "mapProducts": "@map:B0",
           "importOrder": {"ImportLines": [{"productId": "B0"}]}, "mapDataClassifies": {"cB": {"noInventory": 1}},
           "deletedDebtGoods": [{"debtGoods": {"accessToWareHouse": true, "type": 2, "amount": 12},
                                 "product": "@row:A0"}]})"},
      {"a failing cancelled pay leaves the recalls and deleted entries", "Change_Status_Sell_Order",
       R"({"oldStatus": 1, "newStatus": 3,
           "canceledDebtGoodsPays": [{"product": "@row:B0", "type": 11, "amount": 2}],
           "canceledDebtGoodsMultiRecalls": [{"type": 2, "mapProducts": "@map:A0",
                                              "debtGoods": {"recallItems": [{"productId": "A0", "itemQuantity": 1}]}}],
           "deletedDebtGoods": [{"debtGoods": {"accessToWareHouse": true, "type": 2, "amount": 12},
                                 "product": "@row:A0"}]})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Called directly, without the bus's savepoint, to see where it stopped.
    auto result = on_product_event(conn, session, c.event, expand(Json::parse(c.payload)));
    EXPECT_FALSE(result);
    EXPECT_EQ(product("A0")["noInventory"], 24);
    EXPECT_EQ(product("A1")["noInventory"], 2);
  }
}

}  // namespace
