// The kept counts: after any write to the vouchers or the products, whoever
// makes it, the kept count of a shop and type equals what COUNT(*) gives, and
// the kept product groups what COUNT(DISTINCT "groupId") gives; a schema sync
// rebuilds them from the rows.
#include <gtest/gtest.h>

#include "db_fixture.hpp"
#include "modules/product/list_counts.hpp"
#include "modules/product/product_list_query.hpp"
#include "modules/warehouse/voucher_counts.hpp"
#include "store/records.hpp"
#include "store/schema_sync.hpp"

namespace mirel::test {
namespace {

// Runs raw SQL writes on a synced database and, after each one, compares a kept figure with a
// count taken straight from the rows. The steps of a list share one database, so each works on the
// rows its predecessors left and their order matters. The voucher test takes its reference from
// this helper, the product test from plain COUNT queries. The two sync tests falsify or empty the
// kept tables by hand and expect sync_schema to restore the figures. A count that fails becomes
// -1, which no real count equals.
std::int64_t counted(DbConn& conn, const std::string& shop, std::int64_t type) {
  return count_rows_where(conn, "WareHouses", {StoreFilter::Eq("shopId", shop), StoreFilter::Eq("type", type)})
      .value_or(-1);
}

TEST(KeptCounts, FollowEveryWriteToTheVouchers) {
  SyncedDb db;
  struct Step {
    const char* what;
    const char* sql;
  };
  // For shop S and type 0 the count starts at 2 (a, b), rises to 3 when c changes type, falls to 2
  // when a goes to T, to 1 while c has no shop, back to 2, then to 1 once b is deleted and to 0 at
  // the end. The REAL step must change nothing, because 0.0 equals 0 in SQL.
  const Step steps[] = {
      {"inserts of two shops and types",
       "INSERT INTO WareHouses (warehouseId, shopId, type) VALUES ('a','S',0),('b','S',0),('c','S',1),('d','T',0)"},
      {"a row without a type", "INSERT INTO WareHouses (warehouseId, shopId) VALUES ('e','S')"},
      {"a type given later", "UPDATE WareHouses SET type = 1 WHERE warehouseId = 'e'"},
      {"a row moved to another type", "UPDATE WareHouses SET type = 0 WHERE warehouseId = 'c'"},
      {"a row moved to another shop", "UPDATE WareHouses SET shopId = 'T' WHERE warehouseId = 'a'"},
      {"an unrelated change", "UPDATE WareHouses SET note = 'x' WHERE warehouseId = 'b'"},
      {"a type written again as a REAL", "UPDATE WareHouses SET type = 0.0 WHERE warehouseId = 'c'"},
      {"a shop taken off", "UPDATE WareHouses SET shopId = NULL WHERE warehouseId = 'c'"},
      {"a shop given back", "UPDATE WareHouses SET shopId = 'S' WHERE warehouseId = 'c'"},
      {"deletes", "DELETE FROM WareHouses WHERE warehouseId IN ('b','d')"},
      {"every row gone", "DELETE FROM WareHouses"},
  };
  for (const Step& step : steps) {
    ASSERT_TRUE(db.conn.exec(step.sql)) << step.what;
    // A moved row leaves one count and joins another, so all four pairs are compared after each
    // step. T with type 1 has no row in any step, which covers a pair that was never written.
    for (const char* shop : {"S", "T"})
      for (std::int64_t type : {0, 1})
        EXPECT_EQ(count_vouchers_of_type(db.conn, shop, type).value_or(-1), counted(db.conn, shop, type))
            << step.what << " " << shop << " " << type;
  }
  // Rows written through the record store count the same way.
  ASSERT_TRUE(insert_row(db.conn, "WareHouses", Json{{"shopId", "S"}, {"type", 1}}));
  // The steps ended with an empty table, so this one row is the whole count.
  EXPECT_EQ(count_vouchers_of_type(db.conn, "S", 1).value_or(-1), 1);
}

TEST(KeptCounts, ASchemaSyncRebuildsThemFromTheRows) {
  SyncedDb db;
  // The insert comes first so that there are kept rows for the UPDATE to overwrite with 7.
  ASSERT_TRUE(
      db.conn.exec("INSERT INTO WareHouses (warehouseId, shopId, type) VALUES ('a','S',0),('b','S',0);"
                   "UPDATE LocalRowCounts SET n = 7"));
  ASSERT_TRUE(sync_schema(db.conn, std::nullopt));
  // The answer 2 can come only from the two vouchers; a sync that added to the old figure would
  // give 9.
  EXPECT_EQ(count_vouchers_of_type(db.conn, "S", 0).value_or(-1), 2);
}

TEST(KeptCounts, ProductGroupsAndProductsFollowEveryWrite) {
  SyncedDb db;
  // Shop S starts with 2 groups and 3 products. Moving c from g2 to g1 ends g2 but leaves the
  // products at 4, and b's move to T leaves g1 standing in S through c. A group therefore has to
  // last exactly as long as one active product of the shop carries it.
  const char* steps[][2] = {
      {"products of two shops, some sharing a group",
       "INSERT INTO Products (productId, shopId, groupId, active) VALUES ('a','S','g1',1),('b','S','g1',1),"
       "('c','S','g2',1),('d','T','g1',1)"},
      {"an inactive product and one without a group",
       "INSERT INTO Products (productId, shopId, groupId, active) VALUES ('e','S','g3',0),('f','S',NULL,1)"},
      {"a group given later", "UPDATE Products SET groupId = 'g4' WHERE productId = 'f'"},
      {"a group's last product moved away", "UPDATE Products SET groupId = 'g1' WHERE productId = 'c'"},
      {"a product hidden and one shown", "UPDATE Products SET active = 0 WHERE productId = 'a';"
                                         "UPDATE Products SET active = 1 WHERE productId = 'e'"},
      {"a product moved to another shop", "UPDATE Products SET shopId = 'T' WHERE productId = 'b'"},
      {"an unrelated change", "UPDATE Products SET productName = 'x' WHERE productId = 'd'"},
      {"a group taken off", "UPDATE Products SET groupId = NULL WHERE productId = 'e'"},
      {"a product's shop taken off", "UPDATE Products SET shopId = NULL WHERE productId = 'a'"},
      {"deletes", "DELETE FROM Products WHERE productId IN ('c','d')"},
      {"every row gone", "DELETE FROM Products"},
  };
  for (const auto& [what, sql] : steps) {
    ASSERT_TRUE(db.conn.exec(sql)) << what;
    for (const char* shop : {"S", "T"}) {
      auto kept = kept_product_list_counts(db.conn, product_base_conditions(shop));
      // The outer check is for an error, the inner one for kept counts that can answer these
      // conditions. They must answer even after the last step, with zeros.
      ASSERT_TRUE(kept && *kept) << what;
      const auto where = std::string(" FROM Products WHERE shopId = '") + shop + "' AND active = 1";
      // COUNT(DISTINCT) skips NULL, so f counts as a product before it has a group but adds no
      // group.
      EXPECT_EQ((*kept)->groups, db.conn.query_int("SELECT COUNT(DISTINCT groupId)" + where).value().value_or(-1))
          << what << " " << shop;
      EXPECT_EQ((*kept)->products, db.conn.query_int("SELECT COUNT(*)" + where).value().value_or(-1))
          << what << " " << shop;
    }
  }
  // Any condition besides the shop's and "active" = 1 is counted by the caller.
  SqlConditionList filtered = product_base_conditions("S");
  add_equals_condition(filtered, "categoryId", Json("k"));
  // value() unwraps the result, so this expects an empty answer and not an error.
  EXPECT_FALSE(kept_product_list_counts(db.conn, filtered).value());
  SqlConditionList inactive = product_base_conditions("S");
  // This names the same column as a base condition but with another value, so matching by column
  // name alone would wrongly accept it.
  add_equals_condition(inactive, "active", Json(false));
  EXPECT_FALSE(kept_product_list_counts(db.conn, inactive).value());
}

TEST(KeptCounts, ASchemaSyncRebuildsTheProductGroups) {
  SyncedDb db;
  // Deleting the kept rows after the insert leaves the products as the one source for the 2 groups
  // expected below.
  ASSERT_TRUE(db.conn.exec("INSERT INTO Products (productId, shopId, groupId, active) VALUES ('a','S','g1',1),"
                           "('b','S','g2',1); DELETE FROM LocalKeyCounts"));
  ASSERT_TRUE(sync_schema(db.conn, std::nullopt));
  auto kept = kept_product_list_counts(db.conn, product_base_conditions("S"));
  ASSERT_TRUE(kept && *kept);
  EXPECT_EQ((*kept)->groups, 2);
}

}  // namespace
}  // namespace mirel::test
