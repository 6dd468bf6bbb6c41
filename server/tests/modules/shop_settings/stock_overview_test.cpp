// The stock overview: the recount of the stock summary from the product
// rows, its write-back, its agreement with the counters that the listener
// moves event by event, and the route.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modules/shop_settings/listener.hpp"
#include "shop/shop_record.hpp"
#include "modules/shop_settings/stock_overview.hpp"
#include "db_fixture.hpp"
#include "shop_fixture.hpp"
#include "store/records.hpp"

using namespace mirel;
using mirel::test::SyncedDb;
using mirel::test::TempDir;
using mirel::test::TestServer;
using mirel::test::TJson;

namespace {


// The twelve values the recount writes into the Shops row.
const std::vector<std::string> kStoredKeys = {
    "noUnitProduct",        "costWareHouse",        "noQuantityWareHouse",      "noProductStocking",
    "noProductOutOfStock",  "noProductArriving",    "noQuantityArriving",       "noProductPromotion",
    "noProductNoPriceCost", "noProductPublicOnWeb", "noProductEnableInventory", "noProductDisableInventory"};

// Works on a database without a server: the recount and the listener are called directly on a shop
// "S". Products go in as raw rows, so a test decides exactly which columns are missing, null or
// zero.
class StockOverview : public ::testing::Test {
 protected:
  // Reads the row from the database on each call, so it shows what was written back. The row must
  // exist, as both results are unwrapped unchecked.
  Json shop() { return select_row_by_pk(conn, "Shops", "S").value().value(); }

  // Fills in shop "S" unless the text names another shop, which is how a foreign row gets in. A
  // failed insert ends this helper but not the test that called it.
  void add_product(const char* text) {
    Json row = Json::parse(text);
    if (!row.contains("shopId")) row["shopId"] = "S";
    ASSERT_TRUE(insert_row(conn, "Products", row));
  }

  // conn below is only a reference into this object and is usable as long as the fixture lives.
  SyncedDb db{Json::parse(R"({"shopId": "S"})")};
  DbConn& conn = db.conn;
};

TEST_F(StockOverview, RecountsEveryValueFromTheActiveRowsAndStoresTwelve) {
  // Tracked base row in stock, with a promotion price and goods arriving.
  add_product(R"({"enableInventory": true, "unitId": 0, "noInventory": 4, "priceCost": 2.5, "price": 10,
                  "pricePromotion": 8, "noStoreNotSale": 0, "orderInGroup": 1, "publicOnWeb": true,
                  "noArriving": 5, "noReservation": 1})");
  // Second unit of a variant: stock state only; held-back stock equal to the stock is out of stock.
  add_product(R"({"enableInventory": true, "unitId": 1, "noInventory": 2, "noStoreNotSale": 2, "priceCost": 0,
                  "price": 50, "orderInGroup": 2, "publicOnWeb": true})");
  // Untracked head row: arriving goods do not count, no cost price.
  add_product(R"({"enableInventory": false, "unitId": 0, "noInventory": 9, "noArriving": 5, "priceCost": null,
                  "pricePromotion": 0, "orderInGroup": 1, "publicOnWeb": false})");
  // Untracked row marked out of stock.
  add_product(R"({"enableInventory": false, "outOfStock": true, "orderInGroup": 1, "priceCost": 3,
                  "publicOnWeb": true, "noReservation": 2.5})");
  // Tracked row without a unit: no stock sums.
  add_product(R"({"enableInventory": true, "unitId": null, "noInventory": 3, "noStoreNotSale": 1, "priceCost": 1,
                  "price": 4, "orderInGroup": 1, "publicOnWeb": false})");
  // Tracked base row sold at its price.
  add_product(R"({"enableInventory": true, "unitId": 0, "noInventory": 1.5, "priceCost": 1, "price": 2,
                  "orderInGroup": 2, "publicOnWeb": false})");
  // Rows that count nowhere: inactive, another shop's.
  add_product(R"({"enableInventory": true, "unitId": 0, "noInventory": 100, "priceCost": 1, "active": false})");
  // The shopId given here is kept by add_product, so this row belongs to "T" and must not add its
  // 100 pieces.
  add_product(R"({"shopId": "T", "enableInventory": true, "unitId": 0, "noInventory": 100, "priceCost": 1})");

  // The wrong -5 must be overwritten by the recount, while the other two columns are not part of
  // it and must survive.
  ASSERT_TRUE(update_shop_row(conn, "S", Json::parse(R"({"noProductStocking": -5, "noProduct": 7,
                                                   "noProcessingImport": 2})")));
  auto overview = recount_stock_overview(conn, "S");
  ASSERT_TRUE(overview) << overview.error().text();
  // Stock value is 4 * 2.5 + 1.5 * 1 = 11.5, from the tracked base rows only. netAmount prefers
  // the promotion price: 4 * 8 + 1.5 * 2 = 35. Groups and web listings count rows with
  // orderInGroup 1, so the public second unit is left out and noProductPublicOnWeb is 2, not 3.
  // Stock less held-back stock decides availability: 3 - 1 is in stock, 2 - 2 is not. Comparing
  // text also fixes the key order and the number format, 35 and not 35.0.
  EXPECT_EQ(dump_json(*overview),
            R"({"noGroupProduct":4,"noUnitProduct":6,"costWareHouse":11.5,"noQuantityWareHouse":5.5,)"
            R"("noProductStocking":4,"noProductOutOfStock":2,"noProductArriving":1,"noQuantityArriving":5,)"
            R"("noProductPromotion":1,"noProductNoPriceCost":2,"noProductPublicOnWeb":2,)"
            R"("noProductEnableInventory":4,"noProductDisableInventory":2,"noReservation":3.5,"netAmount":35})");

  Json row = shop();
  // The overview has fifteen values and twelve are stored; noGroupProduct, noReservation and
  // netAmount exist only in the answer.
  for (const std::string& key : kStoredKeys) EXPECT_EQ(row[key], (*overview)[key]) << key;
  EXPECT_EQ(row["noProduct"], 7) << "columns outside the summary stay";
  EXPECT_EQ(row["noProcessingImport"], 2);
  EXPECT_FALSE(row.contains("netAmount"));
}

// With nothing to sum, the values must be zero rather than null or absent, and old counters must
// be reset, not left as they were.
TEST_F(StockOverview, AShopWithoutActiveProductsIsAllZero) {
  add_product(R"({"enableInventory": true, "unitId": 0, "noInventory": 3, "active": false})");
  ASSERT_TRUE(update_shop_row(conn, "S", Json::parse(R"({"noUnitProduct": 9, "costWareHouse": -12.5})")));
  auto overview = recount_stock_overview(conn, "S");
  ASSERT_TRUE(overview);
  ASSERT_EQ(overview->size(), 15u);
  // As text, "0" also rules out 0.0, -0.0 and null.
  for (const auto& [key, value] : overview->items()) EXPECT_EQ(dump_json(value), "0") << key;
  Json row = shop();
  for (const std::string& key : kStoredKeys) EXPECT_EQ(row[key], 0) << key;
}

// The products change as the other modules would change them, each change
// raises its event, and after every step the recount finds the counters the
// listener has kept.
TEST_F(StockOverview, AgreesWithTheCountersAfterASequenceOfEvents) {
  // Returns the row as it is now. Whether a payload is built before or after change() therefore
  // decides if the listener sees the old or the new product.
  auto product = [&](const char* id) { return select_row_by_pk(conn, "Products", id).value().value(); };
  // Changes the product row alone; the counters in Shops move only through raise.
  auto change = [&](const char* id, const char* changes) {
    ASSERT_TRUE(update_rows(conn, "Products", Json::parse(changes), {StoreFilter::Eq("productId", id)}));
  };
  // Calls the listener directly with an empty Session, so the shop has to be found from the
  // payload.
  auto raise = [&](const char* event, const Json& payload) {
    auto result = on_shop_settings_event(conn, Session{}, event, payload);
    ASSERT_TRUE(result) << event << ": " << result.error().text();
  };
  // The counters must be read before the recount, because the recount writes its own values into
  // the same row; read afterwards, they would be compared with themselves. For the same reason
  // each step starts from recounted values, and an error in one step does not add to the next.
  auto expect_agreement = [&](const char* after) {
    SCOPED_TRACE(after);
    Json counters = shop();
    auto overview = recount_stock_overview(conn, "S");
    ASSERT_TRUE(overview);
    for (const std::string& key : kStoredKeys) {
      // Compares as doubles with a small tolerance, since the counters come from repeated
      // additions and the recount from one sum.
      EXPECT_DOUBLE_EQ(counters[key].get<double>(), (*overview)[key].get<double>()) << key;
    }
  };
  const char* kUnits = R"([{"id": 0, "label": "cái", "ratio": 1}, {"id": 1, "label": "hộp", "ratio": 5}])";

  // A group: variant A tracked in two units, variant B untracked.
  Json a0 = Json::parse(R"({"productId": "pA0", "classifyId": "cA", "enableInventory": true, "unitId": 0,
                      "ratioToBaseUnit": 1, "noInventory": 10, "priceCost": 2, "price": 5, "orderInGroup": 1,
                      "publicOnWeb": true})");
  // The same stock as pA0 seen in boxes of five: 10 pieces are 2 boxes, and a piece costing 2
  // makes a box cost 10. Summing both rows would count the stock twice, so only the base unit
  // enters quantity and value.
  Json a1 = Json::parse(R"({"productId": "pA1", "classifyId": "cA", "enableInventory": true, "unitId": 1,
                      "ratioToBaseUnit": 5, "noInventory": 2, "priceCost": 10, "price": 25, "orderInGroup": 2,
                      "publicOnWeb": false})");
  Json b0 = Json::parse(R"({"productId": "pB0", "classifyId": "cB", "enableInventory": false, "unitId": 0,
                      "ratioToBaseUnit": 1, "priceCost": 3, "price": 9, "orderInGroup": 3, "publicOnWeb": false,
                      "units": [{"id": 0, "label": "cái", "ratio": 1}]})");
  a0["units"] = a1["units"] = Json::parse(kUnits);
  // The rows are inserted before the event is raised, so its payload can carry them as the
  // database returns them.
  for (Json* row : {&a0, &a1, &b0}) {
    (*row)["shopId"] = "S";
    ASSERT_TRUE(insert_row(conn, "Products", *row));
  }
  raise("Create_Group_Product", Json{{"listProducts", Json::array({product("pA0"), product("pA1"), product("pB0")})},
                                     {"productCategories", Json::parse(R"([{"id": "k1", "label": "Áo", "count": 1}])")}});
  // Stock is now 10 pieces worth 20, all from pA0; B is not tracked and adds nothing to either
  // sum.
  expect_agreement("a new group");

  // All of variant A sold.
  Json sold = Json{{"order", Json::parse(R"({"shopId": "S", "kindOfOrder": 1, "statusOfOrder": 5})")},
                   {"inventoryData", Json::parse(R"({"cA": {"changeQuantity": -10, "changeMoney": -20}})")},
                   {"mapProducts", {{"pA0", product("pA0")}, {"pA1", product("pA1")}}}};
  // The payload was built above, so it still holds the rows with their stock of 10 and 2. Reading
  // them after this change would hide from the listener that the variant had just run out.
  change("pA0", R"({"noInventory": 0})");
  change("pA1", R"({"noInventory": 0})");
  raise("Create_Sell_Order", sold);
  expect_agreement("a sale of the whole variant");

  // Four of them returned.
  Json returned = Json{{"shop", {{"shopId", "S"}}},
                       {"inventoryData", Json::parse(R"({"cA": {"changeQuantity": 4, "changeMoney": 8}})")},
                       {"mapProducts", {{"pA1", product("pA1")}, {"pA0", product("pA0")}}}};
  change("pA0", R"({"noInventory": 4})");
  // Four pieces are 4 / 5 = 0.8 of a box. Both unit rows are in stock again, and the stock value
  // rises by 4 * 2 = 8.
  change("pA1", R"({"noInventory": 0.8})");
  raise("Create_Return_Order", returned);
  expect_agreement("a customer return");

  // Stock keeping switched on for variant B.
  Json before_b = product("pB0");
  // Changed first, because this event carries the row both before and after the switch; before_b
  // keeps the old one.
  change("pB0", R"({"enableInventory": true})");
  raise("Enable_Inventory_Product", Json{{"product", product("pB0")}, {"productBeforeUpdate", before_b}});
  expect_agreement("stock keeping switched on");

  // Five of B ordered from a supplier, then received.
  Json lines = Json::parse(R"([{"productId": "pB0", "quantity": 5}])");
  raise("Create_Import_Order", Json{{"importOrder", {{"shopId", "S"}, {"status", 2}, {"ImportLines", lines}}},
                                    {"mapProducts", {{"pB0", product("pB0")}}}});
  // Goods on order raise the arriving counts, one product and five pieces, but not the stock. The
  // event was raised with the row that had nothing arriving yet.
  change("pB0", R"({"noArriving": 5})");
  expect_agreement("an ordered import");
  Json received = Json{{"shopId", "S"},
                       {"oldStatus", 2},
                       {"newStatus", 1},
                       {"importOrder", {{"netAmount", 15}, {"ImportLines", lines}}},
                       {"mapProducts", {{"pB0", product("pB0")}}},
                       {"mapDataClassifies", Json::parse(R"({"cB": {"noInventory": 5, "priceCost": 3}})")}};
  // The payload still shows five arriving and carries the new stock of 5 at cost 3 separately.
  // Receiving takes the five out of the arriving counts and adds 5 * 3 = 15 to the stock value,
  // making 8 + 15 = 23.
  change("pB0", R"({"noInventory": 5, "noArriving": 0})");
  raise("Change_Status_Import_Order", received);
  expect_agreement("the import received");

  // Variant A's cost price changed.
  Json body = product("pA0");
  // The body is the full row with one field changed, so the old cost can be compared with the new
  // one.
  body["priceCost"] = 3;
  raise("Update_Group_Product",
        Json{{"rootProduct", {{"shopId", "S"}}},
             {"arrayProductAndBodyUpdate", Json::array({Json{{"product", product("pA0")}, {"body", body}}})}});
  // Four pieces go from 2 to 3 each, so the value rises by 4 to 27. pA1 keeps its old cost of 10,
  // which does not matter to the sum because it is not the base unit.
  change("pA0", R"({"priceCost": 3})");
  expect_agreement("a changed cost price");

  // Three of B issued.
  raise("Create_Export_Order",
        Json{{"exportOrder", {{"shopId", "S"}, {"ExportLines", Json::parse(R"([{"productId": "pB0"}])")}}},
             {"mapProducts", {{"pB0", product("pB0")}}},
             {"mapDataClassifies", Json::parse(R"({"cB": {"noInventory": 2}})")}});
  // The export line names no quantity. The fall of three follows from the stock of 5 in
  // mapProducts against 2 in mapDataClassifies, and it lowers the value by 3 * 3 = 9 to 18.
  change("pB0", R"({"noInventory": 2})");
  expect_agreement("an export");

  // Variant A's group removed.
  raise("Delete_Group_Product", Json{{"shopId", "S"}, {"listProducts", Json::array({product("pA0"), product("pA1")})}});
  // Rows are switched to inactive, not deleted, and only after the event, whose payload needs them
  // with the stock that leaves the sums.
  change("pA0", R"({"active": false})");
  change("pA1", R"({"active": false})");
  expect_agreement("a removed group");
  // pB0 is the one unit row still active.
  EXPECT_EQ(shop()["noUnitProduct"], 1);
  EXPECT_EQ(shop()["productCategories"], Json::parse(R"([{"id": "k1", "label": "Áo", "count": 1}])"))
      << "events without a category list keep the stored one";
}

// Runs against a real server in a temporary folder, to cover what the direct calls cannot: the
// session check, the choice of shop and the shape of the reply.
TEST(StockOverviewRoute, AnswersTheRecountOfTheSessionsShop) {
  TempDir dir;
  // Declared after dir, so the server is destroyed before the folder it works in.
  TestServer server(dir.path);
  ASSERT_TRUE(server.wait_ready()) << server.err();
  // Asked without a token and before a shop exists, the route answers with the session error.
  EXPECT_EQ(server.get("/shop/warehouseData"), (TJson{{"error", "not auth"}}));

  TJson setup = server.post("/local/setup", {{"shopName", "Cửa hàng"}, {"pin", "1234"}});
  ASSERT_EQ(setup["error"], nullptr) << setup.dump();
  const std::string token = setup["token"], shop_id = setup["shopId"];

  DbConn db = open_server_db(server);
  // publicOnWeb is left out on purpose: the expected noProductPublicOnWeb of 1 shows that a
  // product without the flag counts as public.
  Json mine = Json::parse(R"({"enableInventory": true, "unitId": 0, "noInventory": 3, "priceCost": 2, "price": 5,
                        "orderInGroup": 1})");
  mine["shopId"] = shop_id;
  ASSERT_TRUE(insert_row(db, "Products", mine));
  ASSERT_TRUE(insert_row(db, "Products", Json::parse(R"({"shopId": "another", "noInventory": 7, "orderInGroup": 1})")));
  // A wrong counter that the request must correct in the database, not just in its reply.
  ASSERT_TRUE(update_shop_row(db, shop_id, Json::parse(R"({"noProductStocking": -4})")));

  TJson reply = server.get("/shop/warehouseData", token);
  // One row gives 3 * 2 = 6 for the stock value and 3 * 5 = 15 for netAmount; the 7 pieces of the
  // other shop appear nowhere.
  EXPECT_EQ(reply.dump(),
            R"({"error":null,"warehouseData":{"noGroupProduct":1,"noUnitProduct":1,"costWareHouse":6,)"
            R"("noQuantityWareHouse":3,"noProductStocking":1,"noProductOutOfStock":0,"noProductArriving":0,)"
            R"("noQuantityArriving":0,"noProductPromotion":0,"noProductNoPriceCost":0,"noProductPublicOnWeb":1,)"
            R"("noProductEnableInventory":1,"noProductDisableInventory":0,"noReservation":0,"netAmount":15}})");
  Json shop = select_row_by_pk(db, "Shops", shop_id).value().value();
  // Although it is a GET, the route writes the recount back, so the -4 is gone from the row.
  EXPECT_EQ(shop["noProductStocking"], 1);
  EXPECT_EQ(shop["noCustomer"], 1) << "the walk-in customer's count stays";
}

}  // namespace
