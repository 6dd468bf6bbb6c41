// GET /product/listShowWeb over HTTP: entries gathered in windows of 20
// rows from an offset, the variants of multi-classify entries, and the
// sort choices and search.
#include <gtest/gtest.h>

#include <algorithm>

#include "../product/product_list_fixture.hpp"
#include "modules/product/product_list_query.hpp"

using namespace mirel;
using namespace mirel::test;

namespace {

// The default order is by sales, highest first, so the rows stand as W0a, W0b, W0c, W1, S01 to
// S20. The offset counts these 24 rows, not the 22 entries they form.
TEST(WebShopList, GathersTwentyEntriesThroughWindowsFromTheOffset) {
  ProductListShop shop;
  // One group of three classifies in its base unit and one in a second
  // unit (4 rows, 2 entries), then 20 single products; by sales.
  for (auto [id, unit, sold] : {std::tuple{"W0a", 0, 100}, std::tuple{"W0b", 0, 99}, std::tuple{"W0c", 0, 98},
                                std::tuple{"W1", 1, 97}})
    shop.add(id, {{"groupId", "W"}, {"unitId", unit}, {"classifies", classifies_of(3)}, {"noSold", sold}});
  // Sales run from 90 down to 71, below the 97 of W1, which keeps the singles behind the group and
  // in the order of their numbers.
  for (int i = 1; i <= 20; ++i) {
    char id[8];
    std::snprintf(id, sizeof id, "S%02d", i);
    shop.add(id, {{"noSold", 91 - i}});
  }
  // (query, entries, first, last): a full window with entries missing reads
  // on; a window of fewer than 20 rows ends the list.
  const std::tuple<std::string, std::size_t, std::string, std::string> cases[] = {
      {"", 20, "W0a", "S18"},
      {"offset=0", 20, "W0a", "S18"},
      {"offset=1", 20, "W0b", "S18"},
      {"offset=5", 19, "S02", "S20"},
      {"offset=%2B5", 19, "S02", "S20"},
      {"offset=30", 0, "", ""},
      {"offset=-3", 20, "W0a", "S18"},
      {"offset=5.0", 20, "W0a", "S18"},
      {"offset=5x", 20, "W0a", "S18"},
      {"offset=-", 20, "W0a", "S18"},
      {"offset=", 20, "W0a", "S18"},
      {"offset=99999999999999999999", 20, "W0a", "S18"},
  };
  // From offset 0 the first window holds W0a to S16: 20 rows but 18 entries, so a second window is
  // read and S17 and S18 fill the list. From offset 1 the first window gives 19 entries and S18
  // completes them. From offset 5 there are 19 rows left, a short window, so the list ends at 19.
  // "+5" is read as 5, while negative, malformed, empty and overflowing offsets give the same list
  // as 0.
  for (const auto& [query, count, first, last] : cases) {
    TJson reply = shop.get("/product/listShowWeb?" + query);
    std::vector<std::string> ids = product_ids_of(reply.value("products", TJson::array()));
    EXPECT_EQ(ids.size(), count) << query;
    // The guard is needed because front() and back() on an empty vector are undefined, and offset
    // 30 returns no ids.
    EXPECT_EQ(ids.empty() ? "" : ids.front(), first) << query;
    EXPECT_EQ(ids.empty() ? "" : ids.back(), last) << query;
  }
  // Rows W0b and W0c merge into the entry W|0, represented by the first row read, so the second
  // entry is the group's other unit.
  EXPECT_EQ(entry_pairs(shop.get("/product/listShowWeb?offset=1")).at(1), "W|1");
}

// Entries are formed per group and unit, but the variants come from the whole group's base unit.
// Va and Vc therefore carry the same list, even though Vc itself is in unit 1.
TEST(WebShopList, MultiClassifyEntriesCarryTheirGroupsBaseUnitRows) {
  ProductListShop shop;
  shop.add("Va", {{"groupId", "V"}, {"classifies", classifies_of(2)}, {"noSold", 50}});
  shop.add("Vb", {{"groupId", "V"}, {"classifies", classifies_of(2)}, {"noSold", 49}});
  shop.add("Vc", {{"groupId", "V"}, {"unitId", 1}, {"classifies", classifies_of(2)}, {"noSold", 48}});
  // Variants that are no entry of their own: a topping, an unpublished row.
  shop.add("Vt", {{"groupId", "V"}, {"isTopping", true}, {"noSold", 47}});
  // An unpublished row is still listed as a variant, whereas the inactive Vx and the other shop's
  // Vo are not.
  shop.add("Vh", {{"groupId", "V"}, {"publicOnWeb", false}, {"noSold", 46}});
  shop.add("Vx", {{"groupId", "V"}, {"active", false}, {"noSold", 45}});
  shop.add("Vo", {{"groupId", "V"}, {"shopId", "other-shop"}});
  shop.add("Na", {{"groupId", "N"}, {"unitId", 1}, {"classifies", classifies_of(2)}, {"noSold", 40}});
  shop.add("O", {{"noSold", 30}});

  TJson reply = shop.get("/product/listShowWeb");
  EXPECT_EQ(keys_of(reply), (std::vector<std::string>{"error", "products"}));
  const TJson& products = reply["products"];
  // This must be an ASSERT: the checks below index into products and rely on these four positions.
  ASSERT_EQ(product_ids_of(products), (std::vector<std::string>{"Va", "Vc", "Na", "O"}));
  for (int i : {0, 1}) {
    std::vector<std::string> ids = product_ids_of(products[i]["arrayInfoClassifies"]);
    // Sorted first because the order of the variants is not part of what is checked.
    std::ranges::sort(ids);
    EXPECT_EQ(ids, (std::vector<std::string>{"Va", "Vb", "Vh", "Vt"})) << i;
  }
  EXPECT_EQ(keys_of(products[0]["arrayInfoClassifies"][0]),
            (std::vector<std::string>{"productId", "pricePromotion", "price", "unit", "unitId", "unitBase",
                                      "ratioToBaseUnit", "groupId", "properties"}));
  EXPECT_FALSE(products[2].contains("arrayInfoClassifies")) << "no base-unit row in its group";
  // A product without classifies gets an empty list, unlike Na above, whose key is missing
  // altogether.
  EXPECT_EQ(products[3]["arrayInfoClassifies"], TJson::array());
  std::vector<std::string> columns;
  // The expected keys are built from the query's own column list, so a column added there must
  // also appear in the reply, ahead of arrayInfoClassifies.
  for (FieldName column : product_list_entry_columns()) columns.emplace_back(column.view());
  columns.push_back("arrayInfoClassifies");
  EXPECT_EQ(keys_of(products[3]), columns);

  EXPECT_EQ(shop.server->get("/product/listShowWeb"), (TJson{{"error", "not auth"}}));
}

TEST(WebShopList, SortChoicesCategoryAndFoldedSearch) {
  ProductListShop shop;
  shop.add("R1", {{"price", 10}, {"pricePromotion", 8}, {"noSold", 5}, {"updatedAt", "2024-01-02T00:00:00.000Z"},
                  {"textSearch", "ao thun"}});
  shop.add("R2", {{"price", 30}, {"noSold", 9}, {"updatedAt", "2024-01-01T00:00:00.000Z"},
                  {"categories", Json::array({"cat-1"})}, {"textSearch", "quan jean"}});
  shop.add("R3", {{"price", 20}, {"pricePromotion", 5}, {"noSold", nullptr}, {"updatedAt", "2024-01-03T00:00:00.000Z"}});
  // priceUp compares price and not pricePromotion, which would put R3 (5) before R1 (8); sortType
  // does not reverse it. Sort names match exactly, so PriceUp and price fall back to sales, where
  // the null of R3 comes before 9 and 5. An empty categoryId and a blank search do not filter, but
  // an unknown category returns nothing.
  const std::pair<std::string, std::vector<std::string>> cases[] = {
      {"", {"R3", "R2", "R1"}},  // sales, nulls first
      {"sortBy=priceUp", {"R1", "R3", "R2"}},
      {"sortBy=priceUp&sortType=desc", {"R1", "R3", "R2"}},
      {"sortBy=priceDown", {"R2", "R3", "R1"}},
      {"sortBy=promotion", {"R3", "R1", "R2"}},
      {"sortBy=updatedAt", {"R3", "R1", "R2"}},
      {"sortBy=PriceUp", {"R3", "R2", "R1"}},
      {"sortBy=price", {"R3", "R2", "R1"}},
      {"categoryId=cat-1", {"R2"}},
      {"categoryId=", {"R3", "R2", "R1"}},
      {"categoryId=nope", {}},
      {"textSearch=%C3%81O", {"R1"}},  // "ÁO" folded to "ao"
      {"textSearch=jean", {"R2"}},
      {"textSearch=%20", {"R3", "R2", "R1"}},
  };
  for (const auto& [query, ids] : cases)
    EXPECT_EQ(product_ids_of(shop.get("/product/listShowWeb?" + query).value("products", TJson::array())), ids)
        << query;
}

}  // namespace
