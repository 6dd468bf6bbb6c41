#pragma once
// The kit every report handler reads with: a condition builder that keeps
// each SQL condition text with the values of its "?" marks, the renderers of
// those conditions, and the runners that turn each result row into a JSON
// object. The SQL is always the handler's own fixed text (identifiers written
// by the code, sort keys from fixed word lists): request values reach a
// statement only as bound values.
//
// Nothing here takes a lock or opens a transaction: the handler holds the
// database lock for all the statements of one answer (the read road), so
// they see one state of the database. The runners give the database error
// unchanged and no partial result.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "store/db.hpp"
#include "store/json_rows.hpp"

namespace mirel {

// The conditions of one query, in insertion order, and the values of their
// "?" marks in the order the marks appear when the clauses are rendered in
// order. Every writer appends one clause and exactly its values.
struct WhereBuilder {
  std::vector<std::string> clauses;
  std::vector<SqlValue> params;
};

// `column` is a fixed text of the handler: a quoted identifier, optionally
// after an alias and a point (t."time"). Each writer returns the builder.
// `column = ?` with the text, the integer or the value.
WhereBuilder& where_eq_text(WhereBuilder& where, std::string_view column, std::string_view text);
WhereBuilder& where_eq_int(WhereBuilder& where, std::string_view column, std::int64_t value);
WhereBuilder& where_eq_value(WhereBuilder& where, std::string_view column, SqlValue value);
// `column >= ? AND column <= ?`: both bounds inclusive.
WhereBuilder& where_between(WhereBuilder& where, std::string_view column, std::string_view start,
                            std::string_view end);
// `column IN (?,?,...)`, one value per element (json_to_sql_value); the
// clause "0", which no row meets, and no value for an empty list.
WhereBuilder& where_in_values(WhereBuilder& where, std::string_view column, const std::vector<Json>& values);
WhereBuilder& where_in_ints(WhereBuilder& where, std::string_view column, const std::vector<std::int64_t>& values);
// A clause of the handler's own text with the values of its marks.
WhereBuilder& where_raw(WhereBuilder& where, std::string_view clause, std::vector<SqlValue> values);
WhereBuilder& where_raw_owned(WhereBuilder& where, std::string&& clause, std::vector<SqlValue> values);

// " WHERE (c1) AND (c2)..."; the empty text for no clause.
std::string render_where(const std::vector<std::string>& clauses);
// "(c1) AND (c2)..."; "1" for no clause (inside a larger WHERE or a subquery).
std::string join_clauses_and(const std::vector<std::string>& clauses);


// The value under `key` of each row (null where a row lacks it), in order.
std::vector<Json> collect_field_values(const std::vector<Json>& rows, std::string_view key);
// The values that are not null, in order (duplicates stay).
std::vector<Json> collect_non_null_values(const std::vector<Json>& values);
// An object of the rows by their text value under `key`; rows whose value
// is no text are dropped; a repeated key keeps its first place and its last
// row.
Json index_rows_by_key(std::vector<Json> rows, std::string_view key);

// The value under `key` as a number by the make_json_number rule: a number
// as it is, a text trimmed and read as a decimal (0 when it does not read),
// true 1, false 0; missing, null, a list or an object 0.
Json field_as_json_number(const Json& row, std::string_view key);

}  // namespace mirel
