/*
 * Reads the group's rows once, gathers them into buckets by classify, loads the products those
 * rows refer to with one further read, and then assembles the nested JSON answer. The buckets hold
 * pointers into the row vector instead of copies, so that vector must stay alive and unchanged
 * until the last record is built. The group's own members come from the first row alone, while the
 * loaded products are handed down to every unit record.
 */
#include "modules/product/group_detail.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <iterator>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "modules/product/group_rows.hpp"
#include "modules/product/product_list_query.hpp"
#include "modules/product/product_table.hpp"
#include "modules/product/topping_summary.hpp"
#include "text/json_fields.hpp"
#include "text/values.hpp"

namespace mirel {
namespace {

// The members of the group object taken from its first row after units
// and groupId.
constexpr std::array<std::string_view, 14> kGroupSharedKeys = {
    "productName", "categories", "categoryId", "labelId", "description", "location", "internalNote", "taxGroup",
    "vatRate",     "tncnRate",   "videos",     "vat",     "images",      "publicOnWeb"};

// The row's members copied into its unit record, before mapInfoInTop.
constexpr std::array<std::string_view, 33> kUnitRecordKeys = {
    "productId",      "unit",          "unitBase",       "unitId",          "ratioToBaseUnit", "price",
    "priceCost",      "priceWholesale", "arrayPriceWholesales", "pricePromotion", "outOfStock", "enableInventory",
    "noInventory",    "noDelivering",  "noStoreNotSale", "valueWarningInventory", "skuCode",   "barCode",
    "weight",         "expiryDate",    "isForRent",      "priceRent",       "hasReducedValue", "isChargeByHour",
    "metaInfo",       "ingredientIds", "ingredientQuantities", "toppingIds", "isTopping",      "isIngredient",
    "type",           "priceListIds",  "priceListData"};

// The rows of one classify.
struct ClassifyBucket {
  // The first row met in query order. It supplies the classify's id and properties even when the
  // sort by unit puts another row first.
  const Json* first;
  std::vector<const Json*> rows;
};

// A row's classifyId as text; a row without one has the empty text.
std::string classify_key(const Json& row) {
  // A stored null gives the text "null" and a missing member the empty text, so such rows land in
  // two different buckets.
  const Json* id = member_of(row, "classifyId");
  return id ? json_text_whole_as_integer(id) : std::string();
}

// The number a row's unit sorts by: read_json_f64 of unitId, with a text
// that reads as NaN taken as 0 so that the order stays total.
double unit_sort_number(const Json& row) {
  const double number = number_field(row, "unitId");
  return std::isnan(number) ? 0 : number;
}

Json unit_record(const Json& row, const std::vector<Json>& candidates) {
  Json record = Json::object();
  for (std::string_view key : kUnitRecordKeys) record[std::string(key)] = clone_field_value(row, key);
  record["mapInfoInTop"] = build_map_info_in_top(row, candidates);
  record["variantImages"] = clone_field_value(row, "variantImages");
  return record;
}

Json classify_object(const ClassifyBucket& bucket, const std::vector<Json>& candidates) {
  // The bucket is const, so a copy of its pointers is sorted. The sort must be stable to keep the
  // query order among equal units: rows A, B, C with unitId 3, 1, 1 come out as B, C, A.
  std::vector<const Json*> rows = bucket.rows;
  std::ranges::stable_sort(rows, {}, [](const Json* row) { return unit_sort_number(*row); });
  Json units = Json::array();
  for (const Json* row : rows) units.push_back(unit_record(*row, candidates));
  Json classify = Json::object();
  classify["classifyId"] = clone_field_value(*bucket.first, "classifyId");
  classify["properties"] = clone_field_value(*bucket.first, "properties");
  classify["productUnits"] = std::move(units);
  return classify;
}

}  // namespace

Result<Json> serve_product_group_detail(DbConn& conn, const Session& session, const std::string& group_id) {
  auto rows = select_group_products(conn, session.shopId, group_id, product_detail_columns());
  if (!rows) return fail(rows.error());
  if (rows->empty()) return fail_code("NOT_EXIST_PRODUCT");

  std::vector<ClassifyBucket> buckets;
  std::unordered_map<std::string, std::size_t> bucket_of_key;
  std::vector<std::string> referenced;
  for (const Json& row : *rows) {
    // The index buckets.size() is stored only when the key is new, and the push below then fills
    // exactly that index. Rows with keys a, b, a get the places 0, 1, 0.
    auto [place, opened] = bucket_of_key.try_emplace(classify_key(row), buckets.size());
    if (opened) buckets.push_back({&row, {}});
    buckets[place->second].rows.push_back(&row);
    for (std::string_view list : {"toppingIds", "ingredientIds"})
      std::ranges::move(strings_from_json_array(member_of(row, list)), std::back_inserter(referenced));
  }
  // Stays empty, without a second read, when no row names a topping or ingredient.
  std::vector<Json> candidates;
  if (!referenced.empty()) {
    auto loaded = load_active_products_with_columns(conn, session.shopId, referenced, std::nullopt);
    if (!loaded) return fail(loaded.error());
    candidates = std::move(*loaded);
  }

  const Json& first = rows->front();
  Json group = Json::object();
  group["units"] = clone_field_value(first, "units");
  group["groupId"] = group_id;
  for (std::string_view key : kGroupSharedKeys) group[std::string(key)] = clone_field_value(first, key);
  group["enableTax"] = json_value_or_default(member_of(first, "enableTax"), true);
  Json classifies = Json::array();
  // Walks the vector and not the hash map, whose iteration order is unspecified, so the classifies
  // keep the order in which they were met.
  for (const ClassifyBucket& bucket : buckets) classifies.push_back(classify_object(bucket, candidates));
  group["productClassifies"] = std::move(classifies);

  Json out = Json::object();
  out["data"] = std::move(group);
  return out;
}

}  // namespace mirel
