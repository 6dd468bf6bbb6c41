// Counts, sums and keyed lookups over the record store.
#include <algorithm>
#include <unordered_map>

#include "base/api_error.hpp"
#include "store/records.hpp"

namespace mirel {

Result<std::int64_t> count_rows_where(DbConn& conn, const Model& model, std::vector<StoreFilter> conditions) {
  // Declared before the statement, so the parameters bound below are destroyed after it. Without
  // conditions the clause is empty and the whole table is counted.
  WhereClause where = build_where_clause(model, conditions);
  auto st = store_statement(conn, "SELECT COUNT(*) FROM " + quote_identifier(model.table) + where.sql);
  if (!st) return std::unexpected(st.error());
  st->bind_all_static(where.params);
  auto has = st->step();
  if (!has) return std::unexpected(has.error());
  return *has ? st->int64(0) : 0;
}

Result<std::int64_t> count_rows_where(DbConn& conn, std::string_view table, std::vector<StoreFilter> conditions) {
  return count_rows_where(conn, lookup_model(table), std::move(conditions));
}

Result<double> sum_column(DbConn& conn, const Model& model, std::string_view column,
                          std::vector<StoreFilter> conditions) {
  WhereClause where = build_where_clause(model, conditions);
  // SUM over no rows, or over nulls alone, is NULL in SQL; COALESCE turns that into 0.
  auto st = store_statement(conn, "SELECT COALESCE(SUM(" + quote_identifier(column) + "),0) FROM " +
                                      quote_identifier(model.table) + where.sql);
  if (!st) return std::unexpected(st.error());
  st->bind_all_static(where.params);
  auto has = st->step();
  if (!has) return std::unexpected(has.error());
  if (!*has || st->is_null(0)) return 0.0;
  // SQLite sums integers to an integer and other numbers to a real, so the column type decides how
  // to read the total. The cast is exact up to 2^53; larger integer totals may be rounded.
  return st->column_type(0) == SQLITE_INTEGER ? static_cast<double>(st->int64(0)) : st->real(0);
}

Result<double> sum_column(DbConn& conn, std::string_view table, std::string_view column,
                          std::vector<StoreFilter> conditions) {
  return sum_column(conn, lookup_model(table), column, std::move(conditions));
}

// A left join done in memory. With key_member shopId and the pair (name, shopName), a row whose
// shopId is 7 gains shopName from the name of the model's row with key 7.
Status map_rows_by_ids(DbConn& conn, const Model& model, std::vector<Json>& rows, std::string_view key_member,
                       const std::vector<std::pair<std::string, std::string>>& pairs) {
  const Field* key = model.row_key();
  if (!key) fatal(model.table + " không có khóa chính");

  // Distinct keys, in the order of their compact JSON text.
  std::vector<std::pair<std::string, Json>> keys;
  for (const Json& row : rows) {
    if (!row.is_object()) continue;
    auto it = row.find(key_member);
    if (it == row.end() || it->is_null()) continue;
    keys.emplace_back(dump_json(*it), *it);
  }
  std::sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  keys.erase(std::unique(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.second == b.second; }),
             keys.end());

  std::unordered_map<std::string, Json> related;
  if (!keys.empty()) {
    std::vector<FieldName> columns;
    // The key is fetched beside the wanted columns, since results are matched to rows by it and
    // not by position.
    columns.push_back(key->name);
    for (const auto& [column, output] : pairs) columns.push_back(column);
    for (std::size_t start = 0; start < keys.size(); start += kStoreBatchSize) {
      const std::size_t n = std::min(kStoreBatchSize, keys.size() - start);
      std::vector<Json> batch;
      batch.reserve(n);
      for (std::size_t k = 0; k < n; ++k) batch.push_back(keys[start + k].second);
      StoreQuery query;
      query.filters.push_back(StoreFilter::In(key->name, std::move(batch)));
      query.columns = columns;
      auto fetched = select_rows(conn, model, std::move(query));
      if (!fetched) return std::unexpected(fetched.error());
      for (Json& r : *fetched) {
        auto kv = r.find(key->name);
        // Keys are compared as text on both sides, so a number 7 in one table meets a string 7 in
        // the other.
        std::string text = json_value_to_string(kv == r.end() ? Json() : *kv);
        related.insert_or_assign(std::move(text), std::move(r));
      }
    }
  }

  // Rows are changed only after every batch has succeeded, so an error above leaves them as they
  // were.
  for (Json& row : rows) {
    if (!row.is_object()) continue;
    const Json* found = nullptr;
    if (auto it = row.find(key_member); it != row.end()) {
      auto r = related.find(json_value_to_string(*it));
      if (r != related.end()) found = &r->second;
    }
    for (const auto& [column, output] : pairs) {
      // Stays null when nothing matches, so the output member is written on every object row and
      // replaces a value already there.
      Json value;
      if (found) {
        auto m = found->find(column);
        // Copied, because several rows may share one related row.
        if (m != found->end()) value = *m;
      }
      row[output] = std::move(value);
    }
  }
  return {};
}

Status map_rows_by_ids(DbConn& conn, std::string_view table, std::vector<Json>& rows, std::string_view key_member,
                       const std::vector<std::pair<std::string, std::string>>& pairs) {
  return map_rows_by_ids(conn, lookup_model(table), rows, key_member, pairs);
}

}  // namespace mirel
