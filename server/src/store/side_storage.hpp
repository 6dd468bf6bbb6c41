#pragma once
// Storage of JSON and ARRAY fields outside the plain columns.
//
// The model's own table holds an INTEGER column "{field}_n" per JSON-like
// field: NULL for JSON null; for "list"/"rows" the element count n, or
// -(n + 1) when some elements also have leaves; -1 when the whole value is
// held as leaves (a "tree" value, or a value of the wrong shape for its
// mode); for "cols" 0, or -1 when members other than the key columns exist.
// The pieces:
//   list  "{table}_{field}" (_id, _pos, value): strings, integers and reals;
//         other elements NULL there and leaves under "[i]"
//   rows  "{table}_{field}" (_id, _pos, one column per declared key)
//   cols  "{field}_{key}" columns of the model's own table
//   tree  leaves in the shared table Attrs (tbl, id, col, path, kind, value)
// A leaf is a scalar or an empty container at a path: member k of the value
// at p is "p.k" (k escaped: \ -> \\, . -> \., [ -> \[, the empty name \e),
// element i is "p[i]". Kinds: 0 null, 1 boolean, 2 number, 3 string,
// 4 empty object, 5 empty array.
// Include "store/records.hpp" rather than this.
#include <string>
#include <string_view>
#include <vector>

#include "store/record_query.hpp"

namespace mirel {

struct AttrLeaf {
  std::string path;
  int kind = 0;
  SqlValue value;
};
// A leaf as stored, with the rowid that orders it among its field's leaves
// (the reader places them in rowid order).
struct StoredLeaf {
  std::int64_t rowid = 0;
  std::string path;
  std::int64_t kind = 0;
  SqlValue value;
};

// The main-table columns of a field ("{}_n" first, then any "cols" key
// columns), with their types.
inline const std::vector<ColumnSpec>& list_field_columns(const Field& field) { return field.columns; }

// Replaces the side storage of one field of one row and gives the SQL values
// of the field's main-table columns, in list_field_columns order. The caller
// writes those into the row. The side-table rows (list/rows) are deleted and
// written again; the leaves are changed in place, only those that differ
// (store/attr_leaves.hpp), leaving the rows a rewrite would leave.
Result<std::vector<SqlValue>> write_json(DbConn& conn, const Model& model, const Field& field, std::string_view key,
                                         const Json& value);
// write_json, then sets the field's main-table columns of that one row;
// updatedAt is not touched. A value holding a number that is not finite is
// refused ("validate", the unit of work refused) before anything is written.
Status update_json_field(DbConn& conn, const Model& model, std::string_view key, const Field& field, const Json& value);

// The leaves of a value at a path, depth first, members in member order.
void flatten_to_attrs(const Json& value, const std::string& path, std::vector<AttrLeaf>& leaves);
// The key-column values of an object (members that fit their key), in key
// order; other members (or a non-object value) become leaves.
std::vector<SqlValue> object_to_key_columns(const std::vector<Key>& keys, const Json& value, const std::string& path,
                                            std::vector<AttrLeaf>& leaves);
std::string escape_path_key(std::string_view name);

// Reading back.
// The JSON value of a leaf from its kind and stored value.
Json leaf_value(std::int64_t kind, const SqlValue& value);
// Puts a leaf value into `target` at `path`, making the objects and arrays on
// the way. A leaf whose index is beyond any array the writer could have made
// (corrupt data) is ignored rather than filling memory.
void place_leaf(Json& target, std::string_view path, Json value);
// A list element from the side table's "value" column.
Json list_element_value(const SqlValue& value);
// The JSON value of a stored column of the given type (NULL -> null;
// REAL/BOOLEAN integers as float/boolean; whole reals below 9e15 as
// integers; text as a string, invalid UTF-8 replaced; blobs null).
Json column_value_to_json(FieldType type, const SqlValue& value);
// The same two readings straight from a result column, without copying it.
Json column_json(const Stmt& st, int col, FieldType type);
Json list_element_json(const Stmt& st, int col);

// Internal to the record store: batched forms used by the write operations.
// Deletes the side-table rows (list/rows) of one field for many rows; its
// leaves stay (update_json_pieces changes them).
Status delete_side_table_rows_for_keys(DbConn& conn, const Model& model, const Field& field,
                                       const std::vector<std::string>& keys);
// Deletes the side rows of every JSON-like field and every leaf of the given
// rows (before an insert that rewrites them all, or a delete).
Status delete_all_side_rows_for_keys(DbConn& conn, const Model& model, const std::vector<std::string>& keys);
// Whether any side row or leaf is filed under the row key: one probe
// statement instead of a delete per side table.
Result<bool> side_rows_exist(DbConn& conn, const Model& model, std::string_view key);
// Writes the pieces of a value for one row whose earlier pieces are already
// gone; appends the main-table column values to `out`. With `stored`, also
// gives the value as it reads back (built from the pieces written, by the
// reader's own rules).
Status write_json_pieces(DbConn& conn, const Model& model, const Field& field, std::string_view key, const Json& value,
                         std::vector<SqlValue>& out, Json* stored = nullptr);
// write_json_pieces for one row whose side-table rows are already gone and
// whose stored leaves of the field are `earlier` (read_field_leaves): the
// leaves are changed in place (replace_leaves) rather than written anew.
Status update_json_pieces(DbConn& conn, const Model& model, const Field& field, std::string_view key, const Json& value,
                          const std::vector<StoredLeaf>& earlier, std::vector<SqlValue>& out);

}  // namespace mirel
