#include "store/side_storage.hpp"

#include <cmath>
#include <limits>

#include "base/api_error.hpp"
#include "store/attr_leaves.hpp"
#include "store/model_sql.hpp"
#include "store/row_cache.hpp"
#include "store/write_steps.hpp"

namespace mirel {
namespace {

bool fits_key(FieldType type, const Json& v) {
  switch (type) {
    case FieldType::Text:
      return v.is_string();
    case FieldType::Integer:
      return v.is_number_integer() &&
             (!v.is_number_unsigned() ||
              v.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()));
    case FieldType::Real:
      return v.is_number();
    case FieldType::Boolean:
      return v.is_boolean();
    default:
      return false;
  }
}

std::string member_path(const std::string& path, std::string_view name) {
  if (path.empty()) return escape_path_key(name);
  std::string out;
  out.reserve(path.size() + 1 + name.size());
  out += path;
  out += '.';
  out += escape_path_key(name);
  return out;
}

std::string element_path(const std::string& path, std::size_t i) {
  std::string out = path;
  out += '[';
  out += std::to_string(i);
  out += ']';
  return out;
}

Result<Stmt> statement(DbConn& conn, std::string_view sql) { return store_statement(conn, sql); }

// Runs `sql_prefix` + "(?,...)" for each batch of keys, the batch bound
// after `leading` values.
Status run_key_batches(DbConn& conn, const std::string& sql_prefix, const std::vector<SqlValue>& leading,
                       const std::vector<std::string>& keys) {
  for (std::size_t start = 0; start < keys.size(); start += kStoreBatchSize) {
    const std::size_t n = std::min(kStoreBatchSize, keys.size() - start);
    auto st = statement(conn, sql_prefix + make_sql_placeholders(n) + ")");
    if (!st) return std::unexpected(st.error());
    int p = 1;
    for (const SqlValue& v : leading) st->bind_static(p++, v);
    for (std::size_t k = 0; k < n; ++k) st->bind_static(p++, keys[start + k]);
    if (auto r = st->run(); !r) return r;
  }
  return {};
}

// Runs a statement of one "_id" parameter for a single key.
Status run_for_key(DbConn& conn, const std::string& sql, std::string_view key) {
  auto st = statement(conn, sql);
  if (!st) return std::unexpected(st.error());
  st->bind_static(1, key);
  return st->run();
}

// The object the reader rebuilds from a "rows" element's or a "cols"
// value's key columns.
Json key_object(const Field& field, const std::vector<SqlValue>& cols) {
  Json object = Json::object();
  for (std::size_t k = 0; k < cols.size(); ++k)
    if (!std::holds_alternative<std::monostate>(cols[k]))
      object[field.keys[k].name] = column_value_to_json(field.keys[k].type, cols[k]);
  return object;
}

// The side-table rows of a "list" or "rows" value (a non-empty array), one
// per element; what does not fit the side table goes to `leaves`. With
// `stored`, appends each element as it reads back.
Status write_elements(DbConn& conn, const Model& model, const Field& field, std::string_view key, const Json& value,
                      std::vector<AttrLeaf>& leaves, Json* stored) {
  const bool list = field.storage() == StoreAs::List;
  const std::size_t width = list ? 1 : field.keys.size();
  std::vector<SqlValue> cells;
  cells.reserve(value.size() * width);
  for (std::size_t i = 0; i < value.size(); ++i) {
    const Json& e = value[i];
    if (list) {
      SqlValue& element = cells.emplace_back();
      if (e.is_string() || e.is_number())
        element = side_value_of(e);
      else
        flatten_to_attrs(e, element_path(std::string(), i), leaves);
      if (stored) stored->push_back(list_element_value(element));
      continue;
    }
    auto cols = object_to_key_columns(field.keys, e, element_path(std::string(), i), leaves);
    if (stored) stored->push_back(key_object(field, cols));
    std::move(cols.begin(), cols.end(), std::back_inserter(cells));
  }
  ModelSql scratch;
  return run_value_rows(conn, field_sql(model, field, scratch).side_insert, static_cast<int>(width + 2), value.size(),
                        [&](Stmt& st, int p, std::size_t i) {
                          st.bind_static(p, key).bind(p + 1, static_cast<std::int64_t>(i));
                          for (std::size_t k = 0; k < width; ++k)
                            st.bind_static(p + 2 + static_cast<int>(k), cells[i * width + k]);
                        });
}

}  // namespace

std::string escape_path_key(std::string_view name) {
  if (name.empty()) return "\\e";
  std::string out;
  out.reserve(name.size() + 2);
  for (char c : name) {
    if (c == '\\' || c == '.' || c == '[') out += '\\';
    out += c;
  }
  return out;
}

void flatten_to_attrs(const Json& value, const std::string& path, std::vector<AttrLeaf>& leaves) {
  switch (value.type()) {
    case Json::value_t::array:
      if (value.empty()) {
        leaves.push_back({path, 5, std::monostate{}});
        return;
      }
      for (std::size_t i = 0; i < value.size(); ++i) flatten_to_attrs(value[i], element_path(path, i), leaves);
      return;
    case Json::value_t::object:
      if (value.empty()) {
        leaves.push_back({path, 4, std::monostate{}});
        return;
      }
      for (const auto& [k, v] : value.items()) flatten_to_attrs(v, member_path(path, k), leaves);
      return;
    case Json::value_t::null:
      leaves.push_back({path, 0, std::monostate{}});
      return;
    case Json::value_t::boolean:
      leaves.push_back({path, 1, std::int64_t{value.get<bool>() ? 1 : 0}});
      return;
    case Json::value_t::string:
      leaves.push_back({path, 3, value.get<std::string>()});
      return;
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
      leaves.push_back({path, 2, side_value_of(value)});
      return;
    default:
      leaves.push_back({path, 0, std::monostate{}});
      return;  // binary: not produced by the JSON reader
  }
}

std::vector<SqlValue> object_to_key_columns(const std::vector<Key>& keys, const Json& value, const std::string& path,
                                            std::vector<AttrLeaf>& leaves) {
  std::vector<SqlValue> out(keys.size());
  if (!value.is_object()) {
    flatten_to_attrs(value, path, leaves);
    return out;
  }
  for (const auto& [name, member] : value.items()) {
    std::size_t k = 0;
    while (k < keys.size() && keys[k].name != name) ++k;
    if (k < keys.size() && fits_key(keys[k].type, member))
      out[k] = json_to_column_value(keys[k].type, member);
    else
      flatten_to_attrs(member, member_path(path, name), leaves);
  }
  return out;
}

namespace {

// write_json_pieces, with the leaves changed in place from `earlier` (the
// row's stored leaves of the field) when given, else inserted.
Status write_pieces(DbConn& conn, const Model& model, const Field& field, std::string_view key, const Json& value,
                    std::vector<SqlValue>& out, Json* stored, const std::vector<StoredLeaf>* earlier) {
  const std::size_t n_at = out.size();
  out.emplace_back(std::monostate{});
  const StoreAs mode = field.storage();
  if (mode == StoreAs::Cols) out.resize(out.size() + field.keys.size());
  if (stored) *stored = nullptr;

  // The value as the reader rebuilds it: its start by mode, the elements in
  // the side table, then the leaves in the order written.
  std::vector<AttrLeaf> leaves;
  std::int64_t n = 0;
  if (value.is_null()) {
    // No pieces: only earlier leaves to remove.
  } else if ((mode == StoreAs::List || mode == StoreAs::Rows) && value.is_array()) {
    if (stored) *stored = Json::array();
    if (!value.empty()) {
      if (auto r = write_elements(conn, model, field, key, value, leaves, stored); !r) return r;
      n = static_cast<std::int64_t>(value.size());
    }
  } else if (mode == StoreAs::Cols && value.is_object()) {
    auto cols = object_to_key_columns(field.keys, value, std::string(), leaves);
    if (stored) *stored = key_object(field, cols);
    for (std::size_t k = 0; k < cols.size(); ++k) out[n_at + 1 + k] = std::move(cols[k]);
  } else {
    if (stored) *stored = mode == StoreAs::Cols ? Json::object() : mode == StoreAs::Tree ? Json() : Json::array();
    flatten_to_attrs(value, std::string(), leaves);
  }
  const Status written = earlier ? replace_leaves(conn, model, field, key, *earlier, leaves)
                                 : insert_leaves(conn, model, field, key, leaves, stored);
  if (!written) return written;
  if (!value.is_null()) out[n_at] = leaves.empty() ? n : -(n + 1);
  return {};
}

}  // namespace

Status write_json_pieces(DbConn& conn, const Model& model, const Field& field, std::string_view key, const Json& value,
                         std::vector<SqlValue>& out, Json* stored) {
  return write_pieces(conn, model, field, key, value, out, stored, nullptr);
}

Status update_json_pieces(DbConn& conn, const Model& model, const Field& field, std::string_view key, const Json& value,
                          const std::vector<StoredLeaf>& earlier, std::vector<SqlValue>& out) {
  return write_pieces(conn, model, field, key, value, out, nullptr, &earlier);
}

Status delete_side_table_rows_for_keys(DbConn& conn, const Model& model, const Field& field,
                                       const std::vector<std::string>& keys) {
  if (!field.has_side_table() || keys.empty()) return {};
  if (keys.size() == 1) {
    ModelSql scratch;
    return run_for_key(conn, field_sql(model, field, scratch).side_delete, keys.front());
  }
  return run_key_batches(conn, "DELETE FROM " + quote_identifier(field.side_table) + " WHERE \"_id\" IN (", {}, keys);
}

Status delete_all_side_rows_for_keys(DbConn& conn, const Model& model, const std::vector<std::string>& keys) {
  if (keys.empty() || model.json_field_indexes.empty()) return {};
  ModelSql scratch;
  const ModelSql& sql = model_sql(model, scratch);
  for (std::size_t i : model.json_field_indexes) {
    const Field& f = model.fields[i];
    if (!f.has_side_table()) continue;
    const Status r =
        keys.size() == 1
            ? run_for_key(conn, sql.fields[i].side_delete, keys.front())
            : run_key_batches(conn, "DELETE FROM " + quote_identifier(f.side_table) + " WHERE \"_id\" IN (", {}, keys);
    if (!r) return r;
  }
  // Every leaf of these rows: those of the model's JSON-like fields, and any
  // left by a field the model no longer has.
  if (keys.size() == 1) {
    auto st = statement(conn, "DELETE FROM \"Attrs\" WHERE \"tbl\" = " + quote_text_literal(model.table) +
                                  " AND \"id\" = ?");
    if (!st) return std::unexpected(st.error());
    st->bind_static(1, keys.front());
    return st->run();
  }
  return run_key_batches(conn, "DELETE FROM \"Attrs\" WHERE \"tbl\" = " + quote_text_literal(model.table) +
                                   " AND \"id\" IN (", {}, keys);
}

Result<bool> side_rows_exist(DbConn& conn, const Model& model, std::string_view key) {
  ModelSql scratch;
  auto st = statement(conn, model_sql(model, scratch).side_probe);
  if (!st) return std::unexpected(st.error());
  st->bind_static(1, key);
  auto has = st->step();
  if (!has) return std::unexpected(has.error());
  return *has && st->int64(0) != 0;
}

Result<std::vector<SqlValue>> write_json(DbConn& conn, const Model& model, const Field& field, std::string_view key,
                                         const Json& value) {
  const std::vector<std::string> keys{std::string(key)};
  if (auto r = delete_side_table_rows_for_keys(conn, model, field, keys); !r) return std::unexpected(r.error());
  auto earlier = read_field_leaves(conn, model, field, keys);
  if (!earlier) return std::unexpected(earlier.error());
  std::vector<SqlValue> out;
  out.reserve(field.columns.size());
  if (auto r = update_json_pieces(conn, model, field, key, value, earlier->front(), out); !r)
    return std::unexpected(r.error());
  return out;
}

Status update_json_field(DbConn& conn, const Model& model, std::string_view key, const Field& field,
                         const Json& value) {
  const Field* row_key = model.row_key();
  if (!row_key) fatal(model.table + " không có khóa chính");
  if (writes_non_finite(field, value)) return std::unexpected(refuse_non_finite(conn));
  forget_kept_fields(conn, model, {field.name});
  auto values = write_json(conn, model, field, key, value);
  if (!values) return std::unexpected(values.error());
  std::string sql = "UPDATE " + quote_identifier(model.table) + " SET ";
  for (std::size_t i = 0; i < field.columns.size(); ++i) {
    if (i) sql += ',';
    sql += quote_identifier(field.columns[i].name) + " = ?";
  }
  sql += " WHERE " + quote_identifier(row_key->name) + " = ?";
  auto st = statement(conn, sql);
  if (!st) return std::unexpected(st.error());
  int p = 1;
  for (const SqlValue& v : *values) st->bind_static(p++, v);
  st->bind_static(p, key);
  return st->run();
}

}  // namespace mirel
