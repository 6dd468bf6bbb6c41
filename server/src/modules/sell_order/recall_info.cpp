/*
 * Works out which goods are owed back for an order's lines and how many. The distinct recall ids
 * of the lines are collected first, their products loaded in one call, and the line quantities
 * then summed per recall id. The entries are built beside the body and go into its extraInfo only
 * at the end.
 */
#include "modules/sell_order/recall_info.hpp"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

#include "modules/orders/line_products.hpp"
#include "text/json_fields.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

const std::string kNeedRecallInfo = "needRecallInfo";

// The recallId text of the line's product, or none when the product is not
// in the map or names no recall product (a falsy recallId: 0, false, "").
std::optional<std::string> recall_id_of_line(const Json& line, const Json& products) {
  const Json* product = member_of(products, read_string_field(line, "productId"));
  if (product == nullptr || !product->is_object()) return std::nullopt;
  const Json* recall = member_of(*product, "recallId");
  if (!is_json_truthy(recall)) return std::nullopt;
  return format_json_scalar(recall).value_or("");
}

std::vector<std::string> collect_recall_ids(std::span<const Json> lines, const Json& products) {
  std::vector<std::string> ids;
  for (const Json& line : lines) {
    auto id = recall_id_of_line(line, products);
    // The list keeps first-met order, and an id shared by several lines is asked for once.
    if (id && std::find(ids.begin(), ids.end(), *id) == ids.end()) ids.push_back(std::move(*id));
  }
  return ids;
}

Json new_recall_entry(const Json& recall_product) {
  Json entry = {{"quantity", 0}};
  for (std::string_view key : {"productName", "unit", "properties", "ratioToBaseUnit", "unitBase"})
    entry[std::string(key)] = field_or_null(recall_product, key);
  return entry;
}

// Entries keyed by recall id in the order they are first met; lines whose
// recall product did not load add nothing.
Json sum_recall_entries(std::span<const Json> lines, const Json& products, const std::vector<Json>& loaded) {
  std::unordered_map<std::string, const Json*> by_id;
  // The map points into `loaded`, which has to outlive it; emplace keeps the first row should a
  // productId come twice.
  for (const Json& row : loaded) by_id.emplace(read_string_field(row, "productId"), &row);
  Json entries = Json::object();
  for (const Json& line : lines) {
    auto id = recall_id_of_line(line, products);
    if (!id) continue;
    auto row = by_id.find(*id);
    if (row == by_id.end()) continue;
    if (!entries.contains(*id)) entries[*id] = new_recall_entry(*row->second);
    Json& entry = entries[*id];
    // Lines of 2 and 3 whose products share a recall id give 5; the line's quantity is added as it
    // is, with no unit ratio applied.
    entry["quantity"] = make_json_number(number_field(entry, "quantity") + number_field(line, "quantity"));
  }
  return entries;
}

}  // namespace

Status build_need_recall_info(DbConn& conn, Json& body, std::span<const Json> lines, const Json& products,
                              std::string_view shop_id) {
  Json extra = object_field_or_empty(body, "extraInfo");
  const std::vector<std::string> ids = collect_recall_ids(lines, products);
  Json entries = Json::object();
  if (!ids.empty()) {
    auto loaded = load_active_products_by_ids(conn, shop_id, ids);
    if (!loaded) return fail(loaded.error());
    entries = sum_recall_entries(lines, products, *loaded);
  }
  // Ids may exist and still give no entry, when none of their products loaded; an old key must go
  // then too.
  if (entries.empty())
    erase_key_moving_last(extra, kNeedRecallInfo);
  else
    extra[kNeedRecallInfo] = std::move(entries);
  body["extraInfo"] = std::move(extra);
  return {};
}

}  // namespace mirel
