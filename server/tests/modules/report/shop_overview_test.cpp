// GET /notify/shop/overview over HTTP: the key order and zero entries of an
// empty shop, the figures of a small one (sales of several statuses, a
// return, a pre-order, a later payment and an excess kept through the
// payment route, so that the kept-excess writer and the cash-book
// aggregation must agree on where the record's leaves are stored), the
// warning counters' edges and the parameter refusals; in process, the
// counts on the partial indexes of their own columns against the former
// statements over the rows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../sell_order/pay_fixture.hpp"
#include "db_fixture.hpp"
#include "modules/report/cash_book_aggregation.hpp"
#include "modules/report/dashboard_indexes.hpp"
#include "modules/report/shop_overview.hpp"
#include "query_plan.hpp"
#include "store/json_rows.hpp"

using namespace mirel;
using namespace mirel::test;

namespace {

const std::string kPeriod = "?startTime=2024-03-01T00%3A00%3A00.000Z&endTime=2024-03-31T23%3A59%3A59.999Z";

std::vector<std::string> keys_of(const TJson& object) {
  std::vector<std::string> keys;
  for (auto it = object.begin(); it != object.end(); ++it) keys.push_back(it.key());
  return keys;
}

TEST(ShopOverview, EmptyShopKeysAndZeroEntries) {
  ShopFixture fx;
  const TJson reply = fx.get("/notify/shop/overview" + kPeriod);
  ASSERT_EQ(keys_of(reply), (std::vector<std::string>{"error", "overview"})) << reply.dump();
  const TJson& o = reply["overview"];
  EXPECT_EQ(keys_of(o),
            (std::vector<std::string>{
                "noUnitProduct", "noQuantityWareHouse", "costWareHouse", "noProductEnableInventory",
                "noProductDisableInventory", "noProductStocking", "noProductOutOfStock", "noDebtFromBuyer",
                "noDebtFromSeller", "noWaitingConfirmOrder", "noRepairOrderFixed", "noRepairOrderFixing",
                "noRepairOrderNew", "noSupplier", "noCustomer", "countReceivedOrder", "countCanceledOrder",
                "countNewOrder", "prepaid", "orderData", "noPreOrder", "noDeliveringOrder", "warehouseMoneyImport",
                "warehouseMoneyExport", "cashbookMoneyIncome", "cashbookMoneyFee", "orderDataByCreatedTime",
                "orderDataByProcessTime", "cashbookData", "processingCounter", "countOutOfStock",
                "countNegativeProfit", "countOverdueDebt"}));
  for (const char* key : {"warehouseMoneyImport", "warehouseMoneyExport", "cashbookMoneyIncome", "cashbookMoneyFee",
                          "countOutOfStock", "countNegativeProfit", "countOverdueDebt", "prepaid"})
    EXPECT_EQ(o[key], 0) << key;
  EXPECT_EQ(o["orderData"], TJson::object());
  EXPECT_EQ(o["processingCounter"], TJson::array());
  EXPECT_EQ(keys_of(o["orderDataByCreatedTime"]), (std::vector<std::string>{"1", "2", "3", "4", "5", "6", "7", "8"}));
  EXPECT_EQ(o["orderDataByCreatedTime"]["3"].dump(),
            R"({"statusOfOrder":3,"totalProductAmount":0,"totalNetAmount":0,"totalTransportFee":0,)"
            R"("totalMoneyPromotion":0,"totalMoneyDiscount":0,"totalMoneyCost":0,"totalOrder":0})");
  EXPECT_EQ(o["orderDataByProcessTime"]["8"].dump(),
            R"({"statusOfOrder":8,"totalProductAmount":0,"totalNetAmount":0,"totalTransportFee":0,)"
            R"("totalOtherFee":0,"totalMoneyPromotion":0,"totalMoneyDiscount":0,"totalMoneyCost":0,)"
            R"("totalOrder":0,"totalMoneyPay":0})");
  // Every category the shop defines is listed with 0.
  ASSERT_TRUE(o["cashbookData"].contains("1")) << o["cashbookData"].dump();
  for (const auto& [id, amount] : o["cashbookData"]["1"].items()) EXPECT_EQ(amount, 0) << id;
  EXPECT_TRUE(o["cashbookData"].contains("2"));
  EXPECT_EQ(fx.server->get("/notify/shop/overview" + kPeriod), TJson({{"error", "not auth"}}));
}

TEST(ShopOverview, RefusesBadParameters) {
  ShopFixture fx;
  const TJson validate = refusal(kInvalidDataMessage);
  for (const char* query : {"?endTime=2024-01-01", "?startTime=2024-01-01", "?startTime=2024-01-01&endTime=x",
                            "?startTime=2024-01-01&endTime=2024-01-02&startTimeOfToday=nope"})
    EXPECT_EQ(fx.get(std::string("/notify/shop/overview") + query), validate) << query;
  EXPECT_TRUE(ok(fx.get("/notify/shop/overview?startTime=2024-01-01&endTime=2024-01-02&startTimeOfToday=")));
}

TEST(ShopOverview, FiguresOfASmallShop) {
  PayShop shop;
  const std::string now_start = time_from_now(-24 * 60), now_end = time_from_now(24 * 60);
  const std::string in = time_from_now(-30);
  shop.seed_sale({{"statusOfOrder", 5}, {"netAmount", 300}, {"productAmount", 320}, {"otherFee", 5},
                  {"moneyPay", 300}, {"time", in}, {"changeStatusTime", in}});
  shop.seed_sale({{"statusOfOrder", 5}, {"netAmount", 200}, {"productAmount", 200}, {"time", in},
                  {"changeStatusTime", "2020-01-01T00:00:00.000Z"}});
  shop.seed_sale({{"statusOfOrder", 7}, {"kindOfOrder", -1}, {"netAmount", 50}, {"time", in}, {"changeStatusTime", in}});
  shop.seed_sale({{"statusOfOrder", 2}, {"netAmount", 80}, {"time", "2020-01-01T00:00:00.000Z"}});  // a pre-order
  shop.seed_sale({{"statusOfOrder", 9}, {"netAmount", 1}, {"time", in}});
  // An excess kept through the payment route: a receipt of 600,000 of which
  // 100,000 stays as the customer's credit.
  const std::string kept = shop.seed_sale({{"statusOfOrder", 4}, {"orderType", 2}, {"netAmount", 500000}, {"time", in}});
  const TJson paid = shop.pay({{"orderId", kept}, {"typeOfMoneyId", "5be899f0-d00b-5992-8d6e-0f4da70c5d86"},
                               {"moneyPay", 500000}, {"moneyFromCustomer", 600000}, {"orderName", "Sell_Order"},
                               {"keepExcessAsDebt", true}, {"expectedDebtPaymentAmount", 0}});
  ASSERT_TRUE(ok(paid)) << paid.dump();
  const auto receipts = shop.books_of("CashBooks", kept);
  ASSERT_EQ(receipts.size(), 1u);
  const std::string category = receipts[0].value("classifyId", "");
  shop.insert("CashBooks", {{"shopId", shop.session.shopId}, {"type", 2}, {"amount", 70.5}, {"classifyId", "fee-x"},
                            {"time", in}});
  shop.insert("WareHouses", {{"shopId", shop.session.shopId}, {"type", 1}, {"netAmount", 900}, {"time", in}});

  shop.set_shop({{"filterSettings", {{"reportProfitSale", {{"timeType", "changeStatusTime"}}}}}});
  const std::string path = "/notify/shop/overview?startTime=" + now_start + "&endTime=" + now_end;
  const TJson reply = shop.get(path);
  ASSERT_TRUE(ok(reply)) << reply.dump();
  const TJson& o = reply["overview"];
  EXPECT_EQ(o["warehouseMoneyImport"], 900);
  EXPECT_EQ(o["warehouseMoneyExport"], 0);
  EXPECT_EQ(o["cashbookMoneyIncome"], 600000);
  EXPECT_EQ(o["cashbookMoneyFee"], 70.5);
  const TJson& created = o["orderDataByCreatedTime"];
  EXPECT_EQ(created["5"].dump(),
            R"({"statusOfOrder":5,"totalProductAmount":520,"totalNetAmount":500,"totalTransportFee":0,)"
            R"("totalOtherFee":5,"totalMoneyPromotion":0,"totalMoneyDiscount":0,"totalOrder":2,"totalMoneyCost":0})");
  EXPECT_EQ(created["7"]["totalNetAmount"], 50);
  EXPECT_EQ(created["2"]["totalOrder"], 0);  // the pre-order lies outside the period
  EXPECT_FALSE(created.contains("9"));
  // By status-change time the second sale drops out.
  const TJson& processed = o["orderDataByProcessTime"];
  EXPECT_EQ(keys_of(processed["5"]).size(), 11u);
  EXPECT_EQ(processed["5"]["totalNetAmount"], 300);
  EXPECT_EQ(processed["5"]["totalMoneyPay"], 300);
  EXPECT_EQ(processed["7"]["totalOrder"], 1);
  // The kept excess leaves its receipt's category for "Mượn nợ".
  const TJson& income = o["cashbookData"]["1"];
  EXPECT_EQ(income[category], 500000) << o["cashbookData"].dump();
  EXPECT_EQ(income[std::string(kBorrowedDebtClassifyId)], 100000);
  EXPECT_EQ(o["cashbookData"]["2"]["fee-x"], 70.5);
  // Orders in progress, whatever their time: the pre-order and the kept sale.
  int waiting = 0;
  for (const TJson& row : o["processingCounter"]) waiting += row["count"].get<int>();
  EXPECT_EQ(waiting, 2) << o["processingCounter"].dump();
  // The shop's report setting "time": the creation time again.
  shop.set_shop({{"filterSettings", {{"reportProfitSale", {{"timeType", "time"}}}}}});
  EXPECT_EQ(shop.get(path)["overview"]["orderDataByProcessTime"]["5"]["totalNetAmount"], 500);
}

TEST(ShopOverview, WarningCounters) {
  PayShop shop;
  const std::string& s = shop.session.shopId;
  auto product = [&](const std::string& id, Json fields) {
    fields["productId"] = id;
    fields["shopId"] = s;
    fields["productName"] = id;
    shop.insert("Products", fields);
  };
  product("tracked-empty", {{"enableInventory", true}, {"noInventory", 0}, {"noStoreNotSale", 0}, {"price", 1}});
  product("tracked-stock", {{"enableInventory", true}, {"noInventory", 5}, {"noStoreNotSale", 1}, {"price", 1}});
  product("untracked-out", {{"enableInventory", false}, {"outOfStock", true}, {"price", 1}});
  product("untracked-in", {{"enableInventory", false}, {"outOfStock", false}, {"price", 1}});
  product("inactive-out", {{"active", false}, {"enableInventory", false}, {"outOfStock", true}});
  product("below-cost", {{"price", 5}, {"priceCost", 8}, {"noInventory", 3}, {"enableInventory", true}});
  product("ingredient-direct", {{"isIngredient", true}, {"allowDirectSelling", true}, {"price", 5}, {"priceCost", 8}});
  product("ingredient-only", {{"isIngredient", true}, {"allowDirectSelling", false}, {"price", 5}, {"priceCost", 8}});
  // Another shop's product that is both out of stock and below cost.
  shop.insert("Products", {{"productId", "elsewhere"}, {"shopId", "shop-2"}, {"productName", "x"},
                           {"enableInventory", false}, {"outOfStock", true}, {"price", 5}, {"priceCost", 8}});
  const std::string today = "2024-03-09T17:00:00.000Z";
  auto contact = [&](const std::string& id, const TJson& remind, double debt) {
    shop.insert("Contacts", {{"contactId", id}, {"shopId", s}, {"fullName", id}, {"remindTimeDebt", remind},
                             {"debtFromBuyer", debt}});
  };
  contact("overdue", "2024-03-09T16:59:59.999Z", 10);
  contact("exactly-today", today, 10);
  contact("no-reminder", nullptr, 10);
  contact("no-debt", "2024-01-01T00:00:00.000Z", 0);
  const TJson o = shop.get("/notify/shop/overview" + kPeriod + "&startTimeOfToday=2024-03-09T17%3A00%3A00.000Z")["overview"];
  EXPECT_EQ(o["countOutOfStock"], 2) << o.dump();
  EXPECT_EQ(o["countNegativeProfit"], 2);
  EXPECT_EQ(o["countOverdueDebt"], 1);
}

}  // namespace

// The dashboard's counts read partial indexes of the columns they test: the
// catalogue warnings, the overdue debts and the orders in progress must be
// what the former statements over the rows give for every mix of values
// (nulls, fractions, texts, inactive rows, other shops), each on its index
// as covering, and no plain statement of the same tables may read them.
namespace shop_overview_indexes_test {

constexpr const char* kFormerWarningsSql =
    R"(SELECT COUNT(*) FILTER (WHERE ("enableInventory" = 0 AND "outOfStock" = 1) OR ("enableInventory" = 1 )"
    R"(AND "noInventory" <= "noStoreNotSale")) AS "countOutOfStock", COUNT(*) FILTER (WHERE ("isIngredient" = 0 )"
    R"(AND "price" < "priceCost") OR ("isIngredient" = 1 AND "allowDirectSelling" = 1 AND "price" < "priceCost")) )"
    R"(AS "countNegativeProfit" FROM "Products" WHERE "shopId" = ? AND "active" = 1)";
constexpr const char* kFormerOverdueSql =
    R"(SELECT COUNT(*) AS "countOverdueDebt" FROM "Contacts" WHERE "shopId" = ? AND "active" = 1 )"
    R"(AND "remindTimeDebt" < ? AND ("debtFromSeller" > 0 OR "debtFromBuyer" > 0))";
constexpr const char* kFormerProgressSql =
    R"(SELECT "kindOfOrder", "statusOfOrder", COUNT("orderId") AS "count" FROM "SellOrders" )"
    R"(WHERE "shopId" = ? AND "statusOfOrder" IN (4, 2, 1) GROUP BY "kindOfOrder", "statusOfOrder")";
constexpr const char* kToday = "2024-03-09T17:00:00.000Z";

// 1,500 products, 600 contacts and 900 orders of S1 and S2 whose columns
// take values from short lists at strides prime to each other, so that the
// mixes cover every edge of the conditions: equal stock and reserved stock,
// price equal to cost, nulls, a text where a number stands, active 0, null
// or 1.0.
void seed(DbConn& conn) {
  ASSERT_TRUE(conn.exec(
      R"(WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 1499) )"
      R"(INSERT INTO "Products" ("productId", "shopId", "productName", "active", "enableInventory", "outOfStock", )"
      R"("noInventory", "noStoreNotSale", "isIngredient", "allowDirectSelling", "price", "priceCost") )"
      R"(SELECT 'p' || i, CASE WHEN i % 13 = 0 THEN 'S2' ELSE 'S1' END, 'p' || i, )"
      R"(CASE i % 5 WHEN 0 THEN 0 WHEN 1 THEN NULL WHEN 2 THEN 1.0 ELSE 1 END, )"
      R"(CASE i % 4 WHEN 0 THEN 0 WHEN 1 THEN 1 WHEN 2 THEN NULL ELSE 'yes' END, )"
      R"(CASE i % 3 WHEN 0 THEN 0 WHEN 1 THEN 1 ELSE NULL END, )"
      R"(CASE i % 7 WHEN 0 THEN 0 WHEN 1 THEN 2.5 WHEN 2 THEN NULL WHEN 3 THEN -1 ELSE 3 END, )"
      R"(CASE i % 11 WHEN 0 THEN 0 WHEN 1 THEN 2.5 WHEN 2 THEN NULL ELSE 3 END, )"
      R"(CASE i % 3 WHEN 0 THEN 0 WHEN 1 THEN 1 ELSE NULL END, )"
      R"(CASE i % 17 % 3 WHEN 0 THEN 0 WHEN 1 THEN 1 ELSE NULL END, )"
      R"(CASE i % 19 % 4 WHEN 0 THEN 5 WHEN 1 THEN 7.25 WHEN 2 THEN NULL ELSE 8 END, )"
      R"(CASE i % 23 % 3 WHEN 0 THEN 7.25 WHEN 1 THEN NULL ELSE 5 END FROM n;)"
      R"(WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 599) )"
      R"(INSERT INTO "Contacts" ("contactId", "shopId", "fullName", "active", "remindTimeDebt", "debtFromSeller", )"
      R"("debtFromBuyer") SELECT 'c' || i, CASE WHEN i % 13 = 0 THEN 'S2' ELSE 'S1' END, 'c' || i, )"
      R"(CASE i % 5 WHEN 0 THEN 0 WHEN 1 THEN NULL ELSE 1 END, )"
      R"(CASE i % 4 WHEN 0 THEN NULL WHEN 1 THEN '2024-03-09T16:59:59.999Z' WHEN 2 THEN ')" +
      std::string(kToday) +
      R"(' ELSE '2024-01-01T00:00:00.000Z' END, )"
      R"(CASE i % 7 WHEN 0 THEN 0 WHEN 1 THEN 0.5 WHEN 2 THEN NULL WHEN 3 THEN -2 ELSE 10 END, )"
      R"(CASE i % 11 % 4 WHEN 0 THEN 0 WHEN 1 THEN 0.001 WHEN 2 THEN NULL ELSE -1 END FROM n;)"
      R"(WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 899) )"
      R"(INSERT INTO "SellOrders" ("orderId", "shopId", "kindOfOrder", "statusOfOrder", "time") )"
      R"(SELECT CASE WHEN i % 31 = 0 THEN NULL ELSE 'o' || i END, CASE WHEN i % 13 = 0 THEN 'S2' ELSE 'S1' END, )"
      R"(CASE i % 5 WHEN 0 THEN NULL WHEN 1 THEN -1 WHEN 2 THEN 2 ELSE 1 END, )"
      R"(CASE i % 9 WHEN 0 THEN 1 WHEN 1 THEN 2 WHEN 2 THEN 4 WHEN 3 THEN 5 WHEN 4 THEN 7 WHEN 5 THEN NULL )"
      R"(WHEN 6 THEN 3 ELSE 4 END, '2024-03-01T00:00:00.000Z' FROM n)"));
}

TEST(DashboardIndexes, CountsAreTheFormerStatementsOnTheirOwnIndexes) {
  SyncedDb db(Json{{"shopId", "S1"}, {"shopName", "Shop"}});
  seed(db.conn);
  const Session session{.shopId = "S1"};
  const QueryParams query = [] {
    QueryParams q;
    for (const auto& [k, v] : {std::pair<std::string, std::string>{"startTime", "2024-03-01T00:00:00.000Z"},
                               {"endTime", "2024-03-31T23:59:59.999Z"},
                               {"startTimeOfToday", kToday}}) {
      q.first.emplace(k, v);
      q.all.emplace_back(k, v);
    }
    return q;
  }();
  Json answer;
  const std::vector<std::string> statements = traced_statements(db.conn, [&] {
    auto read = shop_overview(db.conn, session, read_shop_overview_query(query).value());
    ASSERT_TRUE(read) << read.error().text();
    answer = std::move((*read)["overview"]);
  });
  const Json warnings = query_json_first_row(db.conn, kFormerWarningsSql, {std::string("S1")}).value();
  const Json overdue =
      query_json_first_row(db.conn, kFormerOverdueSql, {std::string("S1"), std::string(kToday)}).value();
  const std::vector<Json> progress = query_json_rows(db.conn, kFormerProgressSql, {std::string("S1")}).value();
  // The fixture reaches every count (none is 0 by an empty index).
  ASSERT_GT(warnings["countOutOfStock"].get<int>(), 0);
  ASSERT_GT(warnings["countNegativeProfit"].get<int>(), 0);
  ASSERT_GT(overdue["countOverdueDebt"].get<int>(), 0);
  ASSERT_GE(progress.size(), 6u);
  EXPECT_EQ(answer["countOutOfStock"], warnings["countOutOfStock"]);
  EXPECT_EQ(answer["countNegativeProfit"], warnings["countNegativeProfit"]);
  EXPECT_EQ(answer["countOverdueDebt"], overdue["countOverdueDebt"]);
  EXPECT_EQ(answer["processingCounter"].dump(), Json(progress).dump());

  // Each count on its index, as covering, with nothing sorted.
  for (const std::string_view index :
       {kCatalogueWarningsIndexName, kOverdueDebtIndexName, kOrdersInProgressIndexName}) {
    int found = 0;
    for (const std::string& s : statements) {
      if (s.find(index) == std::string::npos) continue;
      ++found;
      const std::string plan = query_plan(db.conn, s);
      EXPECT_NE(plan.find("USING COVERING INDEX " + std::string(index)), std::string::npos) << s << "\n" << plan;
      EXPECT_EQ(plan.find("TEMP B-TREE"), std::string::npos) << plan;
    }
    EXPECT_EQ(found, 1) << index;
  }
  // The former statements, and the lists' plain reads of the same columns,
  // keep to the tables' own indexes.
  for (const char* sql :
       {kFormerWarningsSql, kFormerOverdueSql, kFormerProgressSql,
        R"(SELECT "productId" FROM "Products" WHERE "shopId" = ? AND "active" = 1 ORDER BY "price")",
        R"(SELECT "contactId" FROM "Contacts" WHERE "shopId" = ? AND "active" = 1 AND "debtFromBuyer" > 0)",
        R"(SELECT "orderId" FROM "SellOrders" WHERE "shopId" = ? AND "kindOfOrder" = 1 AND "statusOfOrder" = 2)"}) {
    const std::string plan = query_plan(db.conn, sql);
    for (const std::string_view index :
         {kCatalogueWarningsIndexName, kOverdueDebtIndexName, kOrdersInProgressIndexName})
      EXPECT_EQ(plan.find(index), std::string::npos) << sql << "\n" << plan;
  }
}

}  // namespace shop_overview_indexes_test
