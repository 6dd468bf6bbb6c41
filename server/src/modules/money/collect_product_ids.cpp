/*
 * Copies the product ids out of rows held as a vector or as a JSON list, without filtering:
 * duplicates and nulls stay, so result i belongs to row i.
 */
#include "modules/money/collect_product_ids.hpp"

#include "text/json_fields.hpp"

namespace mirel {

std::vector<Json> collect_product_ids(const std::vector<Json>& rows) {
  std::vector<Json> ids;
  ids.reserve(rows.size());
  for (const Json& row : rows) ids.push_back(clone_field_value(row, "productId"));
  return ids;
}

std::vector<Json> collect_product_ids(const Json& rows) {
  std::vector<Json> ids;
  if (!rows.is_array()) return ids;
  ids.reserve(rows.size());
  for (const Json& row : rows) ids.push_back(clone_field_value(row, "productId"));
  return ids;
}

}  // namespace mirel
