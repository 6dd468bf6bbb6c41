// Products by a list of ids and a product's tax information over HTTP: the
// body and query refusals, which ids count and once, which products answer,
// and the opening stock of a tax period.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modules/product/product_lookups.hpp"
#include "product_list_fixture.hpp"

using namespace mirel;
using namespace mirel::test;

namespace {

TEST(ProductLookupIds, FalsyItemsAreSkippedAndEachTextCountsOnce) {
  struct Case {
    Json items;
    std::vector<std::string> ids;
  };
  const Case cases[] = {
      {Json::array({"x", "x", nullptr, "", 0, false, 5}), {"x", "5"}},
      {Json::array({5, "5", 5.0, 0.0, 2.5, true, "true"}), {"5", "2.5", "true"}},
      {Json::array({Json::array({1, 2}), Json{{"a", 1}}, Json::array()}), {"[1,2]", "{\"a\":1}", "[]"}},
      {Json::array(), {}},
  };
  for (const Case& c : cases) {
    Json body = {{"productIds", c.items}};
    auto ids = read_lookup_ids(body);
    ASSERT_TRUE(ids) << c.items.dump();
    EXPECT_EQ(*ids, c.ids) << c.items.dump();
  }
}

TEST(ProductLookupsHttp, ListByIdsRefusesAnythingButAListOfAtMost200) {
  ProductListShop shop;
  shop.add("a");
  const TJson validate = refusal(kInvalidDataMessage);
  TJson too_many = TJson::array();
  for (int i = 0; i < 201; ++i) too_many.push_back("id-" + std::to_string(i));
  const TJson refused[] = {{{"productIds", too_many}},   {{"productIds", "a"}}, {{"productIds", nullptr}},
                           {{"productIds", {{"a", 1}}}}, TJson::object(),       TJson::array({"a"})};
  for (const TJson& body : refused) EXPECT_EQ(shop.post("/product/listByIds", body), validate) << body.dump();

  // 200 items pass; the one product among them answers.
  TJson most = too_many;
  most.erase(most.size() - 1);
  most[199] = "a";
  EXPECT_EQ(product_ids_of(shop.post("/product/listByIds", {{"productIds", most}})["products"]),
            (std::vector<std::string>{"a"}));
  EXPECT_EQ(shop.post("/product/listByIds", {{"productIds", TJson::array()}}),
            (TJson{{"error", nullptr}, {"products", TJson::array()}}));
  EXPECT_EQ(shop.server->post("/product/listByIds", {{"productIds", TJson::array()}}), (TJson{{"error", "not auth"}}));
}

TEST(ProductLookupsHttp, ListByIdsAnswersTheShopsActiveProductsOnce) {
  ProductListShop shop;
  shop.add("b", {{"skuCode", "SKU-B"}, {"barCode", "893"}, {"properties", {{{"name", "Size"}}}}});
  shop.add("a");
  shop.add("5");
  shop.add("gone", {{"active", false}});
  shop.add("foreign", {{"shopId", kOtherShopId}});

  TJson answer =
      shop.post("/product/listByIds", {{"productIds", {"b", "a", "b", nullptr, 5, "gone", "foreign", "nope", 0, ""}}});
  EXPECT_EQ(keys_of(answer), (std::vector<std::string>{"error", "products"}));
  EXPECT_EQ(sorted_texts(product_ids_of(answer["products"])), (std::vector<std::string>{"5", "a", "b"}));
  for (const TJson& row : answer["products"]) {
    EXPECT_EQ(keys_of(row), (std::vector<std::string>{"productId", "productName", "properties", "skuCode", "barCode"}));
    if (row["productId"] == "b") {
      EXPECT_EQ(row["skuCode"], "SKU-B");
      EXPECT_EQ(row["barCode"], "893");
      EXPECT_EQ(row["properties"], (TJson{{{"name", "Size"}}}));
    }
  }

  // The shop's own id adds the built-in repair-service product, last.
  TJson with_repair = shop.post("/product/listByIds", {{"productIds", {shop.session.shopId, "a"}}});
  EXPECT_EQ(product_ids_of(with_repair["products"]), (std::vector<std::string>{"a", shop.session.shopId}));
}

struct TaxShop : ProductListShop {
  void opening(const std::string& shop_id, const std::string& period, const std::string& tax_id, double quantity,
               double value) {
    auto stored = insert_row(db, "TaxOpenInventories",
                             {{"shopId", shop_id},
                              {"taxTimeKey", period},
                              {"productId", tax_id},
                              {"openQuantity", quantity},
                              {"openValue", value}});
    EXPECT_TRUE(stored) << stored.error().text();
  }
};

TEST(ProductLookupsHttp, TaxInfoGivesTheRatesAndTheOpeningStockOfThePeriod) {
  TaxShop shop;
  shop.add("p", {{"pTaxId", "tax-1"}, {"vatRate", 8}, {"tncnRate", 1.5}, {"isTaxGoods", false}});
  shop.add("q", {{"pTaxId", "tax-1"}});
  shop.add("untaxed");
  shop.opening(shop.session.shopId, "2024-Q1", "tax-1", 3, 1200.5);
  shop.opening(shop.session.shopId, "2024-Q2", "tax-2", 4, 10);
  shop.opening(kOtherShopId, "2024-Q3", "tax-1", 9, 99);

  const TJson zeros = {{"openType", 0}, {"openValue", 0}, {"openQuantity", 0}};
  const TJson q1 = {{"openType", 1}, {"openValue", 1200.5}, {"openQuantity", 3}};
  const TJson p_rates = {{"vatRate", 8}, {"tncnRate", 1.5}, {"isTaxGoods", false}};
  const TJson default_rates = {{"vatRate", 1}, {"tncnRate", 0.5}, {"isTaxGoods", true}};
  struct Case {
    std::string query;
    TJson rates, opening;
  };
  const Case cases[] = {
      {"productId=p", p_rates, zeros},  // no period: never a row
      {"productId=p&taxTimeKey=2024-Q1", p_rates, q1},
      {"productId=q&taxTimeKey=2024-Q1", default_rates, q1},  // the shared tax identity
      {"productId=p&taxTimeKey=2024-Q2", p_rates, zeros},     // another identity's period
      {"productId=p&taxTimeKey=2024-Q3", p_rates, zeros},     // another shop's row
      {"productId=p&taxTimeKey=", p_rates, zeros},
      {"productId=untaxed&taxTimeKey=2024-Q1", default_rates, zeros},
  };
  for (const Case& c : cases) {
    TJson result = c.rates;
    for (auto it = c.opening.begin(); it != c.opening.end(); ++it) result[it.key()] = it.value();
    TJson answer = shop.get("/product/getTaxInfo?" + c.query);
    EXPECT_EQ(answer, (TJson{{"error", nullptr}, {"result", result}})) << c.query;
    EXPECT_EQ(keys_of(answer["result"]), keys_of(result)) << c.query;
  }
}

TEST(ProductLookupsHttp, TaxInfoRefusals) {
  TaxShop shop;
  shop.add("gone", {{"active", false}});
  shop.add("foreign", {{"shopId", kOtherShopId}});
  const std::pair<const char*, TJson> cases[] = {
      {"/product/getTaxInfo", refusal(kInvalidDataMessage)},
      {"/product/getTaxInfo?taxTimeKey=2024-Q1", refusal(kInvalidDataMessage)},
      {"/product/getTaxInfo?productId=", refusal(kMissingProduct)},
      {"/product/getTaxInfo?productId=nope", refusal(kMissingProduct)},
      {"/product/getTaxInfo?productId=gone", refusal(kMissingProduct)},
      {"/product/getTaxInfo?productId=foreign", refusal(kMissingProduct)},
  };
  for (const auto& [path, answer] : cases) EXPECT_EQ(shop.get(path), answer) << path;
  expect_session_and_query_refusals(shop, "/product/getTaxInfo");
}

}  // namespace
