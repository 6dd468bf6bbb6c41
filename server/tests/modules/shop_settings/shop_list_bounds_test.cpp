// Every list a request stores element by element has a bound far above any
// shop's use, so that no single request can hold the database for long: past
// the bound the route answers its own "validate" refusal and writes nothing;
// at the bound the list is stored.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "shop/shop_record.hpp"
#include "shop_fixture.hpp"

using namespace mirel;
using namespace mirel::test;

namespace {


TJson numbers(std::size_t n) {
  TJson list = TJson::array();
  for (std::size_t i = 0; i < n; ++i) list.push_back(i + 1);
  return list;
}

TJson texts(std::size_t n) {
  TJson list = TJson::array();
  for (std::size_t i = 0; i < n; ++i) list.push_back("id-" + std::to_string(i));
  return list;
}

TJson desks(std::size_t n) {
  TJson list = TJson::array();
  for (std::size_t i = 0; i < n; ++i)
    list.push_back(
        {{"roomId", 1}, {"deskId", 1000 + i}, {"roomLabel", "Khu 1"}, {"deskLabel", "Bàn"}, {"enableQrOrder", true}});
  return list;
}

TJson campaign_naming_groups(std::size_t n) {
  return {{"campName", "Khách sỉ"},
          {"campType", "promotion"},
          {"discountType", "$"},
          {"status", true},
          {"applyForGroupIds", numbers(n)},
          {"promotionSetting",
           {{"code", "SI"},
            {"requireMinAmount", 0},
            {"limitValue", 0},
            {"maxUse", 1},
            {"maxUsePerUser", 1},
            {"publicOnWeb", false},
            {"openedAt", nullptr},
            {"expiredAt", nullptr}}}};
}

struct BoundCase {
  const char* name;
  const char* method;
  const char* path;
  std::function<TJson(std::size_t)> body;  // the body with a list of n entries
  std::size_t bound;                       // the most entries accepted
  const char* sent;                        // the body's member that is stored
  const char* stored;                      // the member of /shop/active that shows it (none: not stored)
};

TEST(ShopListBounds, ListsPastTheirBoundAreRefusedAndWriteNothing) {
  ShopFixture shop;
  const std::vector<BoundCase> cases = {
      {"desks", "PUT", "/shop/desks",
       [](std::size_t n) {
         return TJson{{"desks", desks(n)}};
       },
       kMaxShopListEntries, "desks", "desks"},
      {"business types", "PUT", "/shop/settingInfo",
       [](std::size_t n) {
         return TJson{{"businessTypeIds", texts(n)}};
       },
       kMaxShopListEntries, "businessTypeIds", "businessTypeIds"},
      // The body's and the settings object's own members count with the list's elements.
      {"list inside settings", "PUT", "/shop/settingInfo",
       [](std::size_t n) {
         return TJson{{"filterSettings", {{"tags", numbers(n)}}}};
       },
       kMaxShopValueEntries - 2, "filterSettings", "filterSettings"},
      {"extra income ids", "PUT", "/shop/updateExtraClassifiesIncomeFee",
       [](std::size_t n) {
         return TJson{{"type", "INCOME"}, {"activeIds", texts(n)}};
       },
       kMaxShopListEntries, "activeIds", "extraClassifiesIncome"},
      {"category order", "PUT", "/shop/updateOrderProductCategories",
       [](std::size_t n) {
         return TJson{{"sortedIds", texts(n)}};
       },
       kMaxShopListEntries, "sortedIds", nullptr},
  };
  for (const BoundCase& c : cases) {
    SCOPED_TRACE(c.name);
    const TJson before = shop.get("/shop/active")["shop"];
    TJson refused = shop.server->send(c.method, c.path, c.body(c.bound + 1), shop.token());
    EXPECT_EQ(refused.value("ms", refused.dump()), kInvalidDataMessage);
    EXPECT_TRUE(shop.get("/shop/active")["shop"] == before) << "nothing is written";

    TJson accepted = shop.server->send(c.method, c.path, c.body(c.bound), shop.token());
    EXPECT_TRUE(accepted.value("error", TJson("?")).is_null()) << accepted.dump().substr(0, 200);
    if (!c.stored) continue;
    EXPECT_TRUE(shop.get("/shop/active")["shop"][c.stored] == c.body(c.bound)[c.sent]) << "the list is stored whole";
  }

  // A campaign is one entry of the list; its own lists count against the same bound.
  const TJson camps_before = shop.get("/shop/getMarketingCamp")["marketingCamps"];
  TJson camp = shop.post("/shop/addMarketingCamp", campaign_naming_groups(kMaxShopListEntries + 1));
  EXPECT_EQ(camp.value("ms", camp.dump()), kInvalidDataMessage);
  EXPECT_TRUE(shop.get("/shop/getMarketingCamp")["marketingCamps"] == camps_before) << "nothing is written";
  EXPECT_TRUE(shop.post("/shop/addMarketingCamp", campaign_naming_groups(900))["error"].is_null());
}

TEST(ShopListBounds, SetUpRefusesTooManyBusinessTypes) {
  TempDir dir;
  TestServer server(dir.path);
  ASSERT_TRUE(server.wait_ready()) << server.err();
  const TJson body = {{"shopName", "Cửa hàng"}, {"pin", ""}, {"businessTypeIds", texts(kMaxShopListEntries + 1)}};
  auto reply = server.client().Post("/local/setup", server.headers(), body.dump(), "application/json");
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 422);
  EXPECT_FALSE(server.get("/local/status").value("hasShop", true)) << "no shop was made";
}

}  // namespace
