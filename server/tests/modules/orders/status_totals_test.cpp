// The kept order status totals: after any write to the orders, whoever makes
// it, the groups read from them equal the grouped walk over the orders
// (counts and sums to the bit), and an amount the kept sums cannot carry
// exactly sends the reader back to the walk.
#include <gtest/gtest.h>

#include <algorithm>

#include "db_fixture.hpp"
#include "modules/orders/status_totals.hpp"

namespace mirel::test {
namespace {

using F = StoreFilter;

// Builds the one shape of conditions the kept sums answer in these tests: a single shop and a
// single kind, the kind as a number. The second test varies this shape and expects the walk each
// time.
std::vector<StoreFilter> shop_and_kind(const char* shop, std::int64_t kind) {
  return {F::Eq("shopId", std::string(shop)), F::Eq("kindOfOrder", kind)};
}

// The walk: the same conditions with one more that every order meets.
std::vector<OrderStatusGroup> walked(DbConn& conn, const char* shop, std::int64_t kind, bool by_sub, FieldName money) {
  std::vector<StoreFilter> conditions = shop_and_kind(shop, kind);
  // Drops no row, because the shopId equality above already leaves null shops out. Without it the
  // list would be exactly the shape the kept sums can answer, and the comparison could end up
  // holding the kept sums against themselves.
  conditions.push_back(F::IsNotNull("shopId"));
  std::vector<OrderStatusGroup> groups = group_order_statuses(conn, conditions, by_sub, money).value();
  // expect_same compares by position, so the walk is put in order of status, then sub-status. The
  // kept groups are passed on as they were read, so their order is checked along with their
  // values.
  std::ranges::sort(groups, {}, [](const OrderStatusGroup& g) { return std::pair(g.status, g.sub_status); });
  return groups;
}

void expect_same(const std::vector<OrderStatusGroup>& kept, const std::vector<OrderStatusGroup>& walk,
                 const std::string& what) {
  // The assertion leaves only this helper, not the calling test. It has to come first, since the
  // loop indexes both lists by the length of the kept one.
  ASSERT_EQ(kept.size(), walk.size()) << what;
  for (std::size_t i = 0; i < kept.size(); ++i) {
    EXPECT_EQ(kept[i].status, walk[i].status) << what;
    EXPECT_EQ(kept[i].sub_status, walk[i].sub_status) << what;
    EXPECT_EQ(kept[i].count, walk[i].count) << what;
    // EXPECT_EQ on floating amounts is exact, with no tolerance, so a sum that drifted in its last
    // bit fails here.
    EXPECT_EQ(kept[i].net_amount, walk[i].net_amount) << what;
    EXPECT_EQ(kept[i].money, walk[i].money) << what;
    EXPECT_EQ(kept[i].no_product, walk[i].no_product) << what;
    EXPECT_EQ(kept[i].no_quantity, walk[i].no_quantity) << what;
  }
}

TEST(OrderStatusTotals, FollowEveryWriteToTheOrders) {
  SyncedDb db;
  // Each step works on the rows the earlier ones left, so their order matters. After the first,
  // shop S and kind 1 hold a and b in status 1 (count 2, net 100 + 250.5 = 350.5) and c in status
  // 5 (net 300). The fractions used, such as 250.5, 1.25 and 3.5, are exact in binary; a value
  // like 0.1 would send the reader to the walk and fail the test.
  const char* steps[][2] = {
      {"sales, repairs and a rental of two shops",
       "INSERT INTO SellOrders (orderId, shopId, kindOfOrder, statusOfOrder, subStatus, netAmount, moneyPay, "
       "moneyFromCustomer, noProduct, noQuantity) VALUES "
       "('a','S',1,1,0,100,0,0,1,2),('b','S',1,1,0,250.5,20,0,2,1.25),('c','S',1,5,0,300,300,0,1,1),"
       "('d','S',2,4,111,40,40,0,1,1),('e','S',2,4,0,20,5,0,1,1),('f','S',3,2,0,70,0,500,1,1),"
       "('g','T',1,1,0,9,9,0,1,1)"},
      {"nulls: no status, no amounts", "INSERT INTO SellOrders (orderId, shopId, kindOfOrder) VALUES ('h','S',1)"},
      {"a status given as a float", "UPDATE SellOrders SET statusOfOrder = 5.0 WHERE orderId = 'a'"},
      {"an order completed", "UPDATE SellOrders SET statusOfOrder = 5, moneyPay = 250.5 WHERE orderId = 'b'"},
      {"amounts changed in place", "UPDATE SellOrders SET netAmount = 120, noQuantity = 3.5 WHERE orderId = 'c'"},
      {"a repair's sub-status", "UPDATE SellOrders SET subStatus = 111 WHERE orderId = 'e'"},
      {"an order moved to another kind and shop",
       "UPDATE SellOrders SET kindOfOrder = 2 WHERE orderId = 'c'; UPDATE SellOrders SET shopId = 'S' "
       "WHERE orderId = 'g'"},
      {"an unrelated change", "UPDATE SellOrders SET note = 'x' WHERE orderId = 'a'"},
      {"deletes", "DELETE FROM SellOrders WHERE orderId IN ('b','d')"},
  };
  for (const auto& [what, sql] : steps) {
    ASSERT_TRUE(db.conn.exec(sql)) << what;
    // Checks 24 combinations after each step, including ones without orders. Once g has moved to
    // S, shop T has none left; the walk then gives no group, so the kept side must not return one
    // with a count of 0.
    for (const char* shop : {"S", "T"})
      for (std::int64_t kind : {1, 2, 3})
        for (bool by_sub : {false, true})
          for (FieldName money : {FieldName("moneyPay"), FieldName("moneyFromCustomer")}) {
            auto kept = kept_order_status_groups(db.conn, shop_and_kind(shop, kind), by_sub, money);
            // The outer check is that the read succeeded, the inner one that the kept sums
            // answered at all. An empty list of groups passes; a missing list, which means walk
            // instead, does not.
            ASSERT_TRUE(kept && *kept) << what;
            expect_same(**kept, walked(db.conn, shop, kind, by_sub, money),
                        std::string(what) + " " + shop + " " + std::to_string(kind));
          }
  }
}

TEST(OrderStatusTotals, AmountsNotCarriedExactlyAndOtherConditionsWalk) {
  SyncedDb db;
  // The two amounts fail for different reasons. 0.1 has no exact binary form, and 2e12 is above
  // 2^40, which is 1,099,511,627,776. They sit in different shops so that each can be tested
  // without the other.
  ASSERT_TRUE(
      db.conn.exec("INSERT INTO SellOrders (orderId, shopId, kindOfOrder, statusOfOrder, netAmount) "
                   "VALUES ('a','S',1,1,0.1),('b','T',1,1,2e12)"));
  const std::vector<std::pair<std::vector<StoreFilter>, const char*>> walks = {
      {shop_and_kind("S", 1), "a tenth"},
      {shop_and_kind("T", 1), "past 2^40"},
      {{F::Eq("shopId", std::string("S")), F::Eq("kindOfOrder", Json("1"))}, "a kind as text"},
      {{F::Eq("shopId", std::string("S")), F::In("kindOfOrder", {1, 2})}, "several kinds"},
      {{F::Eq("shopId", std::string("S"))}, "no kind"},
  };
  // The read itself must succeed; what is missing is the list inside it, and that tells the caller
  // to walk.
  for (const auto& [conditions, what] : walks)
    EXPECT_FALSE(kept_order_status_groups(db.conn, conditions, false, "moneyPay").value()) << what;
  // The order goes: the kept sums serve the shop again.
  ASSERT_TRUE(db.conn.exec("DELETE FROM SellOrders WHERE orderId = 'a'"));
  // Shop T still holds its 2e12 order here, so an amount that cannot be carried stops the kept
  // sums only for its own group of orders, and only as long as the order exists.
  EXPECT_TRUE(kept_order_status_groups(db.conn, shop_and_kind("S", 1), false, "moneyPay").value());
}

}  // namespace
}  // namespace mirel::test
