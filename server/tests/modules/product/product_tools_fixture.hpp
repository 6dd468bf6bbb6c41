#pragma once
// A served shop for the product tool routes (tax settings, links, the
// stock-keeping switch, rent information, expiry dates and feedback
// images): variants seeded directly, and snapshots of the tables a refused
// request must leave as they were.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "product_list_fixture.hpp"
#include "store/records.hpp"

namespace mirel::test {

// A units list entry {id, label, ratio}.
inline Json unit_entry(int id, int ratio) {
  return {{"id", id}, {"label", "u" + std::to_string(id)}, {"ratio", ratio}};
}

struct ProductToolsShop : ProductListShop {
  // A row of the variant `classify` of group "g", unit `unit_id`, carrying
  // the variant's `units` list; `row` overrides.
  std::string add_unit(const std::string& product_id, const std::string& classify, int unit_id, const Json& units,
                       Json row = Json::object()) {
    Json record = {{"groupId", "g"}, {"classifyId", classify}, {"unitId", unit_id}, {"units", units}};
    for (auto it = row.begin(); it != row.end(); ++it) record[it.key()] = it.value();
    return add(product_id, std::move(record));
  }
  // Every row of the table (all columns), in key order.
  Json table(const std::string& name, FieldName key) {
    StoreQuery query;
    query.order = {{key, false}};
    auto rows = select_rows(db, name, std::move(query));
    EXPECT_TRUE(rows) << rows.error().text();
    return rows ? Json(std::move(*rows)) : Json::array();
  }
  Json products() { return table("Products", "productId"); }
  // One Products row by key, whatever its shop or state.
  Json row(const std::string& product_id) {
    auto found = select_row_by_pk(db, "Products", product_id);
    EXPECT_TRUE(found && *found) << product_id;
    return found && *found ? **found : Json();
  }
  Json column(const std::string& product_id, const std::string& name) { return row(product_id)[name]; }
  // The shop's own Shops row.
  Json shop_row() {
    auto found = select_row_by_pk(db, "Shops", session.shopId);
    EXPECT_TRUE(found && *found);
    return found && *found ? **found : Json();
  }
  // Each refused body answers `expected` and leaves Products as it was; so
  // does `valid` sent without a session.
  void expect_refusals(const std::string& path, const Json& valid, const std::vector<std::pair<Json, TJson>>& cases) {
    const Json before = products();
    for (const auto& [body, expected] : cases) {
      EXPECT_EQ(put(path, body), expected) << path << " " << body.dump();
      EXPECT_EQ(products(), before) << path << " " << body.dump();
    }
    EXPECT_EQ(server->put(path, valid), (TJson{{"error", "not auth"}})) << path;
    EXPECT_EQ(products(), before) << path;
  }
};

inline const TJson kToolsOk = {{"error", nullptr}};
inline const TJson kToolsValidate = refusal(kInvalidDataMessage);
inline const TJson kToolsMissingProduct = refusal(kMissingProduct);

}  // namespace mirel::test
