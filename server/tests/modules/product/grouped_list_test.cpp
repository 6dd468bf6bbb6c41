// GET /product/listProductV32 over HTTP: grouped entries with their
// aggregates, the plain mode, paging with totals, the sort plan and the
// request checks.
#include <gtest/gtest.h>

#include "../product/product_list_fixture.hpp"
#include "modules/product/grouped_list.hpp"

using namespace mirel;
using namespace mirel::test;

namespace {


std::vector<std::string> group_ids_of(const TJson& rows) {
  std::vector<std::string> ids;
  for (const TJson& row : rows) {
    const TJson& id = row["metaQuery"]["groupId"];
    ids.push_back(id.is_string() ? id.get<std::string>() : "<null>");
  }
  return ids;
}

TEST(GroupedProductList, GroupEntryIsItsFirstProductWithAlignedAggregates) {
  ProductListShop shop;
  // Stored out of id order, so the store's own order is not the lists' one.
  shop.add("G-c", {{"groupId", "G"}, {"price", 30}, {"unit", "thùng"}, {"ratioToBaseUnit", 24},
                   {"enableInventory", true}, {"noInventory", 2}, {"priceCost", 300}, {"classifyId", "k2"},
                   {"properties", {{{"key", "size"}, {"value", "L"}, {"id", 3}}}}});
  shop.add("G-a", {{"groupId", "G"}, {"price", 10}, {"pricePromotion", 8}, {"unit", "lon"}, {"classifyId", "k1"},
                   {"enableInventory", true}, {"noInventory", 48}, {"priceCost", 12}, {"outOfStock", false},
                   {"properties", {{{"key", "size"}, {"value", "S"}, {"id", 1}}}}});
  shop.add("G-b", {{"groupId", "G"}, {"price", 20}, {"unit", "lốc"}, {"ratioToBaseUnit", 6}, {"classifyId", "k1"},
                   {"outOfStock", true}, {"priceCost", 70}});
  shop.add("H", {{"price", 5}});
  shop.add("N1", {{"groupId", nullptr}, {"price", 1}});
  shop.add("N2", {{"groupId", nullptr}, {"price", 2}});
  shop.add("gone", {{"groupId", "G"}, {"active", false}});
  shop.add("X", {{"shopId", kOtherShopId}});

  TJson reply = shop.get("/product/listProductV32");
  EXPECT_EQ(keys_of(reply), (std::vector<std::string>{"error", "products", "totalGroups", "totalIndividuals"}));
  EXPECT_EQ(reply["totalGroups"], 2) << "a null group is not counted";
  EXPECT_EQ(reply["totalIndividuals"], 6);
  // NULLS LAST on the group id; the null group's product is found under "".
  EXPECT_EQ(group_ids_of(reply["products"]), (std::vector<std::string>{"G", "H", "<null>"}));
  EXPECT_EQ(product_ids_of(reply["products"]), (std::vector<std::string>{"G-a", "H", "N1"}));

  const TJson& entry = reply["products"][0];
  std::vector<std::string> columns;
  for (FieldName column : grouped_list_columns()) columns.emplace_back(column.view());
  ASSERT_EQ(columns.size(), 39u);
  columns.push_back("metaQuery");
  EXPECT_EQ(keys_of(entry), columns);

  const TJson& meta = entry["metaQuery"];
  EXPECT_EQ(keys_of(meta),
            (std::vector<std::string>{"groupId", "minPriceCost", "maxPriceCost", "totalNoInventory", "hasRemainProduct",
                                      "hasEnableInventory", "minShowPrice", "maxShowPrice", "maxRate", "minRate",
                                      "arrayProductId", "arrayClassifyId", "arrayPrice", "arrayPriceCost",
                                      "arrayPriceRent", "arrayPricePromotion", "arrayEnableInventory",
                                      "arrayOutOfStock", "arrayNoInventory", "arrayUnit", "arrayRatioToBaseUnit",
                                      "lastUpdatedAt", "maxUpdatedAt", "maxCreatedAt", "arrayProperties"}));
  EXPECT_EQ(meta["arrayProductId"], TJson::parse(R"(["G-a","G-b","G-c"])"));
  EXPECT_EQ(meta["arrayClassifyId"], TJson::parse(R"(["k1","k1","k2"])"));
  EXPECT_EQ(meta["arrayPrice"], TJson::parse("[10,20,30]"));
  EXPECT_EQ(meta["arrayPriceCost"], TJson::parse("[12,70,300]"));
  EXPECT_EQ(meta["arrayPricePromotion"], TJson::parse("[8,null,null]"));
  EXPECT_EQ(meta["arrayEnableInventory"], TJson::parse("[true,false,true]"));
  EXPECT_EQ(meta["arrayOutOfStock"], TJson::parse("[false,true,false]"));
  EXPECT_EQ(meta["arrayNoInventory"], TJson::parse("[48,0,2]"));
  EXPECT_EQ(meta["arrayUnit"], TJson::parse(R"(["lon","lốc","thùng"])"));
  EXPECT_EQ(meta["arrayRatioToBaseUnit"], TJson::parse("[1,6,24]"));
  EXPECT_EQ(meta["arrayProperties"],
            TJson::parse(R"([[{"key":"size","value":"S","id":1}],[],[{"key":"size","value":"L","id":3}]])"));
  // Only base-unit stock-kept rows count their stock.
  EXPECT_EQ(meta["totalNoInventory"], 48);
  EXPECT_EQ(meta["hasRemainProduct"], 0);
  EXPECT_EQ(meta["hasEnableInventory"], 1);
  EXPECT_EQ(meta["minShowPrice"], 8);
  EXPECT_EQ(meta["maxShowPrice"], 30);
  EXPECT_DOUBLE_EQ(meta["maxRate"].get<double>(), 0.2);
  EXPECT_EQ(meta["minRate"], 0);
}

TEST(GroupedProductList, PagesCountTotalsOnlyOnTheFirst) {
  ProductListShop shop;
  std::vector<std::string> all = shop.seed_many("p", 25);
  std::ranges::sort(all);
  const TJson null_totals = {nullptr, nullptr};
  const TJson counted = {25, 25};
  const std::tuple<std::string, std::vector<std::string>, TJson> cases[] = {
      {"", slice(all, 0, 20), counted},          {"?page=1", slice(all, 0, 20), counted},
      {"?page=abc", slice(all, 0, 20), counted}, {"?page=2", slice(all, 20, 20), null_totals},
      {"?page=2.9", slice(all, 20, 20), null_totals}, {"?page=0", slice(all, 0, 20), null_totals},
      {"?page=-3", slice(all, 0, 20), null_totals},   {"?page=1e300", {}, null_totals}};
  for (const auto& [query, ids, totals] : cases) {
    TJson reply = shop.get("/product/listProductV32" + query);
    EXPECT_EQ(product_ids_of(reply["products"]), ids) << query;
    EXPECT_EQ(TJson({reply["totalGroups"], reply["totalIndividuals"]}), totals) << query;
  }
  EXPECT_EQ(shop.get("/product/listProductV32?textSearch=nothing"),
            (TJson{{"error", nullptr}, {"products", TJson::array()}, {"totalGroups", 0}, {"totalIndividuals", 0}}));
  expect_session_and_query_refusals(shop, "/product/listProductV32");
}

// In group id order alone the groups are read in the index's order and the
// rows without a group come last, as one entry on the page where the groups
// with an id end (the page after a full last page included); rows that are
// not listed (inactive, or not matching) never make that entry.
TEST(GroupedProductList, RowsWithoutAGroupComeLastInGroupIdOrder) {
  ProductListShop shop;
  std::vector<std::string> groups = shop.seed_many("p", 40);
  std::ranges::sort(groups);
  shop.add("n-1", {{"groupId", nullptr}, {"textSearch", "xp-3"}});
  shop.add("n-2", {{"groupId", nullptr}, {"textSearch", "xp-3"}});
  shop.add("n-gone", {{"groupId", nullptr}, {"textSearch", "zz"}, {"active", false}});
  auto with_null = [](std::vector<std::string> ids) {
    ids.push_back("<null>");
    return ids;
  };
  const std::pair<std::string, std::vector<std::string>> cases[] = {
      {"", slice(groups, 0, 20)},
      {"?page=2", slice(groups, 20, 20)},
      {"?page=3", {"<null>"}},
      {"?page=4", {}},
      {"?textSearch=p-3", with_null(slice(groups, 30, 10))},
      {"?textSearch=p-3&page=2", {}},
      {"?textSearch=p-0", slice(groups, 0, 10)},
      {"?textSearch=zz", {}},
  };
  for (const auto& [query, ids] : cases) {
    TJson reply = shop.get("/product/listProductV32" + query);
    EXPECT_EQ(group_ids_of(reply["products"]), ids) << query;
  }
  // The entry of the rows without a group is the group's first product.
  TJson last = shop.get("/product/listProductV32?page=3")["products"];
  ASSERT_EQ(last.size(), 1u);
  EXPECT_EQ(last[0]["productId"], "n-1");
  EXPECT_EQ(last[0]["metaQuery"]["arrayProductId"], TJson({"n-1", "n-2"}));
}

TEST(GroupedProductList, RefusesUnknownSortKeysAndDirections) {
  ProductListShop shop;
  shop.add("A");
  for (const char* query : {"sortBy=Price", "sortBy=", "sortBy=pricee", "sortType=desc", "sortType=", "sortType=Asc"})
    EXPECT_EQ(shop.get(std::string("/product/listProductV32?") + query), kListValidateRefusal) << query;
  for (const char* query : {"sortBy=price&sortType=DESC", "sortBy=disableInventory&sortType=ASC", "sortBy=stocking"})
    EXPECT_EQ(shop.ids(std::string("/product/listProductV32?") + query), (std::vector<std::string>{"A"})) << query;
}

TEST(GroupedProductList, PlainModeAndTheSortPlan) {
  ProductListShop shop;
  // Stock ranks: kept with 5 (100005), not kept (1000), not kept and out of
  // stock (1), kept at zero (0).
  shop.seed("kept5", {{"enableInventory", true}, {"noInventory", 5}, {"priceCost", 2}, {"price", 40}});
  shop.seed("free", {{"price", 10}, {"priceCost", 100}, {"noInventory", 3}});
  shop.seed("out", {{"outOfStock", true}, {"price", 30}});
  shop.seed("kept0", {{"enableInventory", true}, {"noInventory", 0}, {"price", 20}, {"priceCost", 50}});
  shop.seed("kept1", {{"groupId", "kept5"}, {"enableInventory", true}, {"noInventory", 1}, {"priceCost", 9},
                      {"price", 50}});

  TJson plain = shop.get("/product/listProductV32?filter=%7B%7D");
  EXPECT_EQ(product_ids_of(plain["products"]), (std::vector<std::string>{"free", "kept0", "kept1", "kept5", "out"}));
  EXPECT_EQ(plain["totalGroups"], 4);
  EXPECT_EQ(plain["totalIndividuals"], 5);
  EXPECT_FALSE(plain["products"][0].contains("metaQuery"));

  const std::tuple<std::string, std::vector<std::string>, std::string, TJson> cases[] = {
      {"sortBy=noInventory&sortType=DESC", {"kept5", "kept1", "free", "out", "kept0"}, "valueInventory",
       {100005, 100001, 1000, 1, 0}},
      {"sortBy=noInventory&sortType=ASC", {"kept0", "out", "free", "kept1", "kept5"}, "valueInventory",
       {0, 1, 1000, 100001, 100005}},
      // Stock-kept first whatever the direction, then by stock x cost.
      {"sortBy=moneyInventory&sortType=DESC", {"kept5", "kept1", "kept0", "free", "out"}, "moneyInventory",
       {10, 9, 0, 300, 0}},
      {"sortBy=moneyInventory&sortType=ASC", {"kept0", "kept1", "kept5", "out", "free"}, "moneyInventory",
       {0, 9, 10, 0, 300}},
      {"sortBy=price&sortType=DESC", {"kept1", "kept5", "out", "kept0", "free"}, "", {}},
  };
  for (const auto& [query, ids, computed, values] : cases) {
    TJson reply = shop.get("/product/listProductV32?filter=%7B%7D&" + query);
    EXPECT_EQ(product_ids_of(reply["products"]), ids) << query;
    if (computed.empty()) continue;
    TJson got = TJson::array();
    for (const TJson& row : reply["products"]) got.push_back(row.value(computed, TJson()));
    EXPECT_EQ(got, values) << query;
  }

  // Grouped: the sort aggregates join the group object, and the computed
  // stock rank is the entry's own.
  TJson grouped = shop.get("/product/listProductV32?sortBy=noInventory&sortType=DESC");
  EXPECT_EQ(group_ids_of(grouped["products"]), (std::vector<std::string>{"kept5", "free", "out", "kept0"}));
  const TJson& meta = grouped["products"][0]["metaQuery"];
  EXPECT_EQ(meta["valueInventory"], 100005 + 100001);
  EXPECT_EQ(meta["noInventory"], 6);
  EXPECT_EQ(grouped["products"][0]["productId"], "kept1");
  EXPECT_EQ(grouped["products"][0]["valueInventory"], 100001);
  TJson by_price = shop.get("/product/listProductV32?sortBy=price&sortType=ASC");
  EXPECT_EQ(group_ids_of(by_price["products"]), (std::vector<std::string>{"free", "kept0", "out", "kept5"}));
  EXPECT_EQ(by_price["products"][3]["metaQuery"]["price"], 40);
}

TEST(GroupedProductList, TwoWordSearchRanksShorterTextsFirst) {
  ProductListShop shop;
  shop.add("long", {{"textSearch", "ao thun co tron mau xanh dam"}});
  shop.add("short", {{"textSearch", "ao thun xanh"}});
  shop.add("other", {{"textSearch", "quan jean"}});
  shop.add("cat", {{"textSearch", "ao thun"}, {"categoryId", "c1"}});
  // The relevance value is bound after the search's own values.
  EXPECT_EQ(shop.ids("/product/listProductV32?textSearch=ao%20thun"), (std::vector<std::string>{"cat", "short", "long"}));
  EXPECT_EQ(shop.ids("/product/listProductV32?textSearch=ao%20thun&filter=%7B%7D"),
            (std::vector<std::string>{"cat", "short", "long"}));
  // With another sort key there is no relevance term.
  EXPECT_EQ(shop.ids("/product/listProductV32?textSearch=ao%20thun&sortBy=stocking"),
            (std::vector<std::string>{"cat", "long", "short"}));
  EXPECT_EQ(shop.ids("/product/listProductV32?textSearch=ao%20thun&categoryId=c1"), (std::vector<std::string>{"cat"}));
  EXPECT_EQ(shop.ids("/product/listProductV32?categoryId="), (std::vector<std::string>{"cat", "long", "other", "short"}));
}

TEST(GroupedProductList, CombosShowTheStockTheirIngredientsAllow) {
  ProductListShop shop;
  shop.add("a", {{"enableInventory", true}, {"noInventory", 10}});
  shop.add("b", {{"enableInventory", true}, {"noInventory", 9}});
  shop.add("free", {{"noInventory", 50}});
  auto combo = [&](const std::string& id, const TJson& needs) {
    TJson ids = TJson::array();
    for (auto it = needs.begin(); it != needs.end(); ++it) ids.push_back(it.key());
    shop.add(id, {{"type", 4}, {"noInventory", 77}, {"ingredientIds", ids}, {"ingredientQuantities", needs}});
  };
  combo("k-both", {{"a", 2}, {"b", 3}});         // min(10/2, 9/3)
  combo("k-missing", {{"zz", 1}, {"a", 1}});     // unknown first: 0, walk ends
  combo("k-free", {{"a", 1}, {"free", 1}});      // no stock keeping: 0
  TJson reply = shop.get("/product/listProductV32?textSearch=k-&filter=%7B%7D");
  TJson stock = TJson::object();
  for (const TJson& row : reply["products"]) stock[row.value("productId", "")] = row["noInventory"];
  EXPECT_EQ(stock, (TJson{{"k-both", 3}, {"k-free", 0}, {"k-missing", 0}}));
  TJson items = shop.post("/product/reconcileListProductV32/items",
                          {{"identities", {"k-both"}}, {"sortBy", "price"}, {"sortType", "ASC"}, {"filter", {{"viewGroup", 1}}}});
  EXPECT_EQ(items["products"][0]["noInventory"], 3);
}

}  // namespace
