/*
 * Builds the shop's desk list by reading the desks, gathering the customer and product ids their
 * data mentions, and loading those rows before patching each desk in place. The ids are collected
 * first because both batch reads are filtered by them. The loaded rows are then indexed by the
 * text of their id, so that each desk is patched by lookup. The first failed read ends the call
 * with its error, and nothing is written back.
 */
#include "modules/shop_settings/desk_list.hpp"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "modules/orders/line_products.hpp"
#include "store/records.hpp"
#include "text/json_fields.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

using F = StoreFilter;
using RowsByKey = std::unordered_map<std::string, Json>;

// The ids a desk list joins: the customers of desks with a truthy Contact and
// the products of their lines (each once), as texts; null ids join nothing.
struct DeskListIds {
  std::vector<Json> contacts;
  std::vector<std::string> products;
};

DeskListIds collect_desk_list_ids(const std::vector<Json>& desks) {
  DeskListIds ids;
  for (const Json& desk : desks) {
    const Json& data = object_field_or_null(desk, "data");
    if (!data.is_object()) continue;
    if (truthy_field(data, "Contact")) {
      const Json& id = field_or_null(field_or_null(data, "Contact"), "contactId");
      // Repeated customers stay in, since these values only fill an In filter and the index later
      // holds one row per id.
      if (!id.is_null()) ids.contacts.push_back(Json(json_value_text(id)));
    }
    for (const Json& line : array_field_or_empty(data, "SellLines")) {
      const Json& id = field_or_null(line, "productId");
      if (!id.is_null()) ids.products.push_back(json_value_text(id));
    }
  }
  // std::unique drops only neighbours that are equal, so the sort must come first: p2, p1, p2
  // becomes p1, p2, p2 and then p1, p2.
  std::sort(ids.products.begin(), ids.products.end());
  ids.products.erase(std::unique(ids.products.begin(), ids.products.end()), ids.products.end());
  return ids;
}

// Moves the rows out, so the caller must not read the vector's rows afterwards. When two rows
// share an id, the later one stays.
RowsByKey index_rows_by(std::vector<Json>& rows, std::string_view key) {
  RowsByKey index;
  for (Json& row : rows) {
    std::string id = json_value_text(field_or_null(row, key));  // before the row is moved
    index[std::move(id)] = std::move(row);
  }
  return index;
}

// The key of an id member: its text, the empty text when missing.
std::string desk_member_key(const Json& object, std::string_view key) {
  return json_text_field(object, key);
}

// The desk's data with today's customer and products in place.
Status refresh_desk_data(DbConn& conn, Json& data, const RowsByKey& contacts, const RowsByKey& products) {
  if (!data.is_object()) return {};
  if (truthy_field(data, "Contact")) {
    auto found = contacts.find(desk_member_key(data["Contact"], "contactId"));
    // Copied rather than moved, because several desks may have the same customer. A customer that
    // was not found replaces the old copy with null.
    data["Contact"] = found == contacts.end() ? Json(nullptr) : found->second;
  }
  // The contains test comes first because indexing a missing key of a mutable object would add a
  // null member to the answer.
  if (!data.contains("SellLines") || !data["SellLines"].is_array()) return {};
  for (Json& line : data["SellLines"]) {
    if (!line.is_object()) continue;
    const std::string key = desk_member_key(line, "productId");
    if (auto found = products.find(key); found != products.end()) {
      line["Product"] = found->second;
      continue;
    }
    auto row = select_row_by_pk(conn, "Products", key);
    if (!row) return fail(row.error());
    // An empty optional is a successful read that found no row, so the line gets null instead of
    // failing the whole list.
    line["Product"] = *row ? std::move(**row) : Json(nullptr);
  }
  return {};
}

}  // namespace

Result<Json> list_working_desks(DbConn& conn, const Session& session) {
  auto desks = select_rows(conn, "WorkingDesks", StoreQuery{.filters = {F::Eq("shopId", session.shopId)}});
  if (!desks) return fail(desks.error());
  DeskListIds ids = collect_desk_list_ids(*desks);
  auto contacts = select_rows(conn, "Contacts",
                              StoreQuery{.filters = {F::Eq("shopId", session.shopId),
                                                     F::In("contactId", std::move(ids.contacts))}});
  if (!contacts) return fail(contacts.error());
  auto products = load_active_products_by_ids(conn, session.shopId, ids.products);
  if (!products) return fail(products.error());
  const RowsByKey contact_index = index_rows_by(*contacts, "contactId");
  const RowsByKey product_index = index_rows_by(*products, "productId");
  for (Json& desk : *desks) {
    // Without this test, desk["data"] below would add a null member to a desk that has none.
    if (!desk.contains("data")) continue;
    if (auto ok = refresh_desk_data(conn, desk["data"], contact_index, product_index); !ok) return fail(ok.error());
  }
  return Json{{"workingDesks", Json(std::move(*desks))}};
}

}  // namespace mirel
