/*
 * Adds names and representative products to report rows that were grouped beforehand. The loaders
 * fetch records for a list of ids, and rows_in_id_order then lines such records up with the ids,
 * so that a caller can read both lists by the same position. The representative product is found
 * by running the report's own conditions again over its lines, narrowed to the groups present in
 * the rows, and keeping the newest line of each group.
 */
#include "modules/report/record_lookups.hpp"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <map>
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
  // The number's JSON text is used, so 12 gives "12", and a floating 12.0 gives "12.0", which is a
  // different text to compare with.
  if (it->is_number()) return it->dump();
  return std::nullopt;
}

Result<std::vector<Json>> load_employee_names(DbConn& conn, const Session& session, const std::vector<Json>& ids) {
  std::vector<Json> kept = collect_non_null_values(ids);
  if (kept.empty()) return std::vector<Json>{};
  // Decided before the query because `kept` is moved into the filter just below and holds nothing
  // reliable afterwards.
  const bool owner_asked = std::ranges::any_of(kept, [&](const Json& id) { return id == Json(session.ownerId); });
  auto rows = select_rows(conn, "Employees",
                          StoreQuery{.filters = {StoreFilter::Eq("shopId", session.shopId),
                                                 StoreFilter::In("userId", std::move(kept))},
                                     .columns = std::vector<FieldName>{"userId", "nameUserInShop", "phone"}});
  if (!rows) return std::unexpected(std::move(rows.error()));
  // The owner's row is added only when the query did not bring one, so the owner is not listed
  // twice.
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
    // An id that is no text skips the search, since the lookup's keys are texts. With records A
    // and B, the ids [B, 5, A] give [B, null, A].
    auto it = id.is_string() ? lookup.find(id.get_ref<const std::string&>()) : lookup.end();
    side.push_back(it == lookup.end() ? Json() : *it);
  }
  return side;
}

Json numeric_field_value(const Json& row, std::string_view key) {
  auto it = row.find(key);
  // JSON has no form for NaN or infinity, so the next line replaces them with 0 before the number
  // is made.
  const double value = it == row.end() ? 0.0 : read_json_f64(*it);
  return make_json_number(std::isfinite(value) ? value : 0.0);
}

namespace {

// The rank of a value's kind in SQLite's order: null, number, text, other.
int sql_kind_rank(const Json& value) {
  if (value.is_null()) return 0;
  if (value.is_number()) return 1;
  return value.is_string() ? 2 : 3;
}

// Whether `a` sorts after `b` as SQLite orders them: nulls least, then
// numbers by value, then texts byte by byte.
bool sql_value_after(const Json& a, const Json& b) {
  const int rank_a = sql_kind_rank(a);
  const int rank_b = sql_kind_rank(b);
  if (rank_a != rank_b) return rank_a > rank_b;
  // Two nulls count as equal, so neither is after the other. The comparison is strict: equal
  // values give false both ways, which the caller relies on to keep the first line read.
  return rank_a != 0 && b < a;
}

}  // namespace

// Works in three steps: clear each row's productId and gather the group ids, read the matching
// lines once while keeping the newest per group, then copy the products back. The conditions in
// `where` may use the aliases t and p, which the statement defines.
Status set_group_representative_product(DbConn& conn, std::vector<Json>& rows, const WhereBuilder& where,
                                        std::string_view lines_table) {
  static constexpr std::string_view kGroupKey = R"(COALESCE(p."groupId", t."productId"))";
  std::vector<Json> group_ids;
  for (Json& row : rows) {
    // Set before the query, so that the key exists in every row even when the function returns
    // early or fails.
    row["productId"] = Json();
    if (auto id = row.find("groupId"); id != row.end() && !id->is_null()) group_ids.push_back(*id);
  }
  if (group_ids.empty()) return {};
  // The copy leaves the caller's builder unchanged. The group condition goes in last, so its
  // values follow those of the report's conditions.
  WhereBuilder groups = where;
  where_in_values(groups, kGroupKey, group_ids);
  // No ORDER BY: the lines come in the order of the scan of the lines'
  // index, and of two lines of equal createdAt the first read stays, as a
  // sort by createdAt with LIMIT 1 keeps it.
  const std::string sql =
      fmt::format(R"(SELECT {} AS "groupId", t."productId" AS "productId", t."createdAt" AS "createdAt" FROM "{}" t)"
                  R"( LEFT JOIN "Products" p ON p."productId" = t."productId" AND p."shopId" = t."shopId"{})",
                  kGroupKey, lines_table, render_where(groups.clauses));
  // Only each group's newest line is kept while the lines are read.
  std::map<Json, Json> newest;
  // The first line of a group is stored as it comes; a later one replaces it only when its
  // createdAt is strictly greater. Times 5, 9, 9 keep the second line, and a null time gives way
  // to any other.
  auto read = for_each_json_row(conn, sql, groups.params, [&](Json&& line) {
    auto [it, first] = newest.try_emplace(line["groupId"], Json());
    if (first || sql_value_after(line["createdAt"], it->second["createdAt"])) it->second = std::move(line);
  });
  if (!read) return std::unexpected(std::move(read.error()));
  for (Json& row : rows) {
    auto id = row.find("groupId");
    if (id == row.end()) continue;
    // A group whose lines all fail the conditions has no entry here, and its row keeps the null
    // set at the start.
    if (auto it = newest.find(*id); it != newest.end()) row["productId"] = it->second["productId"];
  }
  return {};
}

}  // namespace mirel
