// POST /product/reconcileListProductV32 and /items over HTTP: the body
// limits, identity rows with the totals of each view, and the chosen rows in
// list order.
#include <gtest/gtest.h>

#include "../product/product_list_fixture.hpp"

using namespace mirel;
using namespace mirel::test;

namespace {

// Has no loadedCount and no identities, so it is not a full request for either route. Each test
// adds the member its route needs through with(), and the bare constant serves below as a refused
// body.
const TJson kPriceDesc = {{"sortBy", "price"}, {"sortType", "DESC"}, {"filter", {{"viewGroup", true}}}};

// Takes the body by value, so the shared kPriceDesc stays unchanged. A member of `more` replaces
// the whole member of the same name: passing an empty "filter" drops viewGroup instead of merging
// with it.
TJson with(TJson body, const TJson& more) {
  for (auto it = more.begin(); it != more.end(); ++it) body[it.key()] = it.value();
  return body;
}

// Three groups: A (prices 10 and 50), B (30), C (20); D removed.
void seed_groups(ProductListShop& shop) {
  // With price descending the groups rank A (50), B (30), C (20), and the single rows A2, B1, C1,
  // A1. D1 has the highest price of all, so if removed rows were listed it would show up in first
  // place.
  shop.seed("A1", {{"groupId", "A"}, {"price", 10}});
  shop.seed("A2", {{"groupId", "A"}, {"price", 50}});
  shop.seed("B1", {{"groupId", "B"}, {"price", 30}});
  shop.seed("C1", {{"groupId", "C"}, {"price", 20}});
  shop.seed("D1", {{"groupId", "D"}, {"price", 90}, {"active", false}});
}

TEST(ListReconcile, BodyLimitsAndListRequestChecks) {
  ProductListShop shop;
  seed_groups(shop);
  const std::string list = "/product/reconcileListProductV32";
  // Each pair is a loadedCount and the number of identities expected, the smaller of the count and
  // the three groups. 10000 is the largest count accepted, and 5.0 passes because its value is
  // whole although it is a float.
  const std::pair<TJson, std::size_t> counts[] = {{0, 0}, {10000, 3}, {5.0, 3}, {2, 2}};
  for (const auto& [count, listed] : counts) {
    TJson reply = shop.post(list, with(kPriceDesc, {{"loadedCount", count}}));
    // The default is a null value, whose size is 0, so a count of 0 passes whether the member is
    // empty or left out.
    EXPECT_EQ(reply.value("orderedIdentities", TJson()).size(), listed) << count;
    EXPECT_EQ(reply["totalGroups"], 3) << "totals answered for any count";
  }
  // Each body breaks one rule: 10001 is one past the limit, 2.5 is not whole where 5.0 was
  // accepted, the bare kPriceDesc lacks loadedCount, and the next body lacks sortType. "desc" and
  // "Price" show that both sort words are matched with their case.
  const TJson bad_bodies[] = {with(kPriceDesc, {{"loadedCount", 10001}}),
                              with(kPriceDesc, {{"loadedCount", -1}}),
                              with(kPriceDesc, {{"loadedCount", 2.5}}),
                              with(kPriceDesc, {{"loadedCount", "5"}}),
                              kPriceDesc,
                              {{"loadedCount", 1}, {"sortBy", "price"}, {"filter", TJson::object()}},
                              with(kPriceDesc, {{"loadedCount", 1}, {"sortType", "desc"}}),
                              with(kPriceDesc, {{"loadedCount", 1}, {"sortBy", "Price"}}),
                              with(kPriceDesc, {{"loadedCount", 1}, {"filter", TJson::array()}}),
                              TJson::array()};
  for (const TJson& body : bad_bodies) EXPECT_EQ(shop.post(list, body), kListValidateRefusal) << body.dump();

  const std::string items = list + "/items";
  // Exactly 500 identities are still accepted. The only one that exists, "B", is put in the last
  // place, so getting B1 back proves that the list is read to its end.
  TJson five_hundred = TJson::array();
  for (int i = 0; i < 500; ++i) five_hundred.push_back("x" + std::to_string(i));
  five_hundred[499] = "B";
  EXPECT_EQ(product_ids_of(shop.post(items, with(kPriceDesc, {{"identities", five_hundred}}))["products"]),
            (std::vector<std::string>{"B1"}));
  TJson five_hundred_one = five_hundred;
  // "A" is a real group, so only the length of 501 can be the reason for the refusal.
  five_hundred_one.push_back("A");
  for (const TJson& identities : {five_hundred_one, TJson::array(), TJson::parse(R"(["A", 1])"), TJson("A")})
    EXPECT_EQ(shop.post(items, with(kPriceDesc, {{"identities", identities}})), kListValidateRefusal) << identities.dump();
  // The identities are fine here but sortType is missing, which shows that this route checks the
  // sort members as the first one does.
  EXPECT_EQ(shop.post(items, {{"identities", {"A"}}, {"sortBy", "price"}, {"filter", TJson::object()}}),
            kListValidateRefusal);
  // Goes straight to the server instead of through shop.post. The body is a valid one, so the
  // refusal comes from the missing login and not from the body checks.
  EXPECT_EQ(shop.server->post(list, with(kPriceDesc, {{"loadedCount", 1}})), (TJson{{"error", "not auth"}}));
}

TEST(ListReconcile, IdentitiesInListOrderWithTheViewsTotal) {
  ProductListShop shop;
  seed_groups(shop);
  const std::string list = "/product/reconcileListProductV32";
  // Grouped: A's highest price (50) first; a count above the list gives all.
  EXPECT_EQ(shop.post(list, with(kPriceDesc, {{"loadedCount", 10}})),
            (TJson{{"error", nullptr},
                   {"orderedIdentities", {"A", "B", "C"}},
                   {"totalGroups", 3},
                   {"totalIndividuals", 4},
                   {"totalMatched", 3}}));
  // A viewGroup that is absent, false or an empty string gives the ungrouped view, where
  // identities are product ids.
  for (const TJson& view : {TJson::object(), TJson{{"viewGroup", false}}, TJson{{"viewGroup", ""}}}) {
    TJson reply = shop.post(list, with(kPriceDesc, {{"loadedCount", 3}, {"filter", view}}));
    // Four rows match, in the order A2 (50), B1 (30), C1 (20), A1 (10). The count of 3 cuts off
    // A1, while totalMatched still reports all 4.
    EXPECT_EQ(reply["orderedIdentities"], (TJson{"A2", "B1", "C1"})) << view.dump();
    EXPECT_EQ(reply["totalMatched"], 4) << view.dump();
  }
  // A number as the search text is no search; a text one narrows.
  EXPECT_EQ(shop.post(list, with(kPriceDesc, {{"loadedCount", 9}, {"textSearch", 5}}))["totalMatched"], 3);
  EXPECT_EQ(shop.post(list, with(kPriceDesc, {{"loadedCount", 9}, {"textSearch", "B1"}}))["orderedIdentities"],
            (TJson{"B"}));
}

TEST(ListReconcile, ItemsComeInListOrderOnceEach) {
  ProductListShop shop;
  seed_groups(shop);
  const std::string items = "/product/reconcileListProductV32/items";
  // Asks out of list order, with C twice, the removed D, an unknown name and an empty string. None
  // of these is an error: what cannot be found is skipped.
  TJson reply = shop.post(items, with(kPriceDesc, {{"identities", {"C", "D", "A", "C", "nothing", ""}}}));
  EXPECT_EQ(keys_of(reply), (std::vector<std::string>{"error", "products"}));
  // Group A comes first because of A2's price of 50, yet the row that stands for the group is A1.
  EXPECT_EQ(product_ids_of(reply["products"]), (std::vector<std::string>{"A1", "C1"}));
  EXPECT_EQ(reply["products"][0]["metaQuery"]["arrayProductId"], (TJson{"A1", "A2"}));
  // The row is the list route's own.
  TJson page = shop.get("/product/listProductV32?sortBy=price&sortType=DESC");
  EXPECT_EQ(reply["products"][0], page["products"][0]);

  // The empty filter replaces viewGroup, so the identities are now product ids. The group name "A"
  // therefore finds nothing, A1 comes once though asked twice, and C1 (20) precedes A1 (10).
  TJson plain = shop.post(items, with(kPriceDesc, {{"identities", {"C1", "A1", "A1", "A"}}, {"filter", TJson::object()}}));
  EXPECT_EQ(product_ids_of(plain["products"]), (std::vector<std::string>{"C1", "A1"}));
}

}  // namespace
