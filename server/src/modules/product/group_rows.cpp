/*
 * Reads and writes the rows of product groups through the store layer and compares a request body
 * with stored rows. The reads filter on active rows of one shop, so retired rows never reach the
 * callers. Each write builds a patch holding only the changed fields and stops at the first store
 * error; writes already made are left for the caller's transaction to undo. The lookup helpers at
 * the end return pointers into the rows they are given, which must outlive the result unchanged.
 */
#include "modules/product/group_rows.hpp"

#include <algorithm>

#include "modules/product/name_key.hpp"
#include "modules/product/product_rows.hpp"
#include "modules/product/product_table.hpp"
#include "text/json_fields.hpp"
#include "store/kv.hpp"
#include "store/records.hpp"
#include "text/time.hpp"
#include "text/values.hpp"

namespace mirel {

Result<std::vector<Json>> select_group_products(DbConn& conn, std::string_view shop_id, std::string_view group_id,
                                                std::optional<std::vector<FieldName>> columns) {
  return select_products_with_columns(
      conn,
      {StoreFilter::Eq("active", true), StoreFilter::Eq("groupId", std::string(group_id)),
       StoreFilter::Eq("shopId", std::string(shop_id))},
      std::move(columns), {{"orderInGroup", false}});
}

Result<std::vector<Json>> select_products_of_groups(DbConn& conn, std::string_view shop_id,
                                                    const std::vector<std::string>& group_ids,
                                                    std::optional<std::vector<FieldName>> columns) {
  // Returns before the store is asked, so an empty id list never becomes a filter.
  if (group_ids.empty()) return std::vector<Json>{};
  return select_products_with_columns(
      conn,
      {StoreFilter::Eq("shopId", std::string(shop_id)),
       StoreFilter::In("groupId", std::vector<Json>(group_ids.begin(), group_ids.end())),
       StoreFilter::Eq("active", true)},
      std::move(columns), {{"orderInGroup", false}});
}

Result<std::vector<Json>> select_products_using_toppings(DbConn& conn, std::string_view shop_id,
                                                         const std::vector<std::string>& ids,
                                                         std::optional<std::vector<FieldName>> columns) {
  return select_live_products_holding_any(conn, shop_id, "toppingIds", ids, std::move(columns));
}

// Reads only the list to change and the productId that addresses the write. With ids {b}, a list
// [a, b] is written back as [a].
Status remove_topping_links(DbConn& conn, std::string_view shop_id, const std::vector<std::string>& ids) {
  auto rows = select_products_using_toppings(conn, shop_id, ids, std::vector<FieldName>{"toppingIds", "productId"});
  if (!rows) return fail(rows.error());
  for (const Json& row : *rows) {
    std::vector<std::string> toppings = strings_from_json_array(member_of(row, "toppingIds"));
    const std::size_t before = toppings.size();
    std::erase_if(toppings, [&](const std::string& id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); });
    // Erasing can only shorten the list, so an equal size means that nothing was removed and no
    // write is needed.
    if (toppings.size() == before) continue;
    Json patch = Json::object();
    patch["toppingIds"] = Json(toppings);
    if (auto written = update_product_by_id(conn, text_member(row, "productId"), patch); !written)
      return fail(written.error());
  }
  return {};
}

// The row itself stays in the table; clearing active is what hides it from the selects above.
Status deactivate_product_row(DbConn& conn, std::string_view product_id) {
  Json patch = Json::object();
  patch["active"] = false;
  patch["images"] = Json::array();
  patch["variantImages"] = Json::array();
  if (auto written = update_product_by_id(conn, product_id, patch); !written) return fail(written.error());
  // Reached only after the row was written, so a failed update leaves the time stamp as it was.
  return kv_set(conn, kDeleteProductTimeKey, std::to_string(get_now_millis()));
}

// An empty text counts as absent in both places: a patch with skuCode "" over a stored "A1" gives
// "A1".
std::optional<std::string> text_from_patch_or_row(const Json& patch, const Json& stored_row, std::string_view key) {
  auto text = scalar_text(member_of(patch, key));
  if (text && !text->empty()) return text;
  text = scalar_text(member_of(stored_row, key));
  if (text && !text->empty()) return text;
  return std::nullopt;
}

// The name and codes fall back to the stored row, but the properties are read from the patch
// alone, so a patch must carry them for their values to enter the search text. The added fields
// remain in the caller's patch.
Status refresh_product_search_fields(DbConn& conn, const Json& stored_row, Json& patch) {
  const auto name = text_from_patch_or_row(patch, stored_row, "productName");
  ProductSearchText search = make_product_search_text(name, join_property_values(member_of(patch, "properties")),
                                                      text_from_patch_or_row(patch, stored_row, "skuCode"),
                                                      text_from_patch_or_row(patch, stored_row, "barCode"));
  const std::string slug = product_name_slug(name.value_or(std::string()));
  patch["lengthSearch"] = search.words;
  patch["textSearch"] = std::move(search.text);
  patch["crcSlug"] = slug_checksum(slug);
  patch["slug"] = slug;
  patch["lastUpdatedAt"] = format_now_iso();
  auto written = update_product_by_id(conn, text_member(stored_row, "productId"), patch);
  if (!written) return fail(written.error());
  return {};
}

// Gives one id per row in row order, so positions in both lists match.
std::vector<std::string> product_ids_of_rows(const std::vector<Json>& rows) {
  std::vector<std::string> ids;
  ids.reserve(rows.size());
  for (const Json& row : rows) ids.push_back(text_member(row, "productId"));
  return ids;
}

// One flagged unit is enough; entries that are not objects are skipped.
bool unit_list_has_topping_or_ingredient(const Json* units) {
  if (!units || !units->is_array()) return false;
  for (const Json& unit : *units) {
    if (!unit.is_object()) continue;
    if (truthy_field(unit, "isTopping") || truthy_field(unit, "isIngredient")) return true;
  }
  return false;
}

const Json* find_row_by_product_id(const std::vector<Json>& rows, std::string_view product_id) {
  for (const Json& row : rows) {
    const Json* id = member_of(row, "productId");
    // A row whose productId is missing or not a text matches only an empty product_id.
    const bool match = id && id->is_string() ? id->get_ref<const std::string&>() == product_id : product_id.empty();
    if (match) return &row;
  }
  return nullptr;
}

const Json* row_meta_info(const Json* row) { return row ? member_of(*row, "metaInfo") : nullptr; }

// A body that does not send priceRentTables leaves them alone, so this counts as unchanged
// whatever is stored.
bool rent_price_tables_changed(const Json* body_meta_info, const Json* stored_meta_info) {
  if (!body_meta_info || !body_meta_info->is_object()) return false;
  const Json* body_tables = member_of(*body_meta_info, "priceRentTables");
  if (!body_tables) return false;
  const Json* stored_tables = stored_meta_info ? member_of(*stored_meta_info, "priceRentTables") : nullptr;
  return json_values_differ(body_tables, stored_tables);
}

// Only ids stored as text can match; a numeric classifyId never does.
bool rows_have_classify(const Json& rows, std::string_view classify_id) {
  if (!rows.is_array()) return false;
  for (const Json& row : rows) {
    const Json* id = member_of(row, "classifyId");
    if (id && id->is_string() && id->get_ref<const std::string&>() == classify_id) return true;
  }
  return false;
}

const Json* existing_row_if_entry_has_id(const Json& entry, const std::vector<Json>& rows) {
  // An entry without an id is a new row. Stopping here also keeps an empty id from matching a
  // stored row that has no productId.
  auto id = nonempty_text_member(entry, "productId");
  if (!id) return nullptr;
  return find_row_by_product_id(rows, *id);
}

// A stored null yields the fallback too, but false, 0 and an empty text are returned as stored.
Json row_value_or_default(const Json* row, std::string_view key, Json fallback) {
  const Json* value = row ? member_of(*row, key) : nullptr;
  if (value && !value->is_null()) return *value;
  return fallback;
}

// The first of each pair is the product and the second the body; pair order is kept.
Json build_product_body_pairs(const std::vector<std::pair<Json, Json>>& pairs) {
  Json out = Json::array();
  for (const auto& [product, body] : pairs) {
    Json entry = Json::object();
    entry["body"] = body;
    entry["product"] = product;
    out.push_back(std::move(entry));
  }
  return out;
}

}  // namespace mirel
