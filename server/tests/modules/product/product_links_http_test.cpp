// The contain and sell-and-recall links over HTTP: which products each list
// shows and what it attaches, the key forms of recallInfo, and clearing a
// sell-and-recall link (nothing written after a refusal).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modules/product/product_list_query.hpp"
#include "product_list_fixture.hpp"
#include "query_text.hpp"

using namespace mirel;
using namespace mirel::test;

namespace {

// Whether a row is listed depends on the row itself: active, of this shop, with a containId.
// Whether containProduct is attached depends on the product it points to.
TEST(ProductLinksHttp, ContainListAttachesEachRowItsOwnContainProduct) {
  ProductListShop shop;
  shop.add("box");
  // A product that nobody links to and that links to nothing gives an empty list, not an error.
  EXPECT_EQ(shop.get("/product/listContain"), (TJson{{"error", nullptr}, {"products", TJson::array()}}));

  shop.add("a", {{"containId", "box"}, {"containQuantity", 6}});
  shop.add("b", {{"containId", "box"}, {"containQuantity", 12}});
  shop.add("gone", {{"active", false}});
  shop.add("foreign", {{"shopId", kOtherShopId}});
  // The targets of the next three rows are inactive, of another shop, and nonexistent. All three
  // rows are still listed, but without a containProduct.
  shop.add("to-gone", {{"containId", "gone"}});
  shop.add("to-foreign", {{"containId", "foreign"}});
  shop.add("to-nothing", {{"containId", "nope"}});
  shop.add("inactive", {{"containId", "box"}, {"active", false}});
  shop.add("other", {{"containId", "box"}, {"shopId", kOtherShopId}});

  TJson answer = shop.get("/product/listContain");
  EXPECT_EQ(keys_of(answer), (std::vector<std::string>{"error", "products"}));
  // Sorted before comparing because the list comes in the database's order.
  EXPECT_EQ(sorted_texts(product_ids_of(answer["products"])),
            (std::vector<std::string>{"a", "b", "to-foreign", "to-gone", "to-nothing"}));
  const std::vector<std::string> row_keys = with_keys(product_list_keys(), {"containId", "containQuantity"});
  for (const TJson& row : answer["products"]) {
    const std::string id = row["productId"];
    const bool linked = id == "a" || id == "b";
    // For a row whose target cannot be shown the containProduct key is absent, not null.
    EXPECT_EQ(keys_of(row), linked ? with_keys(row_keys, {"containProduct"}) : row_keys) << id;
    if (!linked) continue;
    // a and b share one box, so their own quantities 6 and 12 show that the rows are not mixed up
    // when the box is attached.
    EXPECT_EQ(row["containQuantity"], id == "a" ? 6 : 12);
    EXPECT_EQ(row["containProduct"]["productId"], "box");
    // The attached product has the columns of a plain row and no containProduct of its own, so the
    // nesting stops after one level.
    EXPECT_EQ(keys_of(row["containProduct"]), row_keys);
  }
}

// The list is turned round compared with listContain: its rows are the recalled products, and the
// products sold against them are attached.
TEST(ProductLinksHttp, RecallListShowsEachRecalledProductWithItsSoldProducts) {
  ProductListShop shop;
  shop.add("r1");
  // r1 exists but no product names it in recallId yet, so it is not listed.
  EXPECT_EQ(shop.get("/product/listRecall"), (TJson{{"error", nullptr}, {"products", TJson::array()}}));

  shop.add("r2");
  shop.add("gone", {{"active", false}});
  shop.add("foreign", {{"shopId", kOtherShopId}});
  for (const char* sold : {"s1", "s2", "s3"}) shop.add(sold, {{"recallId", "r1"}});
  shop.add("s4", {{"recallId", "r2"}});
  // An inactive product and one of another shop also point to r1; neither may turn up in its
  // listParents.
  shop.add("s-inactive", {{"recallId", "r1"}, {"active", false}});
  shop.add("s-other", {{"recallId", "r1"}, {"shopId", kOtherShopId}});
  shop.add("to-gone", {{"recallId", "gone"}});
  shop.add("to-foreign", {{"recallId", "foreign"}});

  TJson answer = shop.get("/product/listRecall");
  // r1 is named by three sold products but appears once. The inactive and foreign targets do not
  // appear, although active products of this shop point to them.
  EXPECT_EQ(sorted_texts(product_ids_of(answer["products"])), (std::vector<std::string>{"r1", "r2"}));
  const std::vector<std::string> keys = with_keys(product_list_keys(), {"parentProduct", "listParents"});
  for (const TJson& row : answer["products"]) {
    EXPECT_EQ(keys_of(row), keys);
    const bool first = row["productId"] == "r1";
    const std::vector<std::string> parents =
        first ? std::vector<std::string>{"s1", "s2", "s3"} : std::vector<std::string>{"s4"};
    // Compared without sorting, so the order s1, s2, s3 is part of what is checked.
    EXPECT_EQ(product_ids_of(row["listParents"]), parents);
    // parentProduct is a single row and is expected to be the last of listParents: s3 out of s1,
    // s2, s3.
    EXPECT_EQ(row["parentProduct"]["productId"], first ? "s3" : "s4");
    EXPECT_EQ(keys_of(row["parentProduct"]), product_list_keys());
  }
}

// The ids may come as a repeated key, with [] or with an index such as [0].
TEST(ProductLinksHttp, RecallInfoTakesEveryFormOfTheRecallIdsKey) {
  ProductListShop shop;
  shop.add("a");
  shop.add("b");
  shop.add("gone", {{"active", false}});
  const std::string& shop_id = shop.session.shopId;

  using Ids = std::vector<std::string>;
  // A repeated id gives its product once, and the key "other" adds nothing. An empty, inactive or
  // unknown id is skipped, which leaves an empty list and not a refusal. The last case expects a
  // product under the shop's own id, though none is added here.
  const std::pair<std::string, Ids> cases[] = {
      {"recallIds=a&recallIds=b&recallIds=a", {"a", "b"}},
      {url_encode("recallIds[]") + "=b&" + url_encode("recallIds[]") + "=a", {"a", "b"}},
      {url_encode("recallIds[0]") + "=b&other=a", {"b"}},
      {"recallIds=&recallIds=gone&recallIds=nope", {}},
      {"recallIds=" + url_encode(shop_id) + "&recallIds=a", {"a", shop_id}},
  };
  // Both sides are sorted because the shop's id may sort before or after "a".
  for (const auto& [query, ids] : cases)
    EXPECT_EQ(sorted_texts(shop.ids("/product/recallInfo?" + query)), sorted_texts(ids)) << query;

  TJson answer = shop.get("/product/recallInfo?recallIds=a");
  EXPECT_EQ(keys_of(answer["products"][0]),
            (std::vector<std::string>{"productId", "productName", "skuCode", "unit", "unitBase", "ratioToBaseUnit",
                                      "properties", "variantImages", "images"}));

  // Without a recognised key the request is refused, unlike recallIds= above, which has the key
  // and no usable id. recallIdsX shows that a matching beginning is not enough.
  for (const char* query : {"", "?recallId=a", "?recallIdsX=a", "?recall=a"})
    EXPECT_EQ(shop.get(std::string("/product/recallInfo") + query), refusal(kInvalidDataMessage)) << query;
  expect_session_and_query_refusals(shop, "/product/recallInfo");
}

// productId, recallId and updatedAt of every Products row, by productId.
Json recall_links(DbConn& db) {
  // updatedAt is read along with the link so that a write which changes nothing else still shows.
  // The order by productId makes two snapshots comparable row by row.
  StoreQuery read;
  read.columns = std::vector<FieldName>{"productId", "recallId", "updatedAt"};
  read.order = {{"productId", false}};
  auto rows = select_rows(db, "Products", std::move(read));
  EXPECT_TRUE(rows);
  return rows ? Json(std::move(*rows)) : Json();
}

// Snapshots before and after carry the test: requests that must write nothing are compared with
// the first one, and the two that clear a link come last.
TEST(ProductLinksHttp, RemoveLinkSellRecallClearsOneOfTheShopsProducts) {
  ProductListShop shop;
  // A time far in the past makes any stamp by the route visible as a later one.
  const Json old_time = {{"updatedAt", "2024-01-01T00:00:00.000Z"}, {"recallId", "r"}};
  shop.add("r");
  shop.add("s", old_time);
  Json inactive = old_time;
  inactive["active"] = false;
  shop.add("t", inactive);
  Json foreign = old_time;
  foreign["shopId"] = kOtherShopId;
  shop.add("f", foreign);
  const Json before = recall_links(shop.db);

  // Besides an empty, numeric or null id, the refused bodies include an array and an object with
  // the id under another key.
  const TJson refused[] = {TJson::object(),        {{"sellProductId", ""}},
                           {{"sellProductId", 5}}, {{"sellProductId", nullptr}},
                           TJson::array({"s"}),    {{"productId", "s"}}};
  for (const TJson& body : refused) {
    EXPECT_EQ(shop.put("/product/removeLinkSellRecall", body), refusal(kInvalidDataMessage)) << body.dump();
    EXPECT_EQ(recall_links(shop.db), before) << body.dump();
  }
  // Another shop's product and an unknown id: success, nothing written.
  for (const char* id : {"f", "nope"}) {
    EXPECT_EQ(shop.put("/product/removeLinkSellRecall", {{"sellProductId", id}}), (TJson{{"error", nullptr}})) << id;
    EXPECT_EQ(recall_links(shop.db), before) << id;
  }
  // The body is valid and names a linked product, so the missing session is the reason for the
  // refusal.
  EXPECT_EQ(shop.server->put("/product/removeLinkSellRecall", {{"sellProductId", "s"}}),
            (TJson{{"error", "not auth"}}));
  EXPECT_EQ(recall_links(shop.db), before);

  // Active or not, the shop's product loses its link and is stamped.
  for (const char* id : {"s", "t"})
    EXPECT_EQ(shop.put("/product/removeLinkSellRecall", {{"sellProductId", id}}), (TJson{{"error", nullptr}})) << id;
  const Json after = recall_links(shop.db);
  // With equal counts and the same order, index i names the same product in both snapshots, which
  // the loop depends on.
  ASSERT_EQ(after.size(), before.size());
  for (std::size_t i = 0; i < after.size(); ++i) {
    const std::string id = after[i]["productId"];
    const bool cleared = id == "s" || id == "t";
    EXPECT_EQ(after[i]["recallId"], cleared ? Json(nullptr) : before[i]["recallId"]) << id;
    // The times are ISO texts of one format, so comparing them as text compares them in time. Rows
    // that were not named have to be unchanged in every column read.
    if (cleared)
      EXPECT_GT(after[i]["updatedAt"].get<std::string>(), old_time["updatedAt"].get<std::string>()) << id;
    else
      EXPECT_EQ(after[i], before[i]) << id;
  }
}

}  // namespace
