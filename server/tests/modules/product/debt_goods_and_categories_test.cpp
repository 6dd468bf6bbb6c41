// The goods-debt product list and the category counts over HTTP: which
// products count, the sort choices and their refusal, pages and the count.
#include <gtest/gtest.h>

#include "modules/product/product_list_query.hpp"
#include "product_list_fixture.hpp"

using namespace mirel;
using namespace mirel::test;

namespace {

using Ids = std::vector<std::string>;

// A product is listed when at least one of its two debts is above zero.
TEST(DebtGoodsHttp, ListsProductsOwingGoodsInTheChosenOrder) {
  ProductListShop shop;
  shop.seed("none", {{"debtGoodsFromSeller", 0}, {"debtGoodsFromBuyer", 0}});
  shop.seed("negative", {{"debtGoodsFromSeller", -1}});
  shop.seed("nulls", {{"debtGoodsFromSeller", nullptr}, {"debtGoodsFromBuyer", nullptr}});
  shop.seed("s1", {{"debtGoodsFromSeller", 1}});
  shop.seed("b2", {{"debtGoodsFromBuyer", 2}, {"updatedAt", "2024-06-01T00:00:00.000Z"}});
  shop.seed("b2-twin", {{"debtGoodsFromBuyer", 2}, {"updatedAt", "2024-06-01T00:00:00.000Z"}});
  shop.seed("b2-newer", {{"debtGoodsFromBuyer", 2}, {"updatedAt", "2024-07-01T00:00:00.000Z"}});
  // Listed for its buyer debt of 3 alone. The debts are not added up, as -5 + 3 would leave it
  // out.
  shop.seed("mixed", {{"debtGoodsFromSeller", -5}, {"debtGoodsFromBuyer", 3}, {"textSearch", "ao so mi"}});
  shop.seed("bnull", {{"debtGoodsFromSeller", 4}, {"debtGoodsFromBuyer", nullptr}});
  shop.seed("gone", {{"debtGoodsFromSeller", 9}, {"active", false}});
  shop.seed("foreign", {{"debtGoodsFromSeller", 9}, {"shopId", kOtherShopId}});

  TJson answer = shop.get("/product/debtGoods");
  EXPECT_EQ(keys_of(answer), (Ids{"error", "products", "countTotal"}));
  // s1, the three b2 products, mixed and bnull. Zero, negative and null debts do not count, nor do
  // the inactive and the foreign product.
  EXPECT_EQ(answer["countTotal"], 6);
  EXPECT_EQ(keys_of(answer["products"][0]), Ids(kProductDetailColumns.begin(), kProductDetailColumns.end()));

  // The default order is by product id, descending.
  const Ids by_id{"s1", "mixed", "bnull", "b2-twin", "b2-newer", "b2"};
  // A null debt sorts above every number, so bnull comes first here and last in ascending order.
  // Equal debts go by newest updatedAt and then by descending id, which puts b2-newer before
  // b2-twin and b2 in both directions.
  const Ids buyer_desc{"bnull", "mixed", "b2-newer", "b2-twin", "b2", "s1"};
  const Ids buyer_asc{"s1", "b2-newer", "b2-twin", "b2", "mixed", "bnull"};
  // "desc" is recognised in any letter case, and other text such as "descending" sorts ascending.
  // By seller debt the order runs bnull 4, s1 1, the b2 products at 0 and mixed at -5.
  const std::pair<const char*, Ids> orders[] = {
      {"", by_id},
      {"?sortBy=debtGoodsFromBuyer&sortType=DESC", buyer_desc},
      {"?sortBy=debtGoodsFromBuyer&sortType=Desc", buyer_desc},
      {"?sortBy=debtGoodsFromBuyer&sortType=asc", buyer_asc},
      {"?sortBy=debtGoodsFromBuyer&sortType=descending", buyer_asc},
      {"?sortBy=debtGoodsFromSeller&sortType=desc", {"bnull", "s1", "b2-newer", "b2-twin", "b2", "mixed"}},
      // Only both together choose the order; alone neither is checked.
      {"?sortBy=price", by_id},
      {"?sortBy=debtGoodsFromBuyer", by_id},
      {"?sortType=asc", by_id},
      {"?sortBy=price&sortType=", by_id},
  };
  for (const auto& [query, expected] : orders)
    EXPECT_EQ(shop.ids(std::string("/product/debtGoods") + query), expected) << query;
  // With both parameters present, the column name must match exactly, including its case.
  for (const char* query : {"?sortBy=price&sortType=asc", "?sortBy=DebtGoodsFromBuyer&sortType=desc"})
    EXPECT_EQ(shop.get(std::string("/product/debtGoods") + query), refusal(kInvalidDataMessage)) << query;

  // The search text is sought as it came.
  answer = shop.get("/product/debtGoods?textSearch=ao");
  ASSERT_EQ(answer["products"].size(), 1u);
  EXPECT_EQ(answer["products"][0]["productId"], "mixed");
  EXPECT_EQ(answer["countTotal"], 1);
  // The stored search text is lower case, so "AO" finds nothing, and the count follows the search
  // along with the list.
  answer = shop.get("/product/debtGoods?textSearch=AO");
  EXPECT_EQ(answer["products"], TJson::array());
  EXPECT_EQ(answer["countTotal"], 0);
}

TEST(DebtGoodsHttp, PagesAndTheCount) {
  ProductListShop shop;
  // An empty shop answers an empty list and a count of 0, not null.
  EXPECT_EQ(shop.get("/product/debtGoods"),
            (TJson{{"error", nullptr}, {"products", TJson::array()}, {"countTotal", 0}}));
  const Ids all = shop.seed_many("d", 25, {{"debtGoodsFromSeller", 1}});
  // Walks the pages over 25 products, in the order seed_many returned their ids.
  expect_product_pages(shop, "/product/debtGoods", all);

  // The count is skipped only for requireCount "no" on a page after the first.
  const std::pair<const char*, TJson> counts[] = {
      {"?requireCount=no", 25},
      {"?page=1&requireCount=no", 25},
      {"?page=abc&requireCount=no", 25},
      {"?page=2&requireCount=no", nullptr},
      {"?page=0&requireCount=no", nullptr},
      {"?page=2&requireCount=No", 25},
      {"?page=2&requireCount=false", 25},
      {"?page=2&requireCount=", 25},
      {"?page=1e300", 25},
  };
  for (const auto& [query, expected] : counts)
    EXPECT_EQ(shop.get(std::string("/product/debtGoods") + query)["countTotal"], expected) << query;

  expect_session_and_query_refusals(shop, "/product/debtGoods");
}

// A product counts once for each pair of group and unit, however many rows share that pair.
TEST(CategoryCountsHttp, CountEachGroupAndUnitOnce) {
  ProductListShop shop;
  // The key "0" is present even when there is nothing to count.
  EXPECT_EQ(shop.get("/product/mapCountProductCategories"),
            (TJson{{"error", nullptr}, {"mapCountProductCategoriesByClassify", {{"0", 0}}}}));

  const Json in_a = {{"groupId", "G1"}, {"categories", {"A"}}};
  shop.seed("g1-u0-x", in_a);  // three classifies of one unit count once
  shop.seed("g1-u0-y", in_a);
  shop.seed("g1-u0-z", in_a);
  // A second unit of G1, so it counts again under A.
  shop.seed("g1-u1", {{"groupId", "G1"}, {"unitId", 1}, {"categories", {"A"}}});
  shop.seed("g2-first", {{"groupId", "G2"}, {"categories", {"B", "A"}}});
  shop.seed("g2-second", {{"groupId", "G2"}, {"categories", {"C"}}});  // the first row of G2 in unit 0 counts
  // It has no category and therefore adds to the "0" figure alone.
  shop.seed("bare");
  // Category D appears just on this row and the three after it, which must not count. A D key in
  // the answer means that one of those filters failed.
  shop.seed("topping", {{"isTopping", true}, {"categories", {"D"}}});
  shop.seed("ingredient", {{"isIngredient", true}, {"categories", {"D"}}});
  shop.seed("gone", {{"active", false}, {"categories", {"D"}}});
  shop.seed("foreign", {{"shopId", kOtherShopId}, {"categories", {"D"}}});

  TJson answer = shop.get("/product/mapCountProductCategories");
  EXPECT_EQ(keys_of(answer), (Ids{"error", "mapCountProductCategoriesByClassify"}));
  const TJson counts = answer["mapCountProductCategoriesByClassify"];
  EXPECT_EQ(keys_of(counts), (Ids{"A", "B", "0"}));
  // A holds both units of G1 plus G2, which makes 3, and B holds G2 alone. C is absent because the
  // second G2 row is not used. "0" is the total, not the number without a category: G1 twice, G2
  // and bare make 4.
  EXPECT_EQ(counts, (TJson{{"A", 3}, {"B", 1}, {"0", 4}}));
}

}  // namespace
