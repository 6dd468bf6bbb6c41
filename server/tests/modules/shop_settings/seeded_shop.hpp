#pragma once
// A server with its shop (ShopFixture) and direct access to its database,
// for tests that seed rows no route of their subject writes and compare the
// stored rows after each answer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shop_fixture.hpp"
#include "store/records.hpp"

namespace mirel::test {

class SeededShopTest : public ::testing::Test {
 protected:
  ShopFixture fx;

  void insert(const char* table, const Json& record) {
    DbConn db = open_server_db(*fx.server);
    auto row = insert_row(db, table, record);
    ASSERT_TRUE(row) << row.error().text();
  }
  // Every row of the table, in the database's order.
  std::vector<Json> stored_rows(const char* table) {
    DbConn db = open_server_db(*fx.server);
    auto rows = select_rows(db, table, StoreQuery{});
    EXPECT_TRUE(rows);
    return rows ? *rows : std::vector<Json>{};
  }
  // The row of that key (a failure and null when there is none).
  Json stored_row(const char* table, const std::string& key) {
    DbConn db = open_server_db(*fx.server);
    auto row = select_row_by_pk(db, table, key);
    EXPECT_TRUE(row && *row) << table << " " << key;
    return row && *row ? **row : Json();
  }
};

}  // namespace mirel::test
