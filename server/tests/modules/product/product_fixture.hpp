/*
 * Builds JSON bodies for product groups and runs them against a database that holds one shop. A
 * body is assembled from the inside out, units into classifies into a group, then goes to create
 * or update, which check it first and run the write in a transaction that is committed only on
 * success. Tests read the rows back over the same connection, and update_body_of turns stored rows
 * into a body again as the starting point of an update. Errors come back as values, which the
 * helpers at the end reduce to strings for comparison.
 */
#pragma once
// A synced database with one shop, for tests that call the product
// catalogue's operations directly; builders of group bodies; the events
// raised go to the recording listener of event_recorder.hpp.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "base/session.hpp"
#include "base/json.hpp"
#include "modules/mod/event_bus.hpp"
#include "modules/product/group_writes.hpp"
#include "modules/product/group_body.hpp"
#include "db_fixture.hpp"
#include "event_recorder.hpp"
#include "store/db.hpp"
#include "store/records.hpp"

namespace mirel::test {

// A unit with every key the body check requires.
inline Json make_unit(int unit_id, const std::string& name, int ratio, Json extra = Json::object()) {
  Json unit = {{"unitId", unit_id},
               {"unitBase", "Lon"},
               {"price", 10000},
               {"pricePromotion", nullptr},
               {"priceWholesale", nullptr},
               {"unit", name},
               {"ratioToBaseUnit", ratio},
               {"barCode", nullptr},
               {"skuCode", nullptr},
               {"valueWarningInventory", 0},
               {"noStoreNotSale", 0},
               {"type", 1},
               {"isTopping", false},
               {"toppingIds", Json::array()},
               {"ingredientIds", Json::array()},
               {"ingredientQuantities", Json::object()}};
  // Extra keys replace a default whole, without merging nested values, or add keys the defaults
  // lack, such as priceCost, enableInventory or isIngredient.
  for (auto it = extra.begin(); it != extra.end(); ++it) unit[it.key()] = it.value();
  return unit;
}

// Properties is an array of key and value objects, empty for a group without variants. No
// classifyId is set; an update of a stored classify has to add it.
inline Json make_classify(Json properties, std::vector<Json> units) {
  return {{"properties", std::move(properties)}, {"productUnits", Json(std::move(units))}};
}

// Optional shared keys such as vat, enableTax and location are left out, so a test that does not
// set them exercises the fallbacks.
inline Json make_group(const std::string& name, std::vector<Json> classifies) {
  return {{"productName", name},    {"images", Json::array()}, {"categories", Json::array()},
          {"description", nullptr}, {"publicOnWeb", true},     {"productClassifies", Json(std::move(classifies))}};
}

// One classify of one base unit.
inline Json make_simple_group(const std::string& name, Json unit_extra = Json::object()) {
  // Unit id 0 with ratio 1 is what makes this the base unit.
  return make_group(name, {make_classify(Json::array(), {make_unit(0, "Cái", 1, std::move(unit_extra))})});
}

// The catalogue's operations on a synced database with the shop "shop-1".
struct CatalogueDb : SyncedDb {
  // The shop id must equal the one in shop_row, or the operations would look for a shop that is
  // not there.
  Session session{"shop-1", "owner-1"};

  explicit CatalogueDb(Json shop_extra = Json::object()) : SyncedDb(shop_row(std::move(shop_extra))) {
    // The recorded list is reached through a free function and not owned by the fixture, so events
    // of an earlier fixture would otherwise be counted here.
    recorded_events().clear();
  }
  // Static because it runs while the base class is being initialised, before this object's own
  // members exist.
  static Json shop_row(Json extra) {
    Json shop = {{"shopId", "shop-1"}, {"shopName", "Thử"}, {"noUnitProduct", 0}};
    for (auto it = extra.begin(); it != extra.end(); ++it) shop[it.key()] = it.value();
    return shop;
  }

  // Checks and creates a group in its own transaction, as the route does.
  Result<Json> create(Json body) {
    // The flag tells the check whether the body is for an update. A body refused here opens no
    // transaction.
    if (auto ok = validate_product_group_body(body, false); !ok) return std::unexpected(ok.error());
    return in_transaction([&] { return create_product_group(conn, session, body, kRecorder); });
  }
  Result<Json> update(Json body) {
    if (auto ok = validate_product_group_body(body, true); !ok) return std::unexpected(ok.error());
    return in_transaction([&] { return update_product_group(conn, session, body, kRecorder); });
  }
  template <class F>
  Result<Json> in_transaction(F&& work) {
    auto tx = Transaction::begin(conn);
    if (!tx) return std::unexpected(tx.error());
    // On an error the transaction goes out of scope without a commit; a failed commit turns a
    // successful result into an error.
    Result<Json> result = work();
    if (result) {
      if (auto c = tx->commit(); !c) return std::unexpected(c.error());
    }
    return result;
  }

  // The root row of a created group (fails the test when creation fails).
  Json create_ok(Json body) {
    auto reply = create(std::move(body));
    EXPECT_TRUE(reply) << reply.error().text();
    // A failed creation yields null and lets the test go on, since EXPECT_TRUE does not stop it.
    return reply ? (*reply)["rootProduct"] : Json();
  }

  std::vector<Json> group_rows(const std::string& group_id, bool live_only = true) {
    std::vector<StoreFilter> filters{StoreFilter::Eq("groupId", group_id)};
    if (live_only) filters.push_back(StoreFilter::Eq("active", true));
    // Sorted by orderInGroup, because the tests address rows by position.
    auto rows = select_rows(conn, "Products", StoreQuery{.filters = filters, .order = {{"orderInGroup", false}}});
    EXPECT_TRUE(rows) << rows.error().text();
    return rows ? *rows : std::vector<Json>{};
  }
  Json product(const std::string& product_id) {
    auto row = select_row_by_pk(conn, "Products", product_id);
    // Null stands for both a failed query and an absent row.
    return row && *row ? **row : Json();
  }
  Json shop() {
    auto row = select_row_by_pk(conn, "Shops", session.shopId);
    return row && *row ? **row : Json();
  }
  // Writes straight to the table, so no check runs, no event is raised and no cost is carried on.
  void set_product(const std::string& product_id, const Json& changes) {
    auto n = update_rows(conn, "Products", changes, {StoreFilter::Eq("productId", product_id)});
    EXPECT_TRUE(n && *n == 1);
  }

  // The body of an update that repeats the stored group unchanged.
  Json update_body_of(const std::string& group_id) {
    // Reads live rows only; with none, rows.at(0) throws.
    std::vector<Json> rows = group_rows(group_id);
    Json body = make_group(rows.at(0)["productName"], {});
    body["groupId"] = group_id;
    // The map sorts by classify id, so this list keeps the order in which the ids first appear in
    // the rows.
    std::vector<std::string> order;
    std::map<std::string, Json> classifies;
    for (const Json& row : rows) {
      std::string cid = row["classifyId"];
      if (!classifies.contains(cid)) {
        order.push_back(cid);
        Json properties = Json::array();
        for (const Json& p : row["properties"]) properties.push_back({{"key", p["key"]}, {"value", p["value"]}});
        classifies[cid] = {{"classifyId", cid}, {"properties", properties}, {"productUnits", Json::array()}};
      }
      // Keys not copied below, such as barCode and unitBase, take the defaults of make_unit and
      // not the stored values.
      Json unit = make_unit(row["unitId"], row["unit"], row["ratioToBaseUnit"]);
      for (const char* key : {"price", "skuCode", "type", "isTopping", "toppingIds", "ingredientIds",
                              "ingredientQuantities", "enableInventory", "noInventory", "priceCost"})
        unit[key] = row[key];
      if (row["isIngredient"] == true) unit["isIngredient"] = true;
      // The productId ties the unit to its stored row; a unit without one is taken as new.
      unit["productId"] = row["productId"];
      classifies[cid]["productUnits"].push_back(unit);
    }
    for (const std::string& cid : order) body["productClassifies"].push_back(classifies[cid]);
    return body;
  }
};

// An empty string means success, so comparing with "" asserts that the call was accepted.
inline std::string error_code(const Status& status) { return status ? "" : status.error().code(); }
template <class T>
std::string error_code(const Result<T>& result) {
  return result ? "" : result.error().code();
}
template <class T>
std::string error_message(const Result<T>& result) {
  return result ? "" : result.error().message();
}

}  // namespace mirel::test
