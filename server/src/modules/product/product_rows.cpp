/*
 * Prepares the derived columns of a Products row and works out how a change moves the shop's
 * category counts. A new row passes through insert_product_row, which adds the session's ids, the
 * search text and a new id before handing it to insert_row. The counts take a separate path:
 * adjust_category_counts works on a shop object holding productCategories, such as
 * read_shop_product_counts returns, and gives back a new list without storing it.
 */
#include "modules/product/product_rows.hpp"

#include <algorithm>
#include <vector>

#include "modules/product/product_table.hpp"
#include "text/json_fields.hpp"
#include "shop/shop_record.hpp"
#include "store/records.hpp"
#include "text/search_text.hpp"
#include "text/values.hpp"

namespace mirel {
namespace {

// Sorting lets two id lists be compared with == whatever order their categories were given in.
std::vector<std::string> sorted_ids(const Json* categories) {
  std::vector<std::string> ids = strings_from_json_array(categories);
  std::sort(ids.begin(), ids.end());
  return ids;
}

// The pointer leads into `categories` itself, so writing through it changes the list; it holds
// only while the array is not resized.
Json* find_category(Json& categories, const std::string& id) {
  for (Json& entry : categories)
    if (entry.is_object() && json_text_whole_as_integer(member_of(entry, "id")) == id) return &entry;
  return nullptr;
}

}  // namespace

std::string join_property_values(const Json* properties) {
  if (!properties || !properties->is_array()) return {};
  std::string out;
  bool first = true;
  for (const Json& entry : *properties) {
    // The space depends on position, not on content: the values "a", null and "b" give "a", two
    // spaces, "b".
    if (!first) out.push_back(' ');
    first = false;
    out += json_text_null_as_empty(member_of(entry, "value"));
  }
  return out;
}

std::int64_t count_search_words(std::string_view text) {
  std::int64_t words = 0;
  bool in_word = false;
  // A word is counted at its first character after white space or the start, so runs of spaces add
  // nothing: " ab  c" gives 2.
  for (char32_t c : utf8_to_u32(text)) {
    if (is_unicode_whitespace(c)) {
      in_word = false;
    } else if (!in_word) {
      in_word = true;
      ++words;
    }
  }
  return words < 1 ? 1 : words;
}

ProductSearchText make_product_search_text(const std::optional<std::string>& name, const std::string& properties,
                                           const std::optional<std::string>& sku_code,
                                           const std::optional<std::string>& bar_code) {
  // The views point into the caller's strings, which outlive the normalize_search_text call; an
  // absent text stays nullopt.
  auto part = [](const std::optional<std::string>& text) -> std::optional<std::string_view> {
    if (!text) return std::nullopt;
    return std::string_view(*text);
  };
  ProductSearchText out;
  out.text = normalize_search_text({part(name), std::string_view(properties), part(sku_code), part(bar_code)});
  // Counted on the normalized text, so lengthSearch describes exactly what textSearch stores.
  out.words = count_search_words(out.text);
  return out;
}

// `row` is the function's own copy, and the system fields overwrite values the caller put under
// the same keys.
Result<Json> insert_product_row(DbConn& conn, const Session& session, Json row) {
  row["shopId"] = session.shopId;
  row["employeeId"] = session.ownerId;
  ProductSearchText search = make_product_search_text(
      scalar_text(member_of(row, "productName")), join_property_values(member_of(row, "properties")),
      scalar_text(member_of(row, "skuCode")), scalar_text(member_of(row, "barCode")));
  row["lengthSearch"] = search.words;
  row["textSearch"] = std::move(search.text);
  const std::string id = generate_uuid();
  row["productId"] = id;
  row["pTaxId"] = id;
  return insert_row(conn, kProductsTable, row);
}

Result<Json> read_shop_product_counts(DbConn& conn, std::string_view shop_id) {
  return find_shop_or_not_auth(conn, shop_id, std::vector<FieldName>{"productCategories", "noUnitProduct"});
}

// Lowers first, then raises, so a category in both lists gets the difference: count 10, old 3, new
// 5 goes to 7, then 12.
Json adjust_category_counts(const Json* old_categories, const Json& new_categories, const Json& shop, double old_count,
                            double new_count) {
  const std::vector<std::string> old_ids = sorted_ids(old_categories);
  const std::vector<std::string> new_ids = sorted_ids(&new_categories);
  Json categories = clone_array_or_empty(member_of(shop, "productCategories"));
  if (old_ids == new_ids && old_count == new_count) return categories;

  for (const std::string& id : old_ids) {
    Json* entry = find_category(categories, id);
    // An id the shop does not list is passed over; no entry is created for it.
    if (!entry) continue;
    const double count = number_field(*entry, "count");
    // The counts are moved, not recounted: a count that has drifted below the
    // rows it should cover stops at 0 instead of going negative.
    (*entry)["count"] = make_json_number(count > 0 ? std::max(0.0, count - old_count) : 0.0);
  }
  for (const std::string& id : new_ids) {
    Json* entry = find_category(categories, id);
    if (!entry) continue;
    const double count = number_field(*entry, "count");
    (*entry)["count"] = make_json_number(count > 0 ? count + new_count : new_count);
  }
  return categories;
}

}  // namespace mirel
