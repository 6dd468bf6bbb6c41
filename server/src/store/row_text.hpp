#pragma once
// Stored rows written straight into JSON text, for readers that answer
// thousands of rows without building an object per row and a value per
// member (modules/product/product_row_text): the very bytes that reading
// the values through the record store (column_json, list_element_json, the
// side tables' elements) and writing them with the answer writer
// (text/json_writer) give. And the one walk of a list or rows field's side
// table for a batch of rows, which the record store's own reads take too.
//
// Every function runs on the caller's connection under the caller's lock
// (or snapshot); database errors come back unchanged.
#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "store/db.hpp"
#include "store/record_query.hpp"

namespace mirel {

// Appends column `col`'s value as column_json(st, col, type) reads it and
// the answer writer writes it (a well-formed text straight from the
// statement, without making the value).
void append_column_text(std::string& out, const Stmt& st, int col, FieldType type);

// What a JSON-like field's count column (its first column, "{name}_n",
// store/side_storage.hpp) tells of a row's value: null, an empty list, a
// list whose elements are all in the side table, or a value the record
// store builds itself (every "cols" value, and a value with leaves in
// Attrs: select_rows reads those).
enum class StoredValue { Null, EmptyList, SideList, ByStore };
StoredValue stored_value_of(const Stmt& st, int count_col, const Field& field);

// Walks the side table of `field` (a list or rows field) for the rows of
// `keys` (their key texts, each once): every element row, one row's
// elements together in their ("_id", "_pos") order, handed to
// `take(k, st)` with `k` the row's place in `keys` and the element's
// columns from 1 on (side_element_json reads them). The keys go in
// batches of kStoreBatchSize; an "_id" that is no text is refused as the
// database's type error.
Status walk_side_elements(DbConn& conn, const Field& field, std::span<const std::string_view> keys,
                          const std::function<void(std::size_t, const Stmt&)>& take);

// The element at walk_side_elements' statement as the record store reads
// it: a list's value, or a rows element's key columns that are not NULL,
// in key order.
Json side_element_json(const Stmt& st, const Field& field);

// The side lists of `field` for the rows of `keys` (as walk_side_elements
// takes them), as text: each row that has element rows gets its list
// "[...]", at most `max_elements` elements of it, appended to `out`, and
// `placed(k, begin, end)` says where its bytes stand in `out`. A row
// without element rows is not placed (its count may still name some: the
// record store reads that as an empty list).
Status append_side_lists_text(DbConn& conn, const Field& field, std::span<const std::string_view> keys,
                              std::size_t max_elements, std::string& out,
                              const std::function<void(std::size_t, std::size_t, std::size_t)>& placed);

}  // namespace mirel
