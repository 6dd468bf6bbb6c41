#pragma once
// The schema document (models.json): every table of the record store with
// its fields, key, defaults, JSON storage modes and indexes.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/json.hpp"

namespace mirel {

// In declared order; the order is the kind code 0..6. JSON and ARRAY (and
// only they) are the JSON-like kinds.
enum class FieldType : std::uint8_t { Text = 0, Integer, Real, Boolean, Date, Json, Array };
// Storage of a JSON-like field, code 0..3.
enum class StoreAs : std::uint8_t { Tree = 0, List, Rows, Cols };

std::string_view field_type_name(FieldType type);
std::string_view store_as_name(StoreAs mode);
// SQL column type of a plain column or of a "rows"/"cols" key column:
// TEXT, INTEGER, REAL, INTEGER (BOOLEAN), TEXT (DATE); TEXT for JSON/ARRAY.
std::string_view column_type_name(FieldType type);
inline bool is_json_like(FieldType type) { return type == FieldType::Json || type == FieldType::Array; }

// A member of the objects of a "rows" field or of the object of a "cols"
// field.
struct Key {
  std::string name;
  FieldType type = FieldType::Text;
};

// What an insert writes for a field the record does not supply.
struct DefaultValue {
  enum class Kind : std::uint8_t { Fn, Value };
  Kind kind = Kind::Value;
  std::string fn;  // Fn: generator name; only exactly "uuid" makes a UUID, any other the current time
  Json value;      // Value: copied as is (null included)

  bool makes_uuid() const { return kind == Kind::Fn && fn == "uuid"; }
};

// One column of a model's own table.
struct ColumnSpec {
  std::string name;
  FieldType type = FieldType::Text;
};

struct Field {
  std::string name;
  FieldType type = FieldType::Text;
  bool pk = false;
  bool auto_increment = false;
  std::optional<DefaultValue> default_value;
  std::optional<StoreAs> as;
  std::vector<Key> keys;

  // Derived when the model is read (finish_model):
  // The columns of the model's table that hold this field: the field itself
  // for a plain field; for a JSON-like field "{name}_n" INTEGER, then, when
  // stored as "cols", "{name}_{key}" per declared key with the key's type.
  std::vector<ColumnSpec> columns;
  // Side table "{table}_{name}" of a "list" or "rows" field, else empty.
  std::string side_table;

  bool is_json_like() const { return mirel::is_json_like(type); }
  // The storage mode: `as`, or "tree" for JSON and "list" for ARRAY.
  StoreAs storage() const { return as ? *as : (type == FieldType::Array ? StoreAs::List : StoreAs::Tree); }
  bool has_side_table() const { return !side_table.empty(); }
};

struct Index {
  bool unique = false;
  std::vector<std::string> fields;
  // The fields the index keeps in descending order ("desc" in the document),
  // so that a list sorted down one field and up the next reads the index in
  // one direction without a sort. The index's name is of its fields alone.
  std::vector<std::string> descending;

  bool is_descending(std::string_view field) const {
    for (const std::string& d : descending)
      if (d == field) return true;
    return false;
  }
};

// A leaf of a "tree" JSON field (store/side_storage.hpp) that reads find by
// its path: the schema sync gives Attrs a partial index on (id, value) over
// the leaves at that path of that field ("leafIndexes" of a model in
// models.json; store/leaf_indexes.hpp), so a statement that names the
// three literally walks only the rows that carry the leaf.
struct LeafIndex {
  std::string field;
  std::string path;  // a stored leaf path, e.g. "retainedChange.cashBookId"
};

struct StringHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

struct Model {
  std::string model;
  std::string table;
  std::vector<Field> fields;
  std::vector<Index> indexes;
  std::vector<LeafIndex> leaf_indexes;

  // Derived when the model is read (finish_model):
  std::unordered_map<std::string, std::size_t, StringHash, std::equal_to<>> field_index;
  std::vector<std::size_t> key_field_indexes;   // fields marked pk, in field order
  std::vector<std::size_t> json_field_indexes;  // JSON and ARRAY fields, in field order
  bool has_updated_at = false;
  // Every column of the model's table (Field::columns in field order), each
  // quoted, joined by ","; and how many there are.
  std::string all_columns_sql;
  std::size_t column_count = 0;

  // The field of that exact name, or none. A hash lookup; no allocation.
  const Field* find_field(std::string_view name) const {
    auto it = field_index.find(name);
    return it == field_index.end() ? nullptr : &fields[it->second];
  }
  // The row key: the first key field, or none.
  const Field* row_key() const { return key_field_indexes.empty() ? nullptr : &fields[key_field_indexes.front()]; }
};

// Fills the derived members of a model (and of its fields) from its declared
// ones. The reader calls it; code that builds a Model by hand calls it too.
void finish_model(Model& model);

using ModelMap = std::unordered_map<std::string, Model, StringHash, std::equal_to<>>;

// Reads a schema document strictly: a JSON array of models; undeclared
// members are skipped, a declared member given twice, a missing required
// member, a wrong kind of value or an unknown FieldType/StoreAs text fails.
// The error text starts with "models.json: " and names the place of the
// fault (JSON pointer, line and column).
std::expected<std::vector<Model>, std::string> parse_models_document(std::string_view text);
// The models by table name; a later model with the same table replaces an
// earlier one.
ModelMap build_model_map(std::vector<Model> models);

// The embedded models.json, read once on first use (thread-safe) and never
// changed. A document that does not read is a fatal fault whose message
// starts with "models.json".
const ModelMap& MODELS();

// The model of a table, by exact, case-sensitive table name. An unknown name
// is a programming fault: "Không có bảng {}" on standard error, then fatal.
const Model& lookup_model(std::string_view table);

// Statements that create a model's table, its side tables and its declared
// indexes when missing, in that order (CREATE ... IF NOT EXISTS).
std::vector<std::string> model_table_ddl(const Model& model);
// The name of a declared index: the table's name and its fields' names,
// joined by "_".
std::string index_name(const Model& model, const Index& index);
// Statements that create the shared leaf table Attrs and its index.
std::vector<std::string> attrs_table_ddl();

}  // namespace mirel
