#pragma once
// Hand-written list queries over one table: keyed WHERE fragments with their
// bound values, ORDER BY terms and paging, rendered into one parameterised
// statement that selects a page's row keys; the rows are then read by key
// through the record store and put back in the order of that statement.
//
// The builders only make texts and lists and cannot fail. The queries run on
// the caller's connection under the database lock the caller holds, and give
// the database error unchanged. Identifiers are written in double quotes by
// the code; every value travels as a bound parameter, so a list's SQL text
// depends only on which conditions and terms it holds.
//
// Each list keeps its own rules on top (how an empty list renders, its base
// conditions): the product lists in modules/product/product_list_query.hpp,
// the contact lists in modules/contact/list_conditions.hpp.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "store/db.hpp"
#include "store/record_query.hpp"

namespace mirel {

// One WHERE fragment with one "?" per bound value. An entry with a key can be
// replaced or removed by a later step; the empty key marks an entry that is
// never replaced.
struct SqlCondition {
  std::string key;
  std::string sql;
  std::vector<SqlValue> params;
};

// WHERE fragments in insertion order; no two entries share a non-empty key
// (compared byte for byte), and a replaced entry keeps its place. The order
// of the entries is the order of the fragments and of their values.
struct SqlConditionList {
  std::vector<SqlCondition> entries;
};

// One ORDER BY term, direction and nulls placement written in, with the
// values of its "?" marks (bound after those of the WHERE clause).
struct SortTerm {
  std::string sql;
  std::vector<SqlValue> params;
};

// The rendered text of a clause and its values, in the order of its marks.
struct SqlText {
  std::string sql;
  std::vector<SqlValue> params;
};

// ---- conditions ----

// null -> NULL; a boolean -> 1 or 0; an integer -> INTEGER (an unsigned one
// above the signed range -> REAL); another number -> REAL; a text -> TEXT; an
// array or object -> the text of its compact JSON form.
SqlValue json_to_sql_value(const Json& value);


// Replaces the entry with that key in place, or appends a new one.
void set_named_condition(SqlConditionList& list, std::string_view key, std::string_view sql,
                         std::vector<SqlValue> params);
void set_named_condition_owned(SqlConditionList& list, std::string_view key, std::string&& sql,
                               std::vector<SqlValue> params);
// Appends an entry without a key, never replacing anything.
void append_condition(SqlConditionList& list, std::string sql, std::vector<SqlValue> params = {});
// Removes every entry with that (non-empty) key; the others keep their order.
void remove_named_condition(SqlConditionList& list, std::string_view key);

// ---- rendering ----

// Each fragment in parentheses, joined by " AND ", the values concatenated
// in entry order; empty text and no values for no entries.
SqlText render_condition_fragments(const SqlConditionList& list);
// The expression, a space, the direction as given, a space, and
// "NULLS FIRST" when the direction is exactly "DESC", else "NULLS LAST".
SortTerm sort_term_with_nulls(std::string_view expression, std::string_view direction);
SortTerm sort_term_with_nulls_in_lists(std::string&& expression, std::string_view direction);
// Empty for no terms; else " ORDER BY " and the terms joined by ",".
SqlText render_order_by(const std::vector<SortTerm>& terms);
// " LIMIT n OFFSET m" (any m), " LIMIT n", " LIMIT -1 OFFSET m" (m > 0
// without a limit), or nothing.
std::string render_limit_offset(std::optional<std::int64_t> limit, std::optional<std::int64_t> offset);

// ---- queries (caller's connection and lock; the database error unchanged) ----

// The first column of every row as text (NULL: the empty text; any other
// type than text: a column-type error), in row order.
Result<std::vector<std::string>> query_string_column(DbConn& conn, std::string_view sql,
                                                     const std::vector<SqlValue>& params);
// The rows of `table` whose text key `key_field` is one of the ids, with the
// columns, read in one store read and put in the order of the ids: an id
// without a row is skipped, a repeated id gives its row at its first place
// only; no ids, no query. When the key is not among the columns it is read
// for the lookup and taken out again (erase_key_moving_last).
Result<std::vector<Json>> load_rows_in_key_order(DbConn& conn, std::string_view table, FieldName key_field,
                                                 const std::vector<std::string>& ids,
                                                 const std::vector<FieldName>& columns);

}  // namespace mirel
