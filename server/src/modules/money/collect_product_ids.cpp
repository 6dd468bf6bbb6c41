#include "modules/money/collect_product_ids.hpp"

namespace mirel {

namespace {

Json product_id_of(const Json& row) {
  if (!row.is_object()) return nullptr;
  auto it = row.find("productId");
  return it == row.end() ? Json() : *it;
}

}  // namespace

std::vector<Json> collect_product_ids(const std::vector<Json>& rows) {
  std::vector<Json> ids;
  ids.reserve(rows.size());
  for (const Json& row : rows) ids.push_back(product_id_of(row));
  return ids;
}

std::vector<Json> collect_product_ids(const Json& rows) {
  std::vector<Json> ids;
  if (!rows.is_array()) return ids;
  ids.reserve(rows.size());
  for (const Json& row : rows) ids.push_back(product_id_of(row));
  return ids;
}

}  // namespace mirel
