/*
 * Builds the WHERE, ORDER BY and LIMIT pieces of a list query as text with separate values, then
 * reads the rows for a known list of keys. Conditions gather in a list that later steps may edit
 * by key, and rendering walks it once, so marks and values come out in the same order. The clause
 * texts begin with their own space and can be appended directly, while the condition text has
 * neither a leading space nor the word WHERE. Keys read by query_string_column can go to
 * load_rows_in_key_order, which restores their order after a read that need not keep it.
 */
#include "store/sql_conditions.hpp"

#include <algorithm>
#include <limits>
#include <unordered_map>

#include "store/records.hpp"
#include "text/json_fields.hpp"

namespace mirel {

// ---- conditions ----

void set_named_condition_owned(SqlConditionList& list, std::string_view key, std::string&& sql,
                               std::vector<SqlValue> params) {
  // The first match is enough because keys are unique. Text and values are replaced together, so
  // the marks still fit the values. An empty key skips the match, so two calls with it leave two
  // entries.
  for (auto& entry : list.entries) {
    if (!entry.key.empty() && entry.key == key) {
      entry.sql = std::move(sql);
      entry.params = std::move(params);
      return;
    }
  }
  list.entries.push_back(SqlCondition{std::string(key), std::move(sql), std::move(params)});
}

SqlValue json_to_sql_value(const Json& value) {
  if (value.is_null()) return std::monostate{};
  if (value.is_boolean()) return std::int64_t{value.get<bool>() ? 1 : 0};
  // Tested before is_number_integer, which is also true for unsigned numbers. 9223372036854775807
  // stays an integer; 9223372036854775808 no longer fits and becomes a double, which loses
  // exactness at that size.
  if (value.is_number_unsigned()) {
    auto n = value.get<std::uint64_t>();
    if (n > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return static_cast<double>(n);
    return static_cast<std::int64_t>(n);
  }
  if (value.is_number_integer()) return value.get<std::int64_t>();
  if (value.is_number()) return value.get<double>();
  if (value.is_string()) return value.get<std::string>();
  return value.dump();
}

void set_named_condition(SqlConditionList& list, std::string_view key, std::string_view sql,
                         std::vector<SqlValue> params) {
  set_named_condition_owned(list, key, std::string(sql), std::move(params));
}

void append_condition(SqlConditionList& list, std::string sql, std::vector<SqlValue> params) {
  list.entries.push_back(SqlCondition{std::string(), std::move(sql), std::move(params)});
}

void remove_named_condition(SqlConditionList& list, std::string_view key) {
  // Entries from append_condition all have the empty key, so without this return an empty key
  // would erase every one of them.
  if (key.empty()) return;
  std::erase_if(list.entries, [&](const SqlCondition& entry) { return entry.key == key; });
}

// ---- rendering ----

SqlText render_condition_fragments(const SqlConditionList& list) {
  SqlText out;
  for (const auto& entry : list.entries) {
    if (!out.sql.empty()) out.sql += " AND ";
    // AND binds tighter than OR: "a = ? OR b = ?" followed by "c = ?" must become "(a = ? OR b =
    // ?) AND (c = ?)", or c would restrict only b.
    out.sql += '(';
    out.sql += entry.sql;
    out.sql += ')';
    out.params.insert(out.params.end(), entry.params.begin(), entry.params.end());
  }
  return out;
}

SortTerm sort_term_with_nulls_in_lists(std::string&& expression, std::string_view direction) {
  SortTerm term{std::move(expression), {}};
  term.sql += ' ';
  term.sql += direction;
  // This is the reverse of SQLite's default, which treats NULL as smallest. The comparison is
  // case-sensitive: "desc" sorts descending but gets NULLS LAST.
  term.sql += direction == "DESC" ? " NULLS FIRST" : " NULLS LAST";
  return term;
}

SortTerm sort_term_with_nulls(std::string_view expression, std::string_view direction) {
  return sort_term_with_nulls_in_lists(std::string(expression), direction);
}

SqlText render_order_by(const std::vector<SortTerm>& terms) {
  SqlText out;
  for (std::size_t i = 0; i < terms.size(); ++i) {
    out.sql += i == 0 ? " ORDER BY " : ",";
    out.sql += terms[i].sql;
    out.params.insert(out.params.end(), terms[i].params.begin(), terms[i].params.end());
  }
  return out;
}

std::string render_limit_offset(std::optional<std::int64_t> limit, std::optional<std::int64_t> offset) {
  if (limit) {
    std::string out = " LIMIT " + std::to_string(*limit);
    if (offset) out += " OFFSET " + std::to_string(*offset);
    return out;
  }
  // SQLite accepts OFFSET only after a LIMIT, and a negative limit means no bound. Offset 40 alone
  // gives " LIMIT -1 OFFSET 40"; zero or less gives nothing.
  if (offset && *offset > 0) return " LIMIT -1 OFFSET " + std::to_string(*offset);
  return {};
}

// ---- queries ----

Result<std::vector<std::string>> query_string_column(DbConn& conn, std::string_view sql,
                                                     const std::vector<SqlValue>& params) {
  auto st = conn.prepare(sql);
  if (!st) return fail(st.error());
  st->bind_all_static(params);
  std::vector<std::string> out;
  for (;;) {
    auto row = st->step();
    if (!row) return fail(row.error());
    if (!*row) break;
    // NULL has a column type of its own, so it must be handled before the text check, which would
    // otherwise fail the whole query.
    if (st->is_null(0)) {
      out.emplace_back();
      continue;
    }
    if (st->column_type(0) != SQLITE_TEXT) return fail(st->column_type_error(0));
    out.push_back(st->text(0));
  }
  return out;
}

Result<std::vector<Json>> load_rows_in_key_order(DbConn& conn, std::string_view table, FieldName key_field,
                                                 const std::vector<std::string>& ids,
                                                 const std::vector<FieldName>& columns) {
  std::vector<Json> out;
  if (ids.empty()) return out;
  std::vector<FieldName> read_columns = columns;
  // Remembered so that the key column is removed again only when the caller did not ask for it.
  bool added_key = std::find(columns.begin(), columns.end(), key_field) == columns.end();
  if (added_key) read_columns.push_back(key_field);
  std::vector<Json> id_values(ids.begin(), ids.end());
  auto rows = select_rows(conn, table,
                          StoreQuery{.filters = {StoreFilter::In(key_field, std::move(id_values))},
                                     .columns = std::move(read_columns)});
  if (!rows) return fail(rows.error());
  // A later row of the same id wins; each row is taken out once used.
  std::unordered_map<std::string, std::size_t> by_id;
  by_id.reserve(rows->size());
  for (std::size_t i = 0; i < rows->size(); ++i) {
    const Json* id = member_of((*rows)[i], key_field.view());
    // The type is checked first because get<std::string> throws on a value that is not text.
    by_id[id && id->is_string() ? id->get<std::string>() : std::string()] = i;
  }
  const std::string key_name(key_field.view());
  out.reserve(ids.size());
  for (const auto& id : ids) {
    auto it = by_id.find(id);
    if (it == by_id.end()) continue;
    Json row = std::move((*rows)[it->second]);
    // The row has just been moved from, so its entry must go: ids b, a, b give rows b, a, and the
    // second b finds nothing.
    by_id.erase(it);
    if (added_key) erase_key_moving_last(row, key_name);
    out.push_back(std::move(row));
  }
  return out;
}

}  // namespace mirel
