// The kept voucher counts: after any write to the vouchers, whoever makes it,
// the kept count of a shop and type equals what COUNT(*) gives; a schema sync
// rebuilds them from the rows.
#include <gtest/gtest.h>

#include "db_fixture.hpp"
#include "modules/warehouse/voucher_counts.hpp"
#include "store/records.hpp"
#include "store/schema_sync.hpp"

namespace mirel::test {
namespace {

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
  const Step steps[] = {
      {"inserts of two shops and types",
       "INSERT INTO WareHouses (warehouseId, shopId, type) VALUES ('a','S',0),('b','S',0),('c','S',1),('d','T',0)"},
      {"a row without a type", "INSERT INTO WareHouses (warehouseId, shopId) VALUES ('e','S')"},
      {"a type given later", "UPDATE WareHouses SET type = 1 WHERE warehouseId = 'e'"},
      {"a row moved to another type", "UPDATE WareHouses SET type = 0 WHERE warehouseId = 'c'"},
      {"a row moved to another shop", "UPDATE WareHouses SET shopId = 'T' WHERE warehouseId = 'a'"},
      {"an unrelated change", "UPDATE WareHouses SET note = 'x' WHERE warehouseId = 'b'"},
      {"deletes", "DELETE FROM WareHouses WHERE warehouseId IN ('b','d')"},
      {"every row gone", "DELETE FROM WareHouses"},
  };
  for (const Step& step : steps) {
    ASSERT_TRUE(db.conn.exec(step.sql)) << step.what;
    for (const char* shop : {"S", "T"})
      for (std::int64_t type : {0, 1})
        EXPECT_EQ(count_vouchers_of_type(db.conn, shop, type).value_or(-1), counted(db.conn, shop, type))
            << step.what << " " << shop << " " << type;
  }
  // Rows written through the record store count the same way.
  ASSERT_TRUE(insert_row(db.conn, "WareHouses", Json{{"shopId", "S"}, {"type", 1}}));
  EXPECT_EQ(count_vouchers_of_type(db.conn, "S", 1).value_or(-1), 1);
}

TEST(KeptCounts, ASchemaSyncRebuildsThemFromTheRows) {
  SyncedDb db;
  ASSERT_TRUE(
      db.conn.exec("INSERT INTO WareHouses (warehouseId, shopId, type) VALUES ('a','S',0),('b','S',0);"
                   "UPDATE LocalRowCounts SET n = 7"));
  ASSERT_TRUE(sync_schema(db.conn, std::nullopt));
  EXPECT_EQ(count_vouchers_of_type(db.conn, "S", 0).value_or(-1), 2);
}

}  // namespace
}  // namespace mirel::test
