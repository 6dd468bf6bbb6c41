/*
 * Pairs the text of SQL conditions with the values of their "?" marks, and picks fields out of
 * result rows already read as JSON. The writers append to one WhereBuilder; a caller then renders
 * its clauses and binds its params. SQLite numbers plain "?" marks by position, so clauses and
 * params must be used in the same order: dropping or moving one clause without its values would
 * shift later values onto the wrong marks.
 */
#include "modules/report/query_kit.hpp"

#include <utility>

#include "store/side_storage.hpp"
#include "store/sql_conditions.hpp"
#include "text/json_fields.hpp"
#include "text/values.hpp"

namespace mirel {
namespace {

// Builds the mark list by count alone: "c" with 3 gives "c IN (?,?,?)". Both callers turn away an
// empty list first, so a count of 0 does not get here.
std::string marks_in(std::string_view column, std::size_t count) {
  std::string clause(column);
  clause += " IN (";
  for (std::size_t i = 0; i < count; ++i) clause += i == 0 ? "?" : ",?";
  clause += ')';
  return clause;
}

// The parentheses keep a clause with its own OR whole: "a OR b" and "c" give "(a OR b) AND (c)",
// where bare text would read as a OR (b AND c).
std::string joined_in_parentheses(const std::vector<std::string>& clauses) {
  std::string out;
  for (const std::string& clause : clauses) {
    if (!out.empty()) out += " AND ";
    out += '(';
    out += clause;
    out += ')';
  }
  return out;
}

}  // namespace

WhereBuilder& where_eq_text(WhereBuilder& where, std::string_view column, std::string_view text) {
  return where_eq_value(where, column, std::string(text));
}

WhereBuilder& where_eq_int(WhereBuilder& where, std::string_view column, std::int64_t value) {
  return where_eq_value(where, column, value);
}

WhereBuilder& where_eq_value(WhereBuilder& where, std::string_view column, SqlValue value) {
  where.clauses.push_back(std::string(column) + " = ?");
  where.params.push_back(std::move(value));
  return where;
}

// The bounds are bound as texts, so they must be written in a format that sorts the way the
// column's values do. A start after the end meets no row.
WhereBuilder& where_between(WhereBuilder& where, std::string_view column, std::string_view start,
                            std::string_view end) {
  std::string clause(column);
  clause += " >= ? AND ";
  clause += column;
  clause += " <= ?";
  where.clauses.push_back(std::move(clause));
  where.params.emplace_back(std::string(start));
  where.params.emplace_back(std::string(end));
  return where;
}

WhereBuilder& where_in_values(WhereBuilder& where, std::string_view column, const std::vector<Json>& values) {
  // Because the clauses are joined by AND, one "0" empties the whole result. Skipping the clause
  // instead would widen the query to every row.
  if (values.empty()) return where_raw(where, "0", {});
  where.clauses.push_back(marks_in(column, values.size()));
  for (const Json& value : values) where.params.push_back(json_to_sql_value(value));
  return where;
}

WhereBuilder& where_in_ints(WhereBuilder& where, std::string_view column, const std::vector<std::int64_t>& values) {
  if (values.empty()) return where_raw(where, "0", {});
  where.clauses.push_back(marks_in(column, values.size()));
  for (std::int64_t value : values) where.params.emplace_back(value);
  return where;
}

WhereBuilder& where_raw(WhereBuilder& where, std::string_view clause, std::vector<SqlValue> values) {
  return where_raw_owned(where, std::string(clause), std::move(values));
}

// Nothing here counts the marks, so the caller must pass one value per "?" in the clause, in the
// order they appear.
WhereBuilder& where_raw_owned(WhereBuilder& where, std::string&& clause, std::vector<SqlValue> values) {
  where.clauses.push_back(std::move(clause));
  for (SqlValue& value : values) where.params.push_back(std::move(value));
  return where;
}

std::string render_where(const std::vector<std::string>& clauses) {
  return clauses.empty() ? std::string() : " WHERE " + joined_in_parentheses(clauses);
}

std::string join_clauses_and(const std::vector<std::string>& clauses) {
  // The "1" lets a caller write this text straight after WHERE or AND without testing for an empty
  // list.
  return clauses.empty() ? std::string("1") : joined_in_parentheses(clauses);
}

std::vector<Json> collect_field_values(const std::vector<Json>& rows, std::string_view key) {
  std::vector<Json> values;
  values.reserve(rows.size());
  for (const Json& row : rows) {
    auto it = row.find(key);
    // A missing field still takes a place, so result i belongs to row i: {k: 1} and {} give [1,
    // null].
    values.push_back(it == row.end() ? Json() : *it);
  }
  return values;
}

std::vector<Json> collect_non_null_values(const std::vector<Json>& values) {
  std::vector<Json> kept;
  for (const Json& value : values)
    if (!value.is_null()) kept.push_back(value);
  return kept;
}

Json index_rows_by_key(std::vector<Json> rows, std::string_view key) {
  Json index = Json::object();
  for (Json& row : rows) {
    auto it = row.find(key);
    if (it == row.end() || !it->is_string()) continue;
    // The name is copied out first because `it` points into the row, which the next line moves
    // away.
    std::string name = it->get<std::string>();
    index[name] = std::move(row);
  }
  return index;
}

Json field_as_json_number(const Json& row, std::string_view key) {
  return make_json_number(number_field(row, key));
}

}  // namespace mirel
