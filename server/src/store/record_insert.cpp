// Inserting records: the values assembled from the record and the defaults,
// the pieces of JSON-like fields, then the row itself.
#include "base/api_error.hpp"
#include "store/model_sql.hpp"
#include "store/records.hpp"
#include "store/row_cache.hpp"
#include "store/write_steps.hpp"
#include "text/time.hpp"
#include "text/values.hpp"

namespace mirel {
namespace {

const Json& null_json() {
  static const Json value;
  return value;
}

// What an insert writes: one value per field, or none for an autoIncrement
// key left to the database.
struct InsertValues {
  std::vector<const Json*> values;
  std::vector<Json> made;  // values made here (times, UUIDs); reserved, never reallocated
  bool all_columns = true;
  bool key_made = false;  // the row key is a UUID made here
};

// Members that name no field are ignored; a missing field takes, in this
// order, the insert's time for createdAt/updatedAt, its default, or null.
InsertValues assemble_insert(const Model& model, const Json& record) {
  const std::size_t field_count = model.fields.size();
  InsertValues in;
  in.values.assign(field_count, nullptr);
  in.made.reserve(field_count);
  for (const auto& [name, value] : record.items()) {
    if (auto it = model.field_index.find(name); it != model.field_index.end() && !in.values[it->second])
      in.values[it->second] = &value;
  }
  std::optional<std::string> now;
  auto now_text = [&]() -> const std::string& {
    if (!now) now = format_now_iso();
    return *now;
  };
  const Field* row_key = model.row_key();
  for (std::size_t i = 0; i < field_count; ++i) {
    if (in.values[i]) continue;
    const Field& f = model.fields[i];
    if (f.name == "createdAt" || f.name == "updatedAt") {
      in.values[i] = &in.made.emplace_back(now_text());
    } else if (f.default_value && f.default_value->kind == DefaultValue::Kind::Fn) {
      const bool uuid = f.default_value->makes_uuid();
      in.values[i] = &in.made.emplace_back(uuid ? generate_uuid() : now_text());
      if (uuid && &f == row_key) in.key_made = true;
    } else if (f.default_value) {
      in.values[i] = &f.default_value->value;
    } else if (!f.auto_increment) {
      in.values[i] = &null_json();
    } else {
      in.all_columns = false;
    }
  }
  return in;
}

// The INSERT of the assembled values, with the pieces of its JSON-like
// fields (filed under `key_text`). With `row`, also builds the stored row,
// member by member in field order, from the very values bound, converted by
// the reader's rules (every column carries its model's type, so this is the
// row as it reads back).
Status write_insert(DbConn& conn, const Model& model, const InsertValues& in, std::string_view key_text, Json* row) {
  Json::object_t* members = nullptr;
  if (row) {
    *row = Json::object();
    members = &row->get_ref<Json::object_t&>();
    members->reserve(model.fields.size());
  }
  std::string columns;
  std::vector<SqlValue> params;
  params.reserve(model.column_count);
  for (std::size_t i = 0; i < model.fields.size(); ++i) {
    if (!in.values[i]) continue;
    const Field& f = model.fields[i];
    if (!in.all_columns)
      for (const ColumnSpec& c : f.columns) columns += (columns.empty() ? "" : ",") + quote_identifier(c.name);
    if (f.is_json_like()) {
      Json value;
      if (auto r = write_json_pieces(conn, model, f, key_text, *in.values[i], params, row ? &value : nullptr); !r)
        return r;
      if (members) members->emplace_back(f.name, std::move(value));
    } else {
      params.push_back(json_to_column_value(f.type, *in.values[i]));
      if (members) members->emplace_back(f.name, column_value_to_json(f.type, params.back()));
    }
  }
  ModelSql scratch;
  std::string built;
  if (!in.all_columns)
    built = "INSERT INTO " + quote_identifier(model.table) +
            (params.empty() ? " DEFAULT VALUES"
                            : " (" + columns + ") VALUES (" + make_sql_placeholders(params.size()) + ")");
  const std::string& sql = in.all_columns ? model_sql(model, scratch).insert_all : built;
  if (auto r = run_counting(conn, sql, params); !r) return std::unexpected(r.error());
  return {};
}

// The stored row of a model whose key the database chose, with that key in
// its place.
Json with_database_key(DbConn& conn, const Model& model, Json stored) {
  const Field* row_key = model.row_key();
  Json row = Json::object();
  for (const Field& f : model.fields) {
    if (&f == row_key)
      row[f.name] = conn.last_insert_rowid();
    else if (auto it = stored.find(f.name); it != stored.end())
      row[f.name] = std::move(*it);
  }
  return row;
}

Status insert_record(DbConn& conn, const Model& model, const Json& record, InsertOptions options, Json* row) {
  if (!record.is_object()) fatal("obj() cần JSON object");
  forget_kept_rows(conn, model);
  const InsertValues in = assemble_insert(model, record);
  for (std::size_t i = 0; i < model.fields.size(); ++i)
    if (in.values[i] && writes_non_finite(model.fields[i], *in.values[i])) return fail(refuse_non_finite(conn));
  // Without side storage the insert is one statement, atomic by itself.
  if (model.json_field_indexes.empty()) return write_insert(conn, model, in, {}, row);
  require_row_key(model);
  const Json* key_value = in.values[model.key_field_indexes.front()];
  if (!key_value) fatal(model.table + ": khóa tự tăng chưa có giá trị cho trường JSON");
  const std::string key_text = json_value_to_string(*key_value);
  // Pieces already filed under a key the caller gave go first. The insert
  // guards itself then, so that a refusal (the key is taken) brings them back.
  bool earlier = false;
  if (!in.key_made && !options.new_key) {
    auto found = side_rows_exist(conn, model, key_text);
    if (!found) return std::unexpected(found.error());
    earlier = *found;
  }
  return run_write<void>(conn, earlier || !conn.in_transaction(), [&]() -> Status {
    if (earlier)
      if (auto r = delete_all_side_rows_for_keys(conn, model, {key_text}); !r) return r;
    return write_insert(conn, model, in, key_text, row);
  });
}

}  // namespace

Result<Json> insert_row(DbConn& conn, const Model& model, const Json& record, InsertOptions options) {
  Json row;
  if (auto r = insert_record(conn, model, record, options, &row); !r) return std::unexpected(r.error());
  const Field* row_key = model.row_key();
  if (model.key_field_indexes.size() == 1 && row_key->auto_increment) return with_database_key(conn, model, row);
  return row;
}

Result<Json> insert_row(DbConn& conn, std::string_view table, const Json& record, InsertOptions options) {
  return insert_row(conn, lookup_model(table), record, options);
}

Status insert_row_only(DbConn& conn, const Model& model, const Json& record, InsertOptions options) {
  return insert_record(conn, model, record, options, nullptr);
}

Status insert_row_only(DbConn& conn, std::string_view table, const Json& record, InsertOptions options) {
  return insert_record(conn, lookup_model(table), record, options, nullptr);
}

}  // namespace mirel
