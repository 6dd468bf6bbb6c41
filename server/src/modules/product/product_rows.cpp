#include "modules/product/product_rows.hpp"

#include <algorithm>
#include <vector>

#include "modules/product/product_tools.hpp"
#include "modules/product/product_values.hpp"
#include "store/records.hpp"
#include "text/search_text.hpp"
#include "text/values.hpp"

namespace mirel {
namespace {

std::vector<std::string> sorted_ids(const Json* categories) {
  std::vector<std::string> ids = strings_from_json_array(categories);
  std::sort(ids.begin(), ids.end());
  return ids;
}

Json* find_category(Json& categories, const std::string& id) {
  for (Json& entry : categories)
    if (entry.is_object() && json_value_to_text(member_of(entry, "id")) == id) return &entry;
  return nullptr;
}

double category_count(const Json& entry) {
  const Json* count = member_of(entry, "count");
  return count ? read_json_f64(*count) : 0.0;
}

}  // namespace

ProductSearchText make_product_search_text(const std::optional<std::string>& name, const std::string& properties,
                                           const std::optional<std::string>& sku_code,
                                           const std::optional<std::string>& bar_code) {
  auto part = [](const std::optional<std::string>& text) -> std::optional<std::string_view> {
    if (!text) return std::nullopt;
    return std::string_view(*text);
  };
  ProductSearchText out;
  out.text = normalize_search_text({part(name), std::string_view(properties), part(sku_code), part(bar_code)});
  out.words = count_search_words(out.text);
  return out;
}

Result<Json> insert_product_row(DbConn& conn, const Session& session, Json row) {
  row["shopId"] = session.shopId;
  row["employeeId"] = session.ownerId;
  ProductSearchText search =
      make_product_search_text(scalar_json_text(member_of(row, "productName")),
                               join_property_values(member_of(row, "properties")),
                               scalar_json_text(member_of(row, "skuCode")), scalar_json_text(member_of(row, "barCode")));
  row["lengthSearch"] = search.words;
  row["textSearch"] = std::move(search.text);
  const std::string id = generate_uuid();
  row["productId"] = id;
  row["pTaxId"] = id;
  return insert_row(conn, kProductsTable, row);
}

Json adjust_category_counts(const Json* old_categories, const Json& new_categories, const Json& shop,
                            double old_count, double new_count) {
  const std::vector<std::string> old_ids = sorted_ids(old_categories);
  const std::vector<std::string> new_ids = sorted_ids(&new_categories);
  Json categories = clone_array_or_empty(member_of(shop, "productCategories"));
  if (old_ids == new_ids && old_count == new_count) return categories;

  for (const std::string& id : old_ids) {
    Json* entry = find_category(categories, id);
    if (!entry) continue;
    const double count = category_count(*entry);
    // The counts are moved, not recounted: a count that has drifted below the
    // rows it should cover stops at 0 instead of going negative.
    (*entry)["count"] = make_json_number(count > 0 ? std::max(0.0, count - old_count) : 0.0);
  }
  for (const std::string& id : new_ids) {
    Json* entry = find_category(categories, id);
    if (!entry) continue;
    const double count = category_count(*entry);
    (*entry)["count"] = make_json_number(count > 0 ? count + new_count : new_count);
  }
  return categories;
}

}  // namespace mirel
