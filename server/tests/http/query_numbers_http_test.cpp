// Numbers of query strings beyond any real value, through HTTP on a shop with
// its sample products: a huge page is an empty page, a huge limit reads as the
// largest, a huge or negative page number never wraps round to the first
// page, and a time that is no time is "validate". Nothing is written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shop_fixture.hpp"

using namespace mirel;
using namespace mirel::test;

namespace {

const TJson kRefused = refusal(kInvalidDataMessage);

struct QueryNumbers : ::testing::Test {
  ShopFixture shop;

  void SetUp() override {
    const TJson init = shop.put("/shop/initShopData", {{"shopName", "Tiệm thử"},
                                                       {"currency", "VND"},
                                                       {"businessTypeIds", {"105591ac-84e8-5b0f-9f35-d191c7b973d7"}},
                                                       {"useSampleData", true}});
    ASSERT_TRUE(ok(init)) << init.dump();
  }
};

TEST_F(QueryNumbers, HugePagesAreEmptyAndHugeTimesRefused) {
  const TJson products = shop.get("/product/listProduct");
  ASSERT_TRUE(ok(products) && !products["products"].empty()) << products.dump();
  const TJson contacts = shop.get("/contact/list");
  ASSERT_TRUE(ok(contacts) && !contacts["contacts"].empty()) << contacts.dump();

  struct Case {
    std::string target;
    TJson expected;
  };
  const std::vector<Case> cases = {
      {"/product/listProduct?page=1e308", {{"error", nullptr}, {"products", TJson::array()}}},
      {"/product/listProduct?page=9223372036854775808", {{"error", nullptr}, {"products", TJson::array()}}},
      {"/product/listProduct?limit=1e308", products},
      {"/product/listProduct?page=1&limit=-1e308", products},
      {"/contact/list?page=1e308", {{"error", nullptr}, {"contacts", TJson::array()}}},
      {"/contact/list?page=1&page=1e308", {{"error", nullptr}, {"contacts", TJson::array()}}},
      {"/cashbook/list?startTime=1e308&endTime=2024-01-01T00%3A00%3A00.000Z", kRefused},
      {"/paybook/list?startTime=1e308", kRefused},
      {"/paybook/record?endTime=-1e308", kRefused},
      {"/warehouse/listRecord?startTime=Infinity", kRefused},
  };
  for (const auto& c : cases) EXPECT_EQ(shop.get(c.target), c.expected) << c.target;
  // Read only: the lists are as they were.
  EXPECT_EQ(shop.get("/product/listProduct"), products);
  EXPECT_EQ(shop.get("/contact/list"), contacts);
}

}  // namespace
