// GET /product/listProduct over HTTP: pages of group-and-unit pairs with
// their variants, the sort tabs, paging, and the category and text search.
#include <gtest/gtest.h>

#include <algorithm>

#include "../product/product_list_fixture.hpp"
#include "db_fixture.hpp"
#include "modules/product/product_list_page.hpp"
#include "modules/product/sales_list.hpp"
#include "query_plan.hpp"
#include "modules/product/product_list_query.hpp"

using namespace mirel;
using namespace mirel::test;

namespace {

// Sorts a copy. The caller's list keeps the order of the answer, which the check on the first
// variant still needs afterwards.
std::vector<std::string> sorted(std::vector<std::string> items) {
  std::ranges::sort(items);
  return items;
}

// Prices are chosen so that a row wrongly included, or a pair given the wrong price, changes the
// order of the entries.
TEST(ProductListPage, OneEntryPerGroupAndUnitWithItsVariants) {
  ProductListShop shop;
  for (auto [id, price, search] : {std::tuple{"A1", 10, "ao thun do"}, std::tuple{"A2", 20, "ao thun xanh"},
                                   std::tuple{"A3", 30, "ao thun vang"}})
    shop.add(id, {{"groupId", "A"}, {"classifies", classifies_of(3)}, {"price", price}, {"textSearch", search}});
  // Same group as A1 to A3 but another unit, so it forms the pair A|1 with an entry of its own.
  shop.add("A4", {{"groupId", "A"}, {"unitId", 1}, {"classifies", classifies_of(3)}, {"price", 40}});
  // Were this inactive row counted, its price 99 would move A|0 from fourth place to first.
  shop.add("A5", {{"groupId", "A"}, {"classifies", classifies_of(3)}, {"price", 99}, {"active", false}});
  shop.add("B", {{"price", 50}});
  // Two rows of one pair whose row holds one classify: no variants shown.
  shop.add("C1", {{"groupId", "C"}, {"price", 60}});
  // The pair C|0 has two rows, yet the default single classify means its entry shows no variants.
  shop.add("C2", {{"groupId", "C"}, {"price", 61}});
  // A null unitId still forms a pair; entry_pairs writes it as "D|".
  shop.add("D", {{"unitId", nullptr}});
  // This topping and the two rows after it cost 500, so any of them would head the list if it were
  // not left out.
  shop.add("T", {{"isTopping", true}, {"price", 500}});
  shop.add("I", {{"isIngredient", true}, {"price", 500}});
  shop.add("X", {{"shopId", "other-shop"}, {"price", 500}});

  TJson reply = shop.get("/product/listProduct?sortBy=price&sortType=DESC");
  EXPECT_EQ(keys_of(reply), (std::vector<std::string>{"error", "products"}));
  // Descending order takes the highest price in each pair: C 61, B 50, A|1 40, and A|0 30 out of
  // 10, 20 and 30.
  EXPECT_EQ(entry_pairs(reply), (std::vector<std::string>{"C|0", "B|0", "A|1", "A|0", "D|"}));
  // The number of classifies decides, not the number of rows: A4 is alone in its pair but holds
  // three classifies and is shown as its own variant, while the two rows of C are not shown.
  const std::vector<std::vector<std::string>> variants = {{}, {}, {"A4"}, {"A1", "A2", "A3"}, {}};
  const TJson& products = reply["products"];
  // The second bound keeps a short answer, already reported above, from being indexed past its
  // end.
  for (std::size_t i = 0; i < variants.size() && i < products.size(); ++i) {
    std::vector<std::string> ids = product_ids_of(products[i]["arrayInfoClassifies"]);
    EXPECT_EQ(sorted(ids), variants[i]) << i;
    if (!ids.empty()) {
      EXPECT_EQ(ids.front(), products[i]["productId"]) << "the entry's own row comes first";
    }
  }
  std::vector<std::string> columns;
  for (FieldName column : product_list_entry_columns()) columns.emplace_back(column.view());
  ASSERT_EQ(columns.size(), 58u);
  // Index 3 is A|0, the entry with three variants. A variant has the 58 entry columns, and the
  // entry itself has the same ones followed by arrayInfoClassifies.
  EXPECT_EQ(keys_of(products[3]["arrayInfoClassifies"][0]), columns);
  columns.push_back("arrayInfoClassifies");
  EXPECT_EQ(keys_of(products[3]), columns);

  // A pair found through one variant still shows all its active rows.
  reply = shop.get("/product/listProduct?textSearch=xanh");
  // Only A2 holds the text "xanh". The search picks the pair, and its variants are then read
  // without the search.
  EXPECT_EQ(entry_pairs(reply), (std::vector<std::string>{"A|0"}));
  EXPECT_EQ(sorted(product_ids_of(reply["products"][0]["arrayInfoClassifies"])),
            (std::vector<std::string>{"A1", "A2", "A3"}));

  EXPECT_EQ(shop.get("/product/listProduct?textSearch=nothing"), (TJson{{"error", nullptr}, {"products", TJson::array()}}));
  EXPECT_EQ(shop.server->get("/product/listProduct"), (TJson{{"error", "not auth"}}));
  // Sent with the plain client because this refusal is a text with status 400, which a helper that
  // returns JSON cannot show.
  auto raw = shop.server->client().Get("/product/listProduct?textSearch=%FF", shop.server->headers(shop.token()));
  ASSERT_TRUE(raw);
  EXPECT_EQ(raw->status, 400);
  EXPECT_EQ(raw->body, "Failed to deserialize query string: invalid UTF-8 byte at index 0: 0xFF");
}

// Some tabs only order the pairs and others also narrow them. The update times differ between the
// groups so that the narrowing tabs have a definite order to check, newest first.
TEST(ProductListPage, SortTabsOrderAndNarrowThePairs) {
  ProductListShop shop;
  // G1: two rows (price 100 and 400), stock kept and on hand, cost set.
  for (auto [id, price] : {std::pair{"G1a", 100}, std::pair{"G1b", 400}})
    shop.add(id, {{"groupId", "G1"}, {"price", price}, {"priceCost", 50}, {"enableInventory", true},
                  {"noInventory", 5}, {"noSold", 1}, {"updatedAt", "2024-01-01T00:00:00.000Z"}});
  shop.add("G2", {{"price", 300}, {"pricePromotion", 250}, {"type", 2}, {"noSold", 7},
                  {"updatedAt", "2024-01-03T00:00:00.000Z"}});
  // Stock is kept and is 0, which puts G3 under outOfStock and not under stocking. G2 does not
  // keep stock and counts as stocking.
  shop.add("G3", {{"price", 200}, {"pricePromotion", 150}, {"type", 4}, {"enableInventory", true},
                  {"noInventory", 0}, {"noArriving", 3}, {"noSold", 4}, {"updatedAt", "2024-01-02T00:00:00.000Z"}});
  shop.add("G4", {{"price", 50}, {"isTopping", true}, {"updatedAt", "2024-01-04T00:00:00.000Z"}});
  // Both flags are set, so the isTopping tab has to leave it out for being an ingredient.
  shop.add("G5", {{"price", 60}, {"isIngredient", true}, {"isTopping", true}});

  // G1 has prices 100 and 400: descending uses 400 and puts it first, ascending uses 100 and puts
  // it first as well. For noSold its rows add up to 1 + 1 = 2, behind 7 and 4. The direction is
  // read without regard to case, but "descending" is not taken for "desc" and gives the ascending
  // order.
  const std::pair<std::string, std::vector<std::string>> ordered[] = {
      {"sortBy=price&sortType=desc", {"G1|0", "G2|0", "G3|0"}},  // max over the pair
      {"sortBy=price&sortType=Desc", {"G1|0", "G2|0", "G3|0"}},
      {"sortBy=price", {"G1|0", "G3|0", "G2|0"}},  // min over the pair
      {"sortBy=price&sortType=descending", {"G1|0", "G3|0", "G2|0"}},
      {"sortBy=noSold&sortType=desc", {"G2|0", "G3|0", "G1|0"}},  // sum over the pair
      {"sortBy=promotion&sortType=desc", {"G3|0", "G2|0"}},      // lowest promotion first, always
      {"sortBy=isTopping", {"G4|0"}},
      {"sortBy=stocking", {"G2|0", "G1|0"}},
      {"sortBy=outOfStock", {"G3|0"}},
      {"sortBy=isComplex", {"G2|0"}},
      {"sortBy=isCombo", {"G3|0"}},
      {"sortBy=arriving", {"G3|0"}},
      {"sortBy=noPriceCost", {"G2|0", "G3|0"}},
      {"sortBy=enableInventory", {"G3|0", "G1|0"}},
      {"sortBy=disableInventory", {"G2|0"}},
  };
  // Compared unsorted, since the order is the point of these cases.
  for (const auto& [query, pairs] : ordered)
    EXPECT_EQ(entry_pairs(shop.get("/product/listProduct?" + query)), pairs) << query;
  // Values outside the table add nothing: the pairs in the database's order.
  for (const char* query : {"sortBy=Price", "sortBy=isIngredient", "sortBy=", "sortType=desc"})
    EXPECT_EQ(sorted(entry_pairs(shop.get(std::string("/product/listProduct?") + query))),
              (std::vector<std::string>{"G1|0", "G2|0", "G3|0"}))
        << query;
}

// 25 pairs make one full page and a second one of 5.
TEST(ProductListPage, PagesOfTwentyPairs) {
  ProductListShop shop;
  for (int i = 1; i <= 25; ++i) {
    char id[8];
    std::snprintf(id, sizeof id, "P%02d", i);
    // The price rises with the number, so sorting by price gives P01 to P25 and page 2 has to
    // begin at P21.
    shop.add(id, {{"price", i}});
  }
  // Zero, negative and unreadable pages fall back to the first, and 2.9 is cut down to 2. Very
  // large values and "inf" are numbers beyond the last page and give an empty list, not the first
  // page.
  const std::tuple<std::string, std::size_t, std::string> pages[] = {
      {"", 20, "P01|0"},      {"&page=1", 20, "P01|0"},  {"&page=0", 20, "P01|0"},
      {"&page=-3", 20, "P01|0"}, {"&page=abc", 20, "P01|0"}, {"&page=2", 5, "P21|0"},
      {"&page=2.9", 5, "P21|0"}, {"&page=3", 0, ""},        {"&page=1e300", 0, ""},
      {"&page=inf", 0, ""},
  };
  for (const auto& [page, count, first] : pages) {
    std::vector<std::string> pairs = entry_pairs(shop.get("/product/listProduct?sortBy=price" + page));
    EXPECT_EQ(pairs.size(), count) << page;
    // front() may not be called on an empty list, so an empty page is compared as an empty text.
    EXPECT_EQ(pairs.empty() ? "" : pairs.front(), first) << page;
  }
}

TEST(ProductListPage, CategoryAndTextAsTheyArrive) {
  ProductListShop shop;
  shop.add("K1", {{"categories", Json::array({"cat-1"})}, {"textSearch", "ao thun do"}});
  // The category "cat-1x" is there to catch a match by substring: a search for cat-1 may find K1
  // alone.
  shop.add("K2", {{"categories", Json::array({"cat-2", "cat-1x"})}, {"textSearch", "quan jean"}});
  // An empty categoryId does not filter, and "cat" matches no whole id. The search text is used as
  // sent: "Thun" and "áo" find nothing because it is not folded to the form of the stored texts.
  // Category and text must both match.
  const std::pair<std::string, std::vector<std::string>> searches[] = {
      {"categoryId=cat-1", {"K1|0"}},
      {"categoryId=cat-2", {"K2|0"}},
      {"categoryId=", {"K1|0", "K2|0"}},
      {"categoryId=cat", {}},
      {"textSearch=thun", {"K1|0"}},
      {"textSearch=thun%20do", {"K1|0"}},
      {"textSearch=do%20thun", {}},  // the whole text, not its words
      {"textSearch=Thun", {}},
      {"textSearch=%C3%A1o", {}},  // "áo": stored texts are folded
      {"categoryId=cat-2&textSearch=thun", {}},
  };
  for (const auto& [query, pairs] : searches)
    EXPECT_EQ(sorted(entry_pairs(shop.get("/product/listProduct?" + query))), pairs) << query;
}

// The page's grouping reads the partial page index in its order, without a
// sort of the catalogue; the shop-wide statements of other lists never take
// it (it would change the order their ties come in).
TEST(ProductListPage, OnlyThePageReadsThePageIndex) {
  // Works on a database without a server, because the checks are about the SQL that the list
  // functions run, not about their answers.
  SyncedDb db{Json{{"shopId", "S"}}};
  const Session session{"S", "U"};
  std::string page_plan, sales_plan, tab_plan;
  // Gives back a function to be run later. The query is captured by value because it ends with
  // this call, while db and session outlive the function and are taken by reference.
  const auto page = [&](const char* sort_by) {
    QueryParams query;
    if (sort_by) query.first["sortBy"] = sort_by;
    return [&db, &session, query] { return serve_product_list(db.conn, session, query).has_value(); };
  };
  // A failed ASSERT leaves this lambda, not the test. The plan then stays empty and the checks
  // below still run, but the failure is already recorded.
  auto run = [&](std::string& into, auto&& work, std::string_view head) {
    // Has to exist before work() runs, since the statement is looked up among those it has caught.
    TableStatements caught(db.conn, "Products");
    ASSERT_TRUE(work());
    const std::string sql = caught.starting_with(head);
    ASSERT_FALSE(sql.empty()) << head;
    into = query_plan(db.conn, sql);
  };
  run(page_plan, page(nullptr), "SELECT \"groupId\" ||");
  // Both shopId and active must be used as equality terms of the index, not just the index's name
  // appear in the plan.
  EXPECT_NE(page_plan.find("Products_listPage_shopId_active_groupId_unitId (shopId=? AND active=?)"), std::string::npos)
      << page_plan;
  // SQLite names a temporary B-tree in the plan when it has to sort or group rows itself. Its
  // absence shows that the index order already serves the grouping.
  EXPECT_EQ(page_plan.find("TEMP B-TREE"), std::string::npos) << page_plan;
  // The topping tab asks for toppings: the index holds none of them.
  run(tab_plan, page("isTopping"), "SELECT \"groupId\" ||");
  // SQLite can use a partial index only when the query's conditions imply the condition of the
  // index, so a query for toppings has to go another way.
  EXPECT_EQ(tab_plan.find("Products_listPage"), std::string::npos) << tab_plan;
  run(sales_plan, [&] { return serve_sales_product_list(db.conn, session, QueryParams{}).has_value(); },
      "SELECT \"productId\" FROM");
  // This list is shop-wide as well, and reading it through the page index would change the order
  // of rows that tie.
  EXPECT_EQ(sales_plan.find("Products_listPage"), std::string::npos) << sales_plan;
}

}  // namespace
