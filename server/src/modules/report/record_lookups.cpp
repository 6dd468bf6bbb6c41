#include "modules/report/record_lookups.hpp"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <utility>

#include "modules/report/activity_entries.hpp"
#include "store/records.hpp"
#include "store/sql_conditions.hpp"
#include "text/values.hpp"

namespace mirel {

std::optional<std::string> filter_text_value(const Json& filter, std::string_view key) {
  if (!filter.is_object()) return std::nullopt;
  auto it = filter.find(key);
  if (it == filter.end()) return std::nullopt;
  if (it->is_string()) {
    const auto& text = it->get_ref<const std::string&>();
    if (text.empty()) return std::nullopt;
    return text;
  }
  if (it->is_number()) return it->dump();
  return std::nullopt;
}

Result<std::vector<Json>> load_employee_names(DbConn& conn, const Session& session, const std::vector<Json>& ids) {
  std::vector<Json> kept = collect_non_null_values(ids);
  if (kept.empty()) return std::vector<Json>{};
  const bool owner_asked = std::ranges::any_of(kept, [&](const Json& id) { return id == Json(session.ownerId); });
  auto rows = select_rows(conn, "Employees",
                          StoreQuery{.filters = {StoreFilter::Eq("shopId", session.shopId),
                                                 StoreFilter::In("userId", std::move(kept))},
                                     .columns = std::vector<FieldName>{"userId", "nameUserInShop", "phone"}});
  if (!rows) return std::unexpected(std::move(rows.error()));
  if (owner_asked && std::ranges::none_of(*rows, [&](const Json& row) {
        return row.value("userId", Json()) == Json(session.ownerId);
      }))
    rows->push_back(owner_employee_row(session.ownerId));
  return rows;
}

Result<std::vector<Json>> load_contact_names(DbConn& conn, std::string_view shop_id, const std::vector<Json>& ids) {
  std::vector<Json> kept = collect_non_null_values(ids);
  if (kept.empty()) return std::vector<Json>{};
  return select_rows(conn, "Contacts",
                     StoreQuery{.filters = {StoreFilter::Eq("shopId", std::string(shop_id)),
                                            StoreFilter::In("contactId", std::move(kept))},
                                .columns = std::vector<FieldName>{"contactId", "fullName", "phone"}});
}

Json rows_in_id_order(const std::vector<Json>& records, std::string_view key, const std::vector<Json>& ids) {
  const Json lookup = index_rows_by_key(records, key);
  Json side = Json::array();
  for (const Json& id : ids) {
    auto it = id.is_string() ? lookup.find(id.get_ref<const std::string&>()) : lookup.end();
    side.push_back(it == lookup.end() ? Json() : *it);
  }
  return side;
}

Json numeric_field_value(const Json& row, std::string_view key) {
  auto it = row.find(key);
  const double value = it == row.end() ? 0.0 : read_json_f64(*it);
  return make_json_number(std::isfinite(value) ? value : 0.0);
}

Status set_group_representative_product(DbConn& conn, std::vector<Json>& rows, const WhereBuilder& where,
                                        std::string_view lines_table) {
  for (Json& row : rows) {
    WhereBuilder group = where;
    auto id = row.find("groupId");
    where_eq_value(group, R"(COALESCE(p."groupId", t."productId"))",
                   json_to_sql_value(id == row.end() ? Json() : *id));
    const std::string sql = fmt::format(
        R"(SELECT t."productId" AS "productId" FROM "{}" t LEFT JOIN "Products" p ON p."productId" = t."productId")"
        R"( AND p."shopId" = t."shopId"{} ORDER BY t."createdAt" DESC NULLS LAST LIMIT 1)",
        lines_table, render_where(group.clauses));
    auto found = query_json_first_row(conn, sql, group.params);
    if (!found) return std::unexpected(std::move(found.error()));
    row["productId"] = found->value("productId", Json());
  }
  return {};
}

}  // namespace mirel
