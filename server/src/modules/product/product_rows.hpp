#pragma once
// What every writer of product rows shares: the search text of a row, the
// insertion of a new row with its system fields, and the product counts of
// the shop's categories.
#include <optional>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/session.hpp"
#include "base/api_error.hpp"
#include "base/json.hpp"
#include "store/db.hpp"

namespace mirel {

// The search text of a row from its name, property values, SKU code and bar
// code, and its word count (at least 1).
struct ProductSearchText {
  std::string text;
  std::int64_t words = 1;
};
ProductSearchText make_product_search_text(const std::optional<std::string>& name, const std::string& properties,
                                           const std::optional<std::string>& sku_code,
                                           const std::optional<std::string>& bar_code);
// The `value` texts of a properties list joined with one space (a missing
// or null value and an entry that is no object count as the empty text).
std::string join_property_values(const Json* properties);
// Number of non-empty pieces between Unicode white space; at least 1.
std::int64_t count_search_words(std::string_view text);

// Adds shopId, employeeId, lengthSearch, textSearch, a new productId and the
// same id as pTaxId, inserts the row and gives it as read back.
Result<Json> insert_product_row(DbConn& conn, const Session& session, Json row);

// The two columns of the shop's row that the product writers read,
// productCategories and noUnitProduct; the not-auth error when the shop has
// no row.
Result<Json> read_shop_product_counts(DbConn& conn, std::string_view shop_id);

// The shop's productCategories with each old category lowered by the old
// row count and each new one raised by the new count (unchanged when the
// sorted id lists and the counts are equal). A count never goes below 0. A
// category value that is not a list counts as the empty list.
Json adjust_category_counts(const Json* old_categories, const Json& new_categories, const Json& shop, double old_count,
                            double new_count);

}  // namespace mirel
