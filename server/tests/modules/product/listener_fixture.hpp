#pragma once
// A small catalogue for the product listener, seeded straight into a synced
// database inside an open transaction, and the tools to fire an event at the
// listener alone and read back which Products rows changed and how.
//
// Rows (productId: classify, unit id / ratioToBaseUnit, stock, cost):
//   A0, A1  variant cA, units 0 (ratio 1) and 1 (ratio 12), keeps stock:
//           A0 24 at 100, A1 2 at 1200
//   B0      variant cB, one unit (ratio 1), keeps stock: 10 at 50, with price
//           lists 3, 5, 7, main category cat1 (of cat1, cat2), label l1
//   N0      variant cN, one unit, keeps no stock: 0 at 40; main category
//           cat2, listing cat1
//   Z0, Z1  variant cZ, units 0 (ratio 1) and 1 (ratio 0, a broken unit),
//           keeps stock: 0 at 0; Z0 lists cat3 with no main category
//   K0      a combo of shop S made of 2 x A0, 1 x A1 and 4 x B0: cost 500
//   T0      a product of another shop T made of 3 x A0: cost 10
// Every row starts with updatedAt in 2000, so any write shows.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/session.hpp"
#include "db_fixture.hpp"
#include "modules/mod/event_bus.hpp"
#include "modules/product/listener.hpp"
#include "store/records.hpp"

namespace mirel::test {

inline constexpr const char* kOldStamp = "2000-01-01T00:00:00.000Z";

inline const EventListener kProductOnly[] = {{"product", on_product_event}};

class ProductListenerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(conn.is_open());
    auto tx = Transaction::begin(conn);
    ASSERT_TRUE(tx);
    transaction.emplace(std::move(*tx));
    const Json units_a =
        Json::parse(R"([{"id": 0, "label": "Lon", "ratio": 1}, {"id": 1, "label": "Thùng", "ratio": 12}])");
    const Json one_unit = Json::parse(R"([{"id": 0, "label": "Cái", "ratio": 1}])");
    const Json units_z =
        Json::parse(R"([{"id": 0, "label": "Cái", "ratio": 1}, {"id": 1, "label": "Hỏng", "ratio": 0}])");
    add("A0", "S", "cA", 0, 1, units_a, {{"enableInventory", true}, {"noInventory", 24}, {"priceCost", 100}});
    add("A1", "S", "cA", 1, 12, units_a, {{"enableInventory", true}, {"noInventory", 2}, {"priceCost", 1200}});
    add("B0", "S", "cB", 0, 1, one_unit,
        {{"enableInventory", true},
         {"noInventory", 10},
         {"priceCost", 50},
         {"price", 90},
         {"categoryId", "cat1"},
         {"categories", Json::array({"cat1", "cat2"})},
         {"labelId", "l1"},
         {"priceListIds", Json::array({3, 5, 7})},
         {"priceListData", Json::parse(R"({"3": [{"price": 80}], "5": [{"price": 70}], "7": [{"price": 60}]})")}});
    add("N0", "S", "cN", 0, 1, one_unit,
        {{"enableInventory", false}, {"priceCost", 40}, {"categoryId", "cat2"}, {"categories", Json::array({"cat1"})}});
    add("Z0", "S", "cZ", 0, 1, units_z, {{"enableInventory", true}, {"categories", Json::array({"cat3"})}});
    add("Z1", "S", "cZ", 1, 0, units_z, {{"enableInventory", true}});
    add("K0", "S", "cK", 0, 1, one_unit,
        {{"type", 4},
         {"priceCost", 500},
         {"ingredientIds", Json::array({"A0", "A1", "B0"})},
         {"ingredientQuantities", {{"A0", 2}, {"A1", 1}, {"B0", 4}}}});
    add("T0", "T", "cT", 0, 1, one_unit,
        {{"priceCost", 10}, {"ingredientIds", Json::array({"A0"})}, {"ingredientQuantities", {{"A0", 3}}}});
  }

  void add(const std::string& id, const std::string& shop, const std::string& classify, int unit, double ratio,
           const Json& units, Json extra) {
    Json row = {{"productId", id},
                {"shopId", shop},
                {"groupId", "g" + classify},
                {"classifyId", classify},
                {"unitId", unit},
                {"ratioToBaseUnit", ratio},
                {"units", units},
                {"productName", "Hàng " + id},
                {"updatedAt", kOldStamp}};
    for (auto it = extra.begin(); it != extra.end(); ++it) row[it.key()] = it.value();
    auto inserted = insert_row(conn, "Products", row);
    ASSERT_TRUE(inserted) << inserted.error().text();
  }

  Json product(const std::string& id) {
    auto row = select_row_by_pk(conn, "Products", id);
    EXPECT_TRUE(row && *row) << id;
    return row && *row ? **row : Json();
  }

  std::vector<Json> all_products() {
    auto rows = select_rows(conn, "Products", StoreQuery{.order = {{"productId", false}}});
    EXPECT_TRUE(rows);
    return rows ? *rows : std::vector<Json>{};
  }

  // Replaces, anywhere in the payload, the text "@map:A0,B0" by a map from
  // those ids to their stored rows (as a raiser sends mapProducts) and
  // "@row:A0" by the row itself.
  Json expand(const Json& value) {
    if (value.is_string()) {
      const std::string& text = value.get_ref<const std::string&>();
      if (text.rfind("@row:", 0) == 0) return product(text.substr(5));
      if (text.rfind("@map:", 0) == 0) {
        Json map = Json::object();
        std::stringstream ids(text.substr(5));
        for (std::string id; std::getline(ids, id, ',');) map[id] = product(id);
        return map;
      }
      return value;
    }
    if (value.is_array() || value.is_object()) {
      Json out = value;
      for (auto it = out.begin(); it != out.end(); ++it) *it = expand(*it);
      return out;
    }
    return value;
  }

  void fire(std::string_view event, const Json& payload) {
    emit_event_with(kProductOnly, conn, session, event, expand(payload));
  }

  // What changed between two readings: {productId: {field: new value}}
  // without updatedAt, and the ids whose updatedAt moved.
  struct Changes {
    Json fields = Json::object();
    std::set<std::string> stamped;
  };
  static Changes changes_between(const std::vector<Json>& before, const std::vector<Json>& after) {
    Changes out;
    for (std::size_t i = 0; i < after.size(); ++i) {
      const std::string id = after[i]["productId"];
      for (auto it = after[i].begin(); it != after[i].end(); ++it) {
        const Json& was = before[i].contains(it.key()) ? before[i][it.key()] : Json();
        if (it.key() == "updatedAt") {
          if (it.value() != was) out.stamped.insert(id);
        } else if (!same_value(it.value(), was)) {
          out.fields[id][it.key()] = it.value();
        }
      }
    }
    return out;
  }
  static bool same_value(const Json& a, const Json& b) {
    if (a.is_number() && b.is_number()) return std::fabs(a.get<double>() - b.get<double>()) < 1e-9;
    if (a.is_array() && b.is_array() && a.size() == b.size()) {
      for (std::size_t i = 0; i < a.size(); ++i)
        if (!same_value(a[i], b[i])) return false;
      return true;
    }
    // Members in any order (tests that care about order check it apart).
    if (a.is_object() && b.is_object() && a.size() == b.size()) {
      for (auto it = a.begin(); it != a.end(); ++it)
        if (!b.contains(it.key()) || !same_value(it.value(), b[it.key()])) return false;
      return true;
    }
    return a == b;
  }

  // Expects exactly these field changes, and updatedAt stamped on exactly
  // the changed rows plus `stamp_only` (rows written with nothing new).
  static void expect_changes(const Changes& got, const Json& expected, const std::set<std::string>& stamp_only) {
    EXPECT_TRUE(same_value(got.fields, expected)) << "got " << got.fields.dump() << "\nwant " << expected.dump();
    std::set<std::string> stamped = stamp_only;
    for (auto it = expected.begin(); it != expected.end(); ++it) stamped.insert(it.key());
    EXPECT_EQ(got.stamped, stamped);
  }

  SyncedDb db{Json{{"shopId", "S"}}};
  DbConn& conn = db.conn;
  Session session{"S", "owner-1"};
  std::optional<Transaction> transaction;
};

}  // namespace mirel::test
