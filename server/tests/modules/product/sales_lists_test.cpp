// The sales screen's product lists: the cached product sync (/init and
// /delta, walked batch by batch through their cursors) and the one-read sales
// list with its orders; over HTTP, plus the plan of the sync's read.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "../product/product_fixture.hpp"
#include "app/seeds.hpp"
#include "lock/roles_hash.hpp"
#include "modules/product/sales_product_fields.hpp"
#include "modules/product/sales_sync.hpp"
#include "query_plan.hpp"
#include "query_text.hpp"
#include "shop_fixture.hpp"
#include "sync_walk.hpp"
#include "store/open.hpp"
#include "store/records.hpp"
#include "text/json_writer.hpp"
#include "text/time.hpp"

using namespace mirel;
using namespace mirel::test;

namespace {

const TJson kValidateAnswer = {{"error", "ERROR"}, {"ms", "Dữ liệu không hợp lệ"}};
// 2024-01-01T00:00:00.000Z: the products' times count from here.
constexpr std::int64_t kBaseMillis = 1704067200000;

std::string time_text(std::int64_t millis) { return format_time_millis(millis).value_or("?"); }

// A product row of the fixture's shop, as the catalogue would store it.
Json product_row(const ShopFixture& shop, const std::string& id, std::int64_t updated_millis,
                 Json extra = Json::object()) {
  Json row = {{"productId", id},
              {"shopId", shop.session.shopId},
              {"productName", "Sản phẩm " + id},
              {"active", true},
              {"updatedAt", time_text(updated_millis)}};
  for (auto it = extra.begin(); it != extra.end(); ++it) row[it.key()] = it.value();
  return row;
}

// Inserts the rows into the server's database in one transaction.
void seed_products(ShopFixture& shop, const std::vector<Json>& rows) {
  DbConn conn = open_server_db(*shop.server);
  auto tx = Transaction::begin_immediate(conn);
  ASSERT_TRUE(tx);
  for (const Json& row : rows) {
    auto inserted = insert_row_only(conn, "Products", row, InsertOptions{.new_key = true});
    ASSERT_TRUE(inserted) << inserted.error().text();
  }
  ASSERT_TRUE(tx->commit());
}

std::vector<std::string> ids_of(const TJson& products) {
  std::vector<std::string> ids;
  for (const TJson& p : products) ids.push_back(p.value("productId", "?"));
  return ids;
}

const std::vector<std::string> kSyncProductKeys = {
    "productId",   "productName",     "unitBase",      "price",          "pricePromotion",     "arrayPriceWholesales",
    "unit",        "ratioToBaseUnit", "barCode",       "skuCode",        "noStoreNotSale",     "noSold",
    "images",      "properties",      "units",         "groupId",        "classifyId",         "unitId",
    "enableTax",   "categories",      "categoryId",    "textSearch",     "toppingIds",         "type",
    "isTopping",   "isIngredient",    "variantImages", "updatedAt",      "allowDirectSelling", "recallId",
    "isForRent",   "priceRent",       "vat",           "isChargeByHour", "metaInfo",           "priceCost",
    "priceImport", "enableInventory", "noInventory",   "outOfStock",     "debtGoodsFromBuyer", "debtGoodsFromSeller",
    "expiryDate",  "lastUpdatedAt"};

TEST(SalesSync, InitWalksTheShopInBatchesOfAThousand) {
  ShopFixture shop;
  // 2,500 products whose times come in runs of seven, so that one run lies
  // across the first batch boundary (positions 999 and 1000); inserted in
  // reverse, so that the row order is the opposite of the id order.
  std::vector<Json> rows;
  std::vector<std::string> expected;
  for (int i = 0; i < 2500; ++i) {
    char id[16];
    std::snprintf(id, sizeof id, "p%04d", i);
    expected.push_back(id);
    rows.push_back(product_row(shop, id, kBaseMillis + i / 7));
  }
  std::reverse(rows.begin(), rows.end());
  rows.push_back(product_row(shop, "retired", kBaseMillis, {{"active", false}}));
  rows.push_back(product_row(shop, "foreign", kBaseMillis, {{"shopId", "another-shop"}}));
  seed_products(shop, rows);

  std::vector<TJson> answers = walk_sync(shop, "/product/listWhenSalesV37/init", "");
  ASSERT_EQ(batch_sizes(answers, "products"), (std::vector<std::size_t>{1000, 1000, 500}));
  std::vector<std::string> listed;
  for (const TJson& a : answers) {
    EXPECT_EQ(keys_of(a), (std::vector<std::string>{"error", "products", "nextCursor", "serverTime", "schemaVersion",
                                                    "rolesHash"}));
    EXPECT_TRUE(a["serverTime"].is_number_integer());
    EXPECT_EQ(a["schemaVersion"], 3);
    EXPECT_EQ(a["rolesHash"], answers[0]["rolesHash"]);
    for (const std::string& id : ids_of(a["products"])) listed.push_back(id);
  }
  // Each active product of the shop once, in (updatedAt, productId) order.
  EXPECT_EQ(listed, expected);
  EXPECT_EQ(answers[0]["nextCursor"], std::to_string(kBaseMillis + 999 / 7) + "_p0999");
  EXPECT_EQ(answers[1]["nextCursor"], std::to_string(kBaseMillis + 1999 / 7) + "_p1999");
  EXPECT_TRUE(answers[2]["nextCursor"].is_null());
  EXPECT_EQ(answers[1]["products"][0]["updatedAt"], answers[0]["products"][999]["updatedAt"]);
  EXPECT_EQ(keys_of(answers[0]["products"][0]), with_keys(kSyncProductKeys, {"unavailable"}));
  const std::string hash = answers[0]["rolesHash"];
  EXPECT_EQ(hash, admin_roles_hash(SEEDS().adminRole));
  EXPECT_EQ(hash.size(), 12u);
  EXPECT_EQ(hash.find_first_not_of("0123456789abcdef"), std::string::npos) << hash;

  // 2,000 active products: the second full batch still names a cursor, and a
  // third answer with no products ends the walk.
  {
    DbConn conn = open_server_db(*shop.server);
    ASSERT_TRUE(update_rows(conn, "Products", {{"active", false}}, {StoreFilter::Gt("productId", "p1999")}));
  }
  answers = walk_sync(shop, "/product/listWhenSalesV37/init", "");
  EXPECT_EQ(batch_sizes(answers, "products"), (std::vector<std::size_t>{1000, 1000, 0}));
  EXPECT_TRUE(answers.back()["nextCursor"].is_null());
}

TEST(SalesSync, DeltaListsChangesActiveOrNot) {
  ShopFixture shop;
  TJson coffee = shop.post("/product/createGroup", TJson::parse(make_simple_group("Cà phê").dump()));
  Json tea_body = make_group("Trà", {make_classify({{{"key", "Size"}, {"value", "M"}}}, {make_unit(0, "Ly", 1)}),
                                     make_classify({{{"key", "Size"}, {"value", "L"}}}, {make_unit(0, "Ly", 1)})});
  TJson tea = shop.post("/product/createGroup", TJson::parse(tea_body.dump()));
  ASSERT_TRUE(ok(coffee) && ok(tea)) << coffee.dump() << tea.dump();
  seed_products(shop, {product_row(shop, "foreign", kBaseMillis, {{"shopId", "another-shop"}})});
  {
    // Everything was last changed at the start of 2024.
    DbConn conn = open_server_db(*shop.server);
    ASSERT_TRUE(update_rows(conn, "Products", {{"updatedAt", time_text(kBaseMillis)}},
                            {StoreFilter::Eq("shopId", shop.session.shopId)}));
  }
  TJson deleted = shop.del("/product/deleteGroup", {{"groupId", tea["rootProduct"]["groupId"]}});
  ASSERT_TRUE(ok(deleted)) << deleted.dump();
  const std::string coffee_id = coffee["rootProduct"]["productId"];

  // Changed since 2025: the two retired rows of the deleted group.
  const std::string since_2025 = "since=1735689600000";
  TJson changed = shop.get("/product/listWhenSalesV37/delta?" + since_2025);
  ASSERT_EQ(changed["products"].size(), 2u) << changed.dump();
  for (const TJson& p : changed["products"]) {
    EXPECT_EQ(p["active"], false);
    EXPECT_EQ(p["groupId"], tea["rootProduct"]["groupId"]);
  }
  EXPECT_EQ(keys_of(changed["products"][0]), with_keys(kSyncProductKeys, {"active", "unavailable"}));
  EXPECT_TRUE(changed["nextCursor"].is_null());
  EXPECT_EQ(ids_of(shop.get("/product/listWhenSalesV37/init")["products"]), std::vector<std::string>{coffee_id});

  // Since 0: every product of the shop, active or not; since beyond the
  // calendar: none. A usable cursor replaces since.
  const std::pair<std::string, std::size_t> cases[] = {
      {"since=0", 3},
      {"since=-0", 3},
      {"since=1e300", 0},
      {"since=inf", 0},
      {"since=1e300&cursor=0_0", 3},
      {"since=0&cursor=" + std::to_string(kBaseMillis) + "_" + coffee_id, 2},
  };
  for (const auto& [query, count] : cases) {
    TJson answer = shop.get("/product/listWhenSalesV37/delta?" + query);
    EXPECT_TRUE(ok(answer)) << query << answer.dump();
    EXPECT_EQ(answer["products"].size(), count) << query << answer.dump();
    EXPECT_TRUE(answer["nextCursor"].is_null()) << query;
  }
}

TEST(SalesSync, RefusalsAndIgnoredCursors) {
  ShopFixture shop;
  seed_products(shop, {product_row(shop, "a", kBaseMillis), product_row(shop, "b", kBaseMillis + 1),
                       product_row(shop, "c", kBaseMillis)});

  const std::string too_long = "1_" + std::string(99, 'x');
  const std::string longest = "1_" + std::string(98, 'x');
  const std::string refused[] = {
      "/product/listWhenSalesV37/delta",
      "/product/listWhenSalesV37/delta?since=",
      "/product/listWhenSalesV37/delta?since=abc",
      "/product/listWhenSalesV37/delta?since=-1",
      "/product/listWhenSalesV37/delta?since=NaN",
      "/product/listWhenSalesV37/delta?since=%201",
      "/product/listWhenSalesV37/delta?since=0&cursor=" + too_long,
      "/product/listWhenSalesV37/init?cursor=" + too_long,
  };
  for (const std::string& path : refused) EXPECT_EQ(shop.get(path), kValidateAnswer) << path;
  EXPECT_EQ(shop.get("/product/listWhenSalesV37/init?cursor=" + longest)["products"].size(), 3u);

  // Cursors that name no position are ignored: /init starts again, /delta
  // lists from since.
  const std::string ignored[] = {"abc", "_a", "x_a", "5_", "1e300_a", "-1e300_a", "inf_a", "1.5.2_a"};
  for (const std::string& cursor : ignored) {
    EXPECT_EQ(ids_of(shop.get("/product/listWhenSalesV37/init?cursor=" + url_encode(cursor))["products"]),
              (std::vector<std::string>{"a", "c", "b"}))
        << cursor;
    const std::string delta = "/product/listWhenSalesV37/delta?since=" + std::to_string(kBaseMillis) + "&cursor=";
    EXPECT_EQ(ids_of(shop.get(delta + url_encode(cursor))["products"]), std::vector<std::string>{"b"}) << cursor;
  }
  // A cursor inside a run of equal times: the later ids of that time, then
  // the later times.
  EXPECT_EQ(ids_of(shop.get("/product/listWhenSalesV37/init?cursor=" + std::to_string(kBaseMillis) + "_a")["products"]),
            (std::vector<std::string>{"c", "b"}));

  for (const char* path :
       {"/product/listWhenSalesV37/init", "/product/listWhenSalesV37/delta?since=0", "/product/listWhenSalesV37"})
    EXPECT_EQ(shop.server->get(path), (TJson{{"error", "not auth"}})) << path;
  auto undecodable =
      shop.server->client().Get("/product/listWhenSalesV37/init?cursor=%FF", shop.server->headers(shop.token()));
  ASSERT_TRUE(undecodable);
  EXPECT_EQ(undecodable->status, 400);
  EXPECT_TRUE(undecodable->body.starts_with("Failed to deserialize query string: ")) << undecodable->body;
}

TEST(SalesSync, UnavailableFlagsAndFirstImages) {
  ShopFixture shop;
  struct Case {
    const char* id;
    Json fields;
    bool unavailable;
  };
  const Case cases[] = {
      {"topping-no-stock", {{"isTopping", true}, {"enableInventory", true}, {"noInventory", 0}}, false},
      {"stock-all-held", {{"enableInventory", true}, {"noInventory", 3}, {"noStoreNotSale", 3}}, true},
      {"stock-left", {{"enableInventory", true}, {"noInventory", 4}, {"noStoreNotSale", 3}}, false},
      {"marked-out", {{"enableInventory", false}, {"outOfStock", true}, {"noInventory", 9}}, true},
      {"not-marked", {{"enableInventory", false}, {"outOfStock", false}, {"noInventory", -1}}, false},
  };
  std::vector<Json> rows;
  for (std::size_t i = 0; i < std::size(cases); ++i)
    rows.push_back(product_row(shop, cases[i].id, kBaseMillis + std::int64_t(i), cases[i].fields));
  rows[0]["images"] = {"i1.jpg", "i2.jpg", "i3.jpg"};
  rows[0]["variantImages"] = {"v1.jpg", "v2.jpg"};
  rows[1]["images"] = Json::array();
  rows[2]["images"] = {"only.jpg"};
  seed_products(shop, rows);

  TJson answer = shop.get("/product/listWhenSalesV37/init");
  ASSERT_EQ(answer["products"].size(), std::size(cases)) << answer.dump();
  for (std::size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(answer["products"][i]["unavailable"], cases[i].unavailable) << cases[i].id;
  EXPECT_EQ(answer["products"][0]["images"], TJson({"i1.jpg"}));
  EXPECT_EQ(answer["products"][0]["variantImages"], TJson({"v1.jpg"}));
  EXPECT_EQ(answer["products"][1]["images"], TJson::array());
  EXPECT_EQ(answer["products"][2]["images"], TJson({"only.jpg"}));
}

// ---- the sales list ----

TEST(SalesList, OrdersHidingAndAvailableFirst) {
  ShopFixture shop;
  // a: stock kept, none left, changed last. b: not kept, marked out of stock.
  // c and d: available (d's whole stock is held back, which the hiding rule
  // counts and the available-first rule does not). e: a topping without stock.
  struct Row {
    const char* id;
    Json price, sold;
    const char* search;
    int changed_minute, created_minute;
    Json stock;
  };
  const Row table[] = {
      {"a", 30, 5, "b", 60, 1, {{"enableInventory", true}, {"noInventory", 0}, {"images", {"a1", "a2"}}}},
      {"b", nullptr, 9, "a", 50, 2, {{"outOfStock", true}}},
      {"c", 10, 1, "b", 10, 3, Json::object()},
      {"d", 20, nullptr, "c", 20, 0, {{"enableInventory", true}, {"noInventory", 5}, {"noStoreNotSale", 5}}},
      {"e", 40, 3, "d", 40, 4, {{"isTopping", true}, {"enableInventory", true}}},
  };
  auto at = [](int minute) { return time_text(kBaseMillis + minute * 60'000); };
  std::vector<Json> rows = {product_row(shop, "retired", kBaseMillis, {{"active", false}}),
                            product_row(shop, "foreign", kBaseMillis, {{"shopId", "another-shop"}})};
  for (const Row& r : table) {
    Json row = product_row(shop, r.id, kBaseMillis, r.stock);
    row.update(Json{{"price", r.price},
                    {"noSold", r.sold},
                    {"textSearch", r.search},
                    {"lastUpdatedAt", at(r.changed_minute)},
                    {"createdAt", at(r.created_minute)}});
    rows.push_back(std::move(row));
  }
  seed_products(shop, rows);

  using Ids = std::vector<std::string>;
  const std::pair<std::string, Ids> cases[] = {
      {"sortBy=price&sortType=Desc", {"b", "e", "a", "d", "c"}},
      {"sortBy=price", {"b", "e", "a", "d", "c"}},
      {"sortBy=price&sortType=asc", {"c", "d", "a", "e", "b"}},
      {"sortBy=price&sortType=up", {"c", "d", "a", "e", "b"}},
      {"sortBy=price&sortType=", {"c", "d", "a", "e", "b"}},
      {"sortBy=bestSell", {"d", "b", "a", "e", "c"}},
      {"sortBy=bestSell&sortType=asc", {"c", "e", "a", "b", "d"}},
      {"sortBy=bestSellAvailable&sortType=asc", {"c", "d", "e", "a", "b"}},
      {"sortBy=textSearch&sortType=asc", {"b", "c", "a", "d", "e"}},
      {"sortBy=textSearch", {"e", "d", "c", "a", "b"}},
      {"sortBy=lastUpdatedAt&sortType=asc", {"a", "b", "e", "d", "c"}},
      {"", {"d", "c", "a", "b", "e"}},
      {"sortBy=lastUpdatedAtAvailable&sortType=asc", {"d", "c", "a", "b", "e"}},
      {"sortBy=createdAt", {"d", "c", "b", "a", "e"}},
      {"sortBy=Price&sortType=asc", {"d", "c", "b", "a", "e"}},
      {"sortBy=", {"d", "c", "b", "a", "e"}},
      {"sortBy=price&sortType=asc&hideOutOfStockProduct=false", {"c", "e"}},
      {"sortBy=price&sortType=asc&hideOutOfStockProduct=0", {"c", "e"}},
      {"sortBy=price&sortType=asc&hideOutOfStockProduct=", {"c", "d", "a", "e", "b"}},
  };
  for (const auto& [query, ids] : cases) {
    TJson answer = shop.get("/product/listWhenSalesV37?" + query);
    EXPECT_EQ(ids_of(answer["products"]), ids) << query << " " << answer.dump().substr(0, 300);
  }

  TJson answer = shop.get("/product/listWhenSalesV37?sortBy=price&sortType=asc");
  EXPECT_EQ(keys_of(answer), (std::vector<std::string>{"error", "products"}));
  // The sync's columns less the rent and sales counts and lastUpdatedAt.
  std::vector<std::string> list_keys = kSyncProductKeys;
  std::erase_if(list_keys, [](const std::string& key) {
    return key == "noSold" || key == "isForRent" || key == "priceRent" || key == "lastUpdatedAt";
  });
  EXPECT_EQ(keys_of(answer["products"][0]), list_keys);
  EXPECT_EQ(answer["products"][2]["images"], TJson({"a1"}));
}

// More products than one batch of the row reads, every third out of stock
// and the first element of each image list cut: the available first in
// the list's order, then the others, each product once with its own row.
TEST(SalesList, AvailableFirstAcrossTheReadsBatches) {
  ShopFixture shop;
  constexpr int kProducts = 1203;
  std::vector<Json> rows;
  std::vector<std::string> available, others;
  for (int i = 0; i < kProducts; ++i) {
    const std::string id = "p" + std::to_string(i);
    const bool out = i % 3 == 0;
    rows.push_back(product_row(shop, id, kBaseMillis,
                               {{"lastUpdatedAt", time_text(kBaseMillis + i * 1000)},
                                {"enableInventory", true},
                                {"noInventory", out ? 0 : i},
                                {"images", {id + "-a.jpg", id + "-b.jpg"}}}));
  }
  seed_products(shop, rows);
  for (int i = kProducts - 1; i >= 0; --i) (i % 3 == 0 ? others : available).push_back("p" + std::to_string(i));
  std::vector<std::string> want = available;
  want.insert(want.end(), others.begin(), others.end());
  TJson answer = shop.get("/product/listWhenSalesV37");
  ASSERT_EQ(ids_of(answer["products"]), want);
  for (const TJson& p : answer["products"]) {
    const std::string id = p["productId"].get<std::string>();
    ASSERT_EQ(p["images"], TJson({id + "-a.jpg"})) << id;
    ASSERT_EQ(p["productName"], "Sản phẩm " + id) << id;
  }
}

TEST(SalesList, EmptyShop) {
  ShopFixture shop;
  EXPECT_EQ(shop.get("/product/listWhenSalesV37"), (TJson{{"error", nullptr}, {"products", TJson::array()}}));
}

// ---- in process ----

// The /init walk reads the (shopId, active, updatedAt) index from the
// cursor's position on and sorts only the products of one time by id: no
// index holds productId after updatedAt (the index rows end in the row id,
// whose order is not the id's), so a sort of the last term stays.
TEST(SalesSyncPlan, InitReadsTheUpdatedAtIndexFromTheCursor) {
  SyncedDb db{Json{{"shopId", "S"}}};
  for (int i = 0; i < 30; ++i)
    ASSERT_TRUE(insert_row_only(db.conn, "Products",
                                {{"productId", "p" + std::to_string(i)}, {"shopId", "S"}, {"active", i % 5 != 0}}));
  for (const char* cursor : {"", "1704067200000_p3"}) {
    std::optional<std::string> given = *cursor ? std::optional<std::string>(cursor) : std::nullopt;
    std::vector<std::string> sql =
        traced_statements(db.conn, [&] { ASSERT_TRUE(serve_sales_product_sync(db.conn, "S", std::nullopt, given)); });
    auto read = std::find_if(sql.begin(), sql.end(), [](const std::string& s) { return s.find("ORDER BY") != s.npos; });
    ASSERT_NE(read, sql.end());
    const std::string plan = mirel::test::query_plan(db.conn, *read);
    const std::string range = *cursor ? " AND updatedAt>?)" : ")";
    EXPECT_NE(plan.find("USING INDEX Products_shopId_active_updatedAt (shopId=? AND active=?" + range),
              std::string::npos)
        << plan;
    EXPECT_EQ(plan.find("USE TEMP B-TREE FOR ORDER BY"), std::string::npos) << plan;
    EXPECT_NE(plan.find("USE TEMP B-TREE FOR LAST TERM OF ORDER BY"), std::string::npos) << plan;
  }
}

// A batch's body is the store's objects of the batch written by the answer
// writer, each with its flag after its own columns and its first images
// only: rows of every stored form (a tree value held as leaves, nulls,
// lists long and short), with and without `since` (an inactive row listed
// then, with `active`).
TEST(SalesSyncText, BodyIsTheStoresObjectsWritten) {
  SyncedDb db{Json{{"shopId", "S"}}};
  const Json rows[] = {
      {{"productId", "a"}, {"shopId", "S"}, {"productName", "Cà phê \"đá\""}, {"price", 1.5}, {"isTopping", true},
       {"enableInventory", true}, {"noInventory", 0}, {"images", {"a1.jpg", "a2.jpg"}}, {"variantImages", {"v.jpg"}},
       {"properties", {{{"key", "Màu"}, {"value", "Đỏ"}, {"id", 1}}}}, {"updatedAt", "2024-01-01T00:00:00.000Z"}},
      {{"productId", "b"}, {"shopId", "S"}, {"enableInventory", true}, {"noInventory", 3}, {"noStoreNotSale", 3},
       {"metaInfo", {{"rent", {{"hours", 2}}}}}, {"images", nullptr}, {"updatedAt", "2024-01-01T00:00:00.000Z"}},
      {{"productId", "c"}, {"shopId", "S"}, {"outOfStock", true}, {"categories", {Json::array({1}), "c"}},
       {"units", {{{"id", 1}, {"label", "ly"}}}}, {"updatedAt", "2024-01-02T00:00:00.000Z"}},
      {{"productId", "d"}, {"shopId", "S"}, {"active", false}, {"updatedAt", "2024-01-03T00:00:00.000Z"}},
  };
  // Each row's flag: a topping is never unavailable (a); a counted product
  // is once every unit in stock is held back (b: 3 of 3); an uncounted one
  // when marked out of stock (c); one with none of these is available (d).
  const std::map<std::string, bool> unavailable = {{"a", false}, {"b", true}, {"c", true}, {"d", false}};
  for (const Json& row : rows) {
    Json stored = row;
    if (!stored.contains("active")) stored["active"] = true;
    ASSERT_TRUE(insert_row_only(db.conn, "Products", stored, InsertOptions{.new_key = true}));
  }
  for (const bool delta : {false, true}) {
    std::vector<FieldName> columns(kSyncProductKeys.begin(), kSyncProductKeys.end());
    std::vector<StoreFilter> filters{StoreFilter::Eq("shopId", "S")};
    if (delta) columns.emplace_back("active");
    else filters.push_back(StoreFilter::Eq("active", true));
    auto stored = select_rows(db.conn, "Products",
                              StoreQuery{.filters = std::move(filters),
                                         .order = {{"updatedAt", false, true}, {"productId", false, true}},
                                         .columns = std::move(columns)});
    ASSERT_TRUE(stored);
    Json products = Json::array();
    for (Json& row : *stored) {
      append_json_member(row, "unavailable", unavailable.at(row.at("productId").get<std::string>()));
      keep_first_images(row);
      products.push_back(std::move(row));
    }
    auto body = sales_product_sync_body(db.conn, "S", delta ? std::optional(0.0) : std::nullopt, std::nullopt);
    ASSERT_TRUE(body);
    const Json got = Json::parse(*body);
    const Json want = {{"error", nullptr},
                       {"products", std::move(products)},
                       {"nextCursor", nullptr},
                       {"serverTime", got["serverTime"]},
                       {"schemaVersion", kSalesSyncSchemaVersion},
                       {"rolesHash", admin_roles_hash(SEEDS().adminRole)}};
    EXPECT_EQ(*body, json_text(want)) << delta;
    EXPECT_EQ(got["products"].size(), delta ? 4u : 3u);
  }
}

TEST(SalesSyncRolesHash, AdminRoleRules) {
  const std::string empty_digest = sha256_hex("").substr(0, 12);
  const std::pair<Json, std::string> cases[] = {
      {Json{{"array", {"b.x", "a.y"}}}, sha256_hex("a.y,b.x").substr(0, 12)},
      {Json{{"array", {2.0, nullptr, "b", 1.5, true}}}, sha256_hex("1.5,2,b,null,true").substr(0, 12)},
      {Json{{"array", Json::array()}}, empty_digest},
      {Json{{"array", "a.y"}}, empty_digest},
      {Json{{"array", nullptr}}, empty_digest},
      {Json{{"onlyMe", false}}, "none"},
      {Json(nullptr), "none"},
      {Json::array({"a.y"}), "none"},
  };
  for (const auto& [role, hash] : cases) EXPECT_EQ(admin_roles_hash(role), hash) << role.dump();
}

}  // namespace
