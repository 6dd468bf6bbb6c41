// The topping and combo-part pickers and the combo detail over HTTP: which
// products each lists, in what order and with which keys, the pages, rootId
// and the folded search.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "modules/product/product_list_query.hpp"
#include "query_text.hpp"
#include "shop_fixture.hpp"
#include "store/records.hpp"
#include "text/search_text.hpp"

using namespace mirel;
using namespace mirel::test;

namespace {

// Compared with the answer's keys exactly and in this order, so adding, dropping or moving a
// column in the answer fails the test.
const std::vector<std::string> kToppingRowKeys = {
    "productId",     "ratioToBaseUnit", "unitBase", "skuCode", "productName", "images",
    "variantImages", "properties",      "units",    "unit",    "priceCost"};
// The topping keys plus `price`, which sits between `units` and `unit`.
const std::vector<std::string> kPartRowKeys = {"productId",   "ratioToBaseUnit", "unitBase",      "skuCode",
                                               "productName", "images",          "variantImages", "properties",
                                               "units",       "price",           "unit",          "priceCost"};

// The shop's products as the pickers see them: rows written straight into the
// server's database, each updated `minute` minutes into one day, so that the
// newest-first order is known.
struct PickerShop : ShopFixture {
  // `minute` sets both the age and the price: 104 gives 01:44 and a price of 1104. Keep it below
  // 1440, or the hour runs past the day. The zero padding makes the text order of the stamps equal
  // their time order.
  std::string add(const std::string& id, const std::string& name, int minute, Json extra = Json::object()) {
    char updated_at[48];
    std::snprintf(updated_at, sizeof updated_at, "2024-05-01T%02d:%02d:00.000Z", minute / 60, minute % 60);
    // The search text is filled in here because the row bypasses the server's own product writes;
    // the folded searches below depend on it.
    Json row = {{"productId", id},        {"shopId", session.shopId},
                {"productName", name},    {"textSearch", normalize_search_text({std::string_view(name)})},
                {"active", true},         {"unit", "Ly"},
                {"unitBase", "Ly"},       {"ratioToBaseUnit", 1},
                {"price", 1000 + minute}, {"priceCost", 500},
                {"updatedAt", updated_at}};
    // Extras come last and win, which lets a test replace defaults such as `shopId` or `active`.
    for (auto it = extra.begin(); it != extra.end(); ++it) row[it.key()] = it.value();
    DbConn conn = open_server_db(*server);
    auto inserted = insert_row(conn, "Products", row);
    // The error is read only if the check fails, as gtest evaluates the streamed message in the
    // failure branch alone.
    EXPECT_TRUE(inserted) << inserted.error().text();
    return id;
  }
  // The productIds of the `products` of an answer, in order.
  std::vector<std::string> listed(const std::string& path_and_query) {
    TJson answer = get(path_and_query);
    // Every listing also checks the shape of the answer. The fallbacks below turn missing products
    // into an empty list and a missing id into an empty text, so the caller's comparison fails
    // instead of the read.
    EXPECT_EQ(keys_of(answer), (std::vector<std::string>{"error", "products"})) << answer.dump();
    std::vector<std::string> ids;
    for (const TJson& row : answer.value("products", TJson::array())) ids.push_back(row.value("productId", ""));
    return ids;
  }
};

// Two digits, as in t04, for numbers up to 99. The buffer suits short prefixes; a longer text
// would be cut off.
std::string numbered(const char* prefix, int n) {
  char text[16];
  std::snprintf(text, sizeof text, "%s%02d", prefix, n);
  return text;
}

// The ids prefix+hi down to prefix+lo.
std::vector<std::string> newest_first(const char* prefix, int hi, int lo) {
  // Matches the newest-first order only because the tests add row n at minute n. From 24 down to 5
  // makes twenty ids, and `hi` below `lo` gives none.
  std::vector<std::string> ids;
  for (int n = hi; n >= lo; --n) ids.push_back(numbered(prefix, n));
  return ids;
}

TEST(ToppingPickersHttp, ToppingsAreTheTwentyNewestWhateverThePage) {
  PickerShop shop;
  // Five more than the list holds, so t04 down to t00 must stay out, on page 2 as well.
  for (int n = 0; n < 25; ++n) shop.add(numbered("t", n), "Topping " + std::to_string(n), n, {{"isTopping", true}});
  // Newer than every topping, yet none of them is one of the shop's live toppings.
  shop.add("plain", "Thường", 100);
  // Being newer, a row that slipped past the filter would stand at the top and push t05 out of the
  // twenty.
  shop.add("gone", "Đã xoá", 101, {{"isTopping", true}, {"active", false}});
  shop.add("foreign", "Cửa hàng khác", 102, {{"isTopping", true}, {"shopId", "other-shop"}});

  for (const char* query : {"", "?page=2", "?page=3", "?page=1e300", "?page=-4"})
    EXPECT_EQ(shop.listed(std::string("/product/toppings") + query), newest_first("t", 24, 5)) << query;

  TJson answer = shop.get("/product/toppings");
  const TJson& newest = answer["products"][0];
  EXPECT_EQ(keys_of(newest), kToppingRowKeys);
  EXPECT_EQ(newest["productName"], "Topping 24");
  EXPECT_EQ(newest["priceCost"], 500);
  // Called on the server itself instead of through the shop, so the request goes out without the
  // session.
  EXPECT_EQ(shop.server->get("/product/toppings"), (TJson{{"error", "not auth"}}));
}

TEST(ToppingPickersHttp, IngredientsPageThroughTheCandidateParts) {
  PickerShop shop;
  // 25 candidate parts: types 1 and 2, one of them a topping as well.
  for (int n = 0; n < 25; ++n)
    shop.add(numbered("p", n), "Phần " + std::to_string(n), n, {{"type", 1 + n % 2}, {"isTopping", n == 3}});
  // Newer products that are no candidate part.
  shop.add("combo", "Combo", 100, {{"type", 4}});
  // Types 3 and 4 are left out, and so is an ingredient product, even when it is a topping as
  // well. Being a topping alone does not exclude a row: p03 stays in the pages.
  shop.add("service", "Dịch vụ", 101, {{"type", 3}});
  shop.add("ingredient", "Nguyên liệu", 102, {{"isIngredient", true}});
  shop.add("both", "Topping nguyên liệu", 103, {{"isIngredient", true}, {"isTopping", true}});
  shop.add("gone", "Đã xoá", 104, {{"active", false}});
  shop.add("foreign", "Cửa hàng khác", 105, {{"shopId", "other-shop"}});

  // 25 parts in pages of twenty: p24 to p05 on the first, the remaining five on the second.
  const std::vector<std::string> first = newest_first("p", 24, 5);
  const std::vector<std::string> second = newest_first("p", 4, 0);
  // Pages below 1 and text that is no number fall back to the first page, and 2.9 is cut down to
  // 2. Numbers past the end, even 1e300 or infinity, give an empty list and not an error or a
  // wrapped offset.
  const std::pair<const char*, std::vector<std::string>> pages[] = {
      {"", first},         {"?page=0", first},    {"?page=1", first}, {"?page=-7", first}, {"?page=abc", first},
      {"?page=2", second}, {"?page=2.9", second}, {"?page=3", {}},    {"?page=1e300", {}}, {"?page=inf", {}},
  };
  for (const auto& [query, ids] : pages)
    EXPECT_EQ(shop.listed(std::string("/product/ingredients") + query), ids) << query;

  // The first row of page 2 is p04, added at minute 4, which explains the price 1000 + 4.
  TJson answer = shop.get("/product/ingredients?page=2");
  const TJson& row = answer["products"][0];
  EXPECT_EQ(keys_of(row), kPartRowKeys);
  EXPECT_EQ(row["price"], 1004);
  EXPECT_EQ(row["productId"], "p04");

  // An undecodable query is refused before the handler, in plain text.
  auto reply = shop.server->client().Get("/product/ingredients?textSearch=%FF", shop.server->headers(shop.token()));
  // The raw client is used because this reply is not JSON: a lone FF byte is never valid UTF-8.
  // The reply must exist before its status and body are read.
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 400);
  EXPECT_TRUE(reply->body.starts_with("Failed to deserialize query string: ")) << reply->body;
}

TEST(ToppingPickersHttp, RootIdAndTheFoldedSearchNarrowBothLists) {
  PickerShop shop;
  shop.add("tc", "Trân châu đen", 1, {{"isTopping", true}});
  shop.add("td", "Trà đào", 2, {{"isTopping", true}});
  // Topping and ingredient at once, so it shows up among the toppings but never among the parts.
  shop.add("st", "Sữa tươi", 3, {{"isTopping", true}, {"isIngredient", true}});
  // Added without a type and still expected among the candidate parts.
  shop.add("cpd", "Cà phê đen", 4);
  shop.add("cps", "Cà phê sữa", 5, {{"type", 2}});
  shop.add("thd", "Thạch dừa", 6, {{"isTopping", true}, {"type", 2}});

  using Ids = std::vector<std::string>;
  // Case and accents are folded on both sides, đ included: "Phê Đen" becomes "phe den" and is
  // found inside "ca phe den". A match may start mid-name, as "sua" does in "Cà phê sữa". `rootId`
  // takes that one product out of the list, and an empty or unknown id takes out none. In the last
  // case CA matches cps and cpd, and `rootId` then removes cps.
  const std::pair<std::string, Ids> cases[] = {
      {"/product/toppings", {"thd", "st", "td", "tc"}},
      // Toppings that are no ingredient products are candidate parts too.
      {"/product/ingredients", {"thd", "cps", "cpd", "td", "tc"}},
      {"/product/toppings?textSearch=", {"thd", "st", "td", "tc"}},
      {"/product/toppings?textSearch=" + url_encode("TRÂN"), {"tc"}},
      {"/product/toppings?textSearch=tran", {"tc"}},
      {"/product/toppings?textSearch=tr", {"td", "tc"}},
      {"/product/toppings?textSearch=" + url_encode("Trà Đào"), {"td"}},
      {"/product/toppings?textSearch=sua", {"st"}},
      {"/product/ingredients?textSearch=sua", {"cps"}},
      {"/product/ingredients?textSearch=" + url_encode("CÀ PHÊ"), {"cps", "cpd"}},
      {"/product/ingredients?textSearch=" + url_encode("ca phe"), {"cps", "cpd"}},
      {"/product/ingredients?textSearch=" + url_encode("Phê Đen"), {"cpd"}},
      {"/product/toppings?rootId=td", {"thd", "st", "tc"}},
      {"/product/toppings?rootId=nope", {"thd", "st", "td", "tc"}},
      {"/product/toppings?rootId=", {"thd", "st", "td", "tc"}},
      {"/product/ingredients?rootId=thd", {"cps", "cpd", "td", "tc"}},
      {"/product/ingredients?rootId=cps&textSearch=CA", {"cpd"}},
  };
  for (const auto& [path, ids] : cases) EXPECT_EQ(shop.listed(path), ids) << path;
}

TEST(ToppingPickersHttp, ComboDetailShowsTheProductAndItsActiveParts) {
  PickerShop shop;
  shop.add("p1", "Bánh", 1);
  shop.add("p2", "Nước", 2, {{"type", 2}});
  shop.add("p3", "Khoai (ngừng bán)", 3, {{"active", false}});
  // Includes a quantity for the inactive part and a fraction, both of which must come back
  // unchanged.
  const Json quantities = {{"p1", 2}, {"p3", 1}, {"p2", 0.5}};
  shop.add("combo", "Combo sáng", 4,
           {{"type", 4}, {"ingredientIds", {"p1", "p3", "p2", "p1"}}, {"ingredientQuantities", quantities}});
  // Not a combo and without parts: the detail is still found, with an empty list.
  shop.add("lone", "Bánh lẻ", 5);
  shop.add("old", "Combo cũ", 6, {{"type", 4}, {"ingredientIds", {"p1"}}, {"active", false}});
  shop.add("foreign", "Combo khác", 7, {{"type", 4}, {"ingredientIds", {"p1"}}, {"shopId", "other-shop"}});

  std::vector<std::string> detail_keys;
  // Taken from the server's own column list, so the expected keys follow when that list changes.
  // The product and its parts are both held to it.
  for (FieldName column : kProductDetailColumns) detail_keys.emplace_back(column.view());

  struct Case {
    std::string id;
    bool found;
    std::vector<std::string> parts;  // sorted: the database's order is not fixed
  };
  const Case cases[] = {{"combo", true, {"p1", "p2"}},
                        {"lone", true, {}},
                        {"nope", false, {}},
                        {"old", false, {}},
                        {"foreign", false, {}}};
  for (const Case& c : cases) {
    // An unknown, inactive or foreign id is not an error: the answer keeps its three keys, with a
    // null product and no parts, even though "old" and "foreign" name the active p1.
    TJson answer = shop.get("/product/detailCombo?productId=" + c.id);
    EXPECT_EQ(keys_of(answer), (std::vector<std::string>{"error", "product", "listIngredients"})) << c.id;
    EXPECT_EQ(answer["error"], nullptr) << c.id;
    if (c.found) {
      EXPECT_EQ(answer["product"]["productId"], c.id);
      EXPECT_EQ(keys_of(answer["product"]), detail_keys) << c.id;
    } else {
      EXPECT_EQ(answer["product"], nullptr) << c.id;
    }
    std::vector<std::string> parts;
    for (const TJson& part : answer["listIngredients"]) {
      EXPECT_EQ(keys_of(part), detail_keys) << c.id;
      parts.push_back(part.value("productId", ""));
    }
    std::sort(parts.begin(), parts.end());
    // For "combo" the stored ids p1, p3, p2, p1 become p1 and p2: the repeated part is listed once
    // and the inactive p3 is dropped.
    EXPECT_EQ(parts, c.parts) << c.id;
  }

  // The inactive part is left out of the list, not out of the combo's own ids.
  TJson combo = shop.get("/product/detailCombo?productId=combo")["product"];
  EXPECT_EQ(combo["ingredientIds"], (TJson{"p1", "p3", "p2", "p1"}));
  EXPECT_EQ(combo["ingredientQuantities"], quantities);
  EXPECT_EQ(combo["type"], 4);
}

}  // namespace
