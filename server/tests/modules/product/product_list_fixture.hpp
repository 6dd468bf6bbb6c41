#pragma once
// A served shop whose Products rows the list tests write directly (groups,
// units, stock and sales figures that no single route sets), and readers of
// the list answers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shop_fixture.hpp"
#include "store/records.hpp"

namespace mirel::test {

// `n` classify entries, as a row's `classifies` list holds them.
inline Json classifies_of(int n) {
  Json list = Json::array();
  for (int i = 0; i < n; ++i) list.push_back({{"classifyId", "c" + std::to_string(i)}});
  return list;
}

struct ProductListShop : ShopFixture {
  DbConn db = open_server_db(*server);

  // Inserts a product: the given members over an active row of the shop in
  // its own group (groupId = productId), base unit, one classify; the
  // model's defaults for the rest. Gives the productId.
  std::string add(const std::string& product_id, Json row = Json::object()) {
    Json record = {{"productId", product_id}, {"groupId", product_id},   {"shopId", session.shopId},
                   {"productName", product_id}, {"unitId", 0},           {"classifies", classifies_of(1)},
                   {"active", true},          {"textSearch", product_id}};
    for (auto it = row.begin(); it != row.end(); ++it) record[it.key()] = it.value();
    auto stored = insert_row(db, "Products", record);
    EXPECT_TRUE(stored) << stored.error().text();
    return product_id;
  }
  // Stores a value as it is, whatever the column's type (a text where a
  // number belongs, a fraction where an integer does).
  void store_raw(const std::string& product_id, const std::string& column, const SqlValue& value) {
    auto st = db.prepare("UPDATE \"Products\" SET \"" + column + "\" = ? WHERE \"productId\" = ?");
    ASSERT_TRUE(st);
    st->bind(1, value).bind(2, product_id);
    ASSERT_TRUE(st->run());
  }
};

// "groupId|unitId" of each entry of a list answer, in answer order.
inline std::vector<std::string> entry_pairs(const TJson& reply) {
  std::vector<std::string> pairs;
  for (const TJson& entry : reply.value("products", TJson::array())) {
    const TJson unit = entry.value("unitId", TJson());
    pairs.push_back(entry.value("groupId", "") + "|" + (unit.is_null() ? "" : unit.dump()));
  }
  return pairs;
}

// The productIds of a list of rows, in order.
inline std::vector<std::string> product_ids_of(const TJson& rows) {
  std::vector<std::string> ids;
  for (const TJson& row : rows) ids.push_back(row.value("productId", ""));
  return ids;
}

}  // namespace mirel::test
