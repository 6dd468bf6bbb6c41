#pragma once
// A served shop whose Products rows the list tests write directly (groups,
// units, stock and sales figures that no single route sets), readers of the
// list answers, and the page table the paged lists share.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "modules/product/product_list_query.hpp"
#include "shop_fixture.hpp"
#include "store/records.hpp"

namespace mirel::test {

inline constexpr const char* kOtherShopId = "other-shop";
// The answer of a request whose keys or body the list refuses.
inline const TJson kListValidateRefusal = {{"error", "ERROR"}, {"ms", kInvalidDataMessage}};
// The message of NOT_EXIST_PRODUCT from the error table.
inline constexpr const char* kMissingProduct = "Không tồn tại sản phẩm hoặc sản phẩm đã bị xóa";

// `n` classify entries, as a row's `classifies` list holds them.
inline Json classifies_of(int n) {
  Json list = Json::array();
  for (int i = 0; i < n; ++i) list.push_back({{"classifyId", "c" + std::to_string(i)}});
  return list;
}

struct ProductListShop : ShopFixture {
  DbConn db = open_server_db(*server);
  int seeded = 0;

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
  // add() with createdAt and updatedAt one second after those of the
  // product seeded before it (from 2024-01-01), so that "newest first" is
  // the reverse order of seeding; `row` may override them.
  std::string seed(const std::string& product_id, const Json& row = Json::object()) {
    char time[32];
    ++seeded;
    std::snprintf(time, sizeof time, "2024-01-01T%02d:%02d:%02d.000Z", seeded / 3600, seeded / 60 % 60, seeded % 60);
    Json record = {{"createdAt", time}, {"updatedAt", time}};
    for (auto it = row.begin(); it != row.end(); ++it) record[it.key()] = it.value();
    return add(product_id, std::move(record));
  }
  // `count` products prefix-00, prefix-01, ... seeded in one transaction;
  // their ids newest first.
  std::vector<std::string> seed_many(const std::string& prefix, int count, const Json& row = Json::object()) {
    auto tx = Transaction::begin_immediate(db);
    std::vector<std::string> newest_first;
    for (int i = 0; i < count; ++i) {
      char id[64];
      std::snprintf(id, sizeof id, "%s-%02d", prefix.c_str(), i);
      newest_first.insert(newest_first.begin(), seed(id, row));
    }
    EXPECT_TRUE(tx && tx->commit());
    return newest_first;
  }
  // Changes the row through the record store (updatedAt becomes now).
  void set(const std::string& product_id, const Json& changes) {
    auto n = update_rows(db, "Products", changes, {StoreFilter::Eq("productId", product_id)});
    EXPECT_TRUE(n && *n == 1);
  }
  // The productIds of the answer's `products`, in order.
  std::vector<std::string> ids(const std::string& path) {
    TJson answer = get(path);
    if (!answer.contains("products")) ADD_FAILURE() << path << ": " << answer.dump();
    std::vector<std::string> out;
    for (const TJson& row : answer.value("products", TJson::array())) out.push_back(row.value("productId", ""));
    return out;
  }
  // The stored row of the product (a failure when there is none).
  Json row(const std::string& product_id) {
    auto found = select_row_by_pk(db, "Products", product_id);
    EXPECT_TRUE(found && *found) << product_id;
    return found && *found ? **found : Json();
  }
  // Every Products row by productId, to show that a refusal wrote nothing.
  std::vector<Json> all_rows() {
    auto rows = select_rows(db, "Products", StoreQuery{.order = {{"productId", false}}});
    EXPECT_TRUE(rows);
    return rows ? *rows : std::vector<Json>{};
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

// The 66 product-list columns, in order: the keys of a listed row.
inline std::vector<std::string> product_list_keys() {
  std::vector<std::string> keys;
  for (FieldName column : kProductDetailColumns) keys.emplace_back(column.view());
  return keys;
}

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

// The texts in ascending order, for answers in the database's order.
inline std::vector<std::string> sorted_texts(std::vector<std::string> texts) {
  std::sort(texts.begin(), texts.end());
  return texts;
}

// At most `count` of the ids from `from` on.
inline std::vector<std::string> slice(const std::vector<std::string>& all, std::size_t from, std::size_t count) {
  if (from >= all.size()) return {};
  return {all.begin() + static_cast<std::ptrdiff_t>(from),
          all.begin() + static_cast<std::ptrdiff_t>(std::min(all.size(), from + count))};
}

// The pages of a list of 20 rows a page whose rows in full order are `all`
// (more than 20): a missing, unreadable, zero or negative page is the first,
// "2" and "2.9" the second, a page beyond any offset ("1e300") empty.
inline void expect_product_pages(ProductListShop& shop, const std::string& path, const std::vector<std::string>& all) {
  const std::string join = path.find('?') == std::string::npos ? "?" : "&";
  const std::pair<const char*, std::vector<std::string>> cases[] = {
      {nullptr, slice(all, 0, 20)}, {"0", slice(all, 0, 20)},  {"1", slice(all, 0, 20)},    {"-3", slice(all, 0, 20)},
      {"abc", slice(all, 0, 20)},   {"2", slice(all, 20, 20)}, {"2.9", slice(all, 20, 20)}, {"1e300", {}}};
  for (const auto& [page, expected] : cases) {
    const std::string url = page ? path + join + "page=" + page : path;
    EXPECT_EQ(shop.ids(url), expected) << url;
  }
}

// A list route without a session answers "not auth"; with one, an
// undecodable query string is refused by the query reader with its reason.
inline void expect_session_and_query_refusals(ProductListShop& shop, const std::string& path) {
  EXPECT_EQ(shop.server->get(path), (TJson{{"error", "not auth"}})) << path;
  auto undecodable = shop.server->client().Get(path + "?page=%ff", shop.server->headers(shop.token()));
  ASSERT_TRUE(undecodable) << path;
  EXPECT_EQ(undecodable->status, 400) << path;
  EXPECT_EQ(undecodable->body, "Failed to deserialize query string: invalid UTF-8 byte at index 0: 0xFF") << path;
}

}  // namespace mirel::test
