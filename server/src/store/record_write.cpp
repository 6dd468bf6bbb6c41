// Writing records: insert, update, delete and increment, each on the
// caller's connection and inside the caller's transaction.
#include <algorithm>

#include "base/api_error.hpp"
#include "store/records.hpp"
#include "text/time.hpp"
#include "text/values.hpp"

namespace mirel {
namespace {

// The savepoint that every insert, update and delete runs in: a failure
// rolls back everything the operation wrote (side rows included) and nothing
// else. Inside no transaction it is the operation's own transaction.
class WriteSavepoint {
 public:
  static Result<WriteSavepoint> open(DbConn& conn) {
    const bool began = !conn.in_transaction();
    if (auto r = exec(conn, "SAVEPOINT \"record_write\""); !r) return std::unexpected(r.error());
    return WriteSavepoint(conn, began);
  }
  WriteSavepoint(WriteSavepoint&& o) noexcept : conn_(o.conn_), began_(o.began_) { o.conn_ = nullptr; }
  WriteSavepoint(const WriteSavepoint&) = delete;
  ~WriteSavepoint() { rollback(); }

  Status release() {
    if (!conn_) return {};
    auto r = exec(*conn_, "RELEASE \"record_write\"");
    if (!r) {
      rollback();
      return r;
    }
    conn_ = nullptr;
    return {};
  }

  void rollback() {
    if (!conn_) return;
    DbConn& conn = *conn_;
    conn_ = nullptr;
    if (began_) {
      if (conn.in_transaction()) (void)exec(conn, "ROLLBACK");
      return;
    }
    (void)exec(conn, "ROLLBACK TO \"record_write\"");
    (void)exec(conn, "RELEASE \"record_write\"");
  }

 private:
  WriteSavepoint(DbConn& conn, bool began) : conn_(&conn), began_(began) {}
  static Status exec(DbConn& conn, std::string_view sql) {
    auto st = store_statement(conn, sql);
    if (!st) return std::unexpected(st.error());
    return st->run();
  }
  DbConn* conn_;
  bool began_;
};

// Runs `work` in the write savepoint: released on success, rolled back on
// failure.
template <class T, class F>
Result<T> in_savepoint(DbConn& conn, F&& work) {
  auto sp = WriteSavepoint::open(conn);
  if (!sp) return std::unexpected(sp.error());
  Result<T> result = work();
  if (!result) return result;  // the savepoint rolls back as it goes
  if (auto r = sp->release(); !r) return std::unexpected(r.error());
  return result;
}

const Json& null_json() {
  static const Json value;
  return value;
}

const Field& require_row_key(const Model& model) {
  const Field* key = model.row_key();
  if (!key) fatal(model.table + " không có khóa chính");
  return *key;
}

Result<std::int64_t> run_counting(DbConn& conn, const std::string& sql, const std::vector<SqlValue>& params) {
  auto st = store_statement(conn, sql);
  if (!st) return std::unexpected(st.error());
  st->bind_all(params);
  if (auto r = st->run(); !r) return std::unexpected(r.error());
  return conn.changes();
}

// Runs `sql_head` + " WHERE key IN (...)" for each batch of row keys, the
// batch's keys bound after `params`. Gives the total of changed rows.
Result<std::int64_t> run_for_keys(DbConn& conn, const Model& model, const std::string& sql_head,
                                  const std::vector<SqlValue>& params, const std::vector<std::string>& keys) {
  const Field& key = require_row_key(model);
  std::int64_t total = 0;
  for (std::size_t start = 0; start < keys.size(); start += kStoreBatchSize) {
    const std::size_t n = std::min(kStoreBatchSize, keys.size() - start);
    std::vector<Json> batch;
    batch.reserve(n);
    for (std::size_t k = 0; k < n; ++k) batch.emplace_back(keys[start + k]);
    std::vector<StoreFilter> filters;
    filters.push_back(StoreFilter::In(key.name, std::move(batch)));
    WhereClause where = build_where_clause(model, filters);
    std::vector<SqlValue> all = params;
    all.insert(all.end(), std::make_move_iterator(where.params.begin()), std::make_move_iterator(where.params.end()));
    auto changed = run_counting(conn, sql_head + where.sql, all);
    if (!changed) return changed;
    total += *changed;
  }
  return total;
}

}  // namespace

Json obj(Json value) {
  if (!value.is_object()) fatal("obj() cần JSON object");
  return value;
}

Result<std::vector<std::string>> select_matching_keys(DbConn& conn, const Model& model,
                                                      const std::vector<StoreFilter>& conditions) {
  WhereClause where = build_where_clause(model, conditions);
  const Field& key = require_row_key(model);
  auto st = store_statement(conn, "SELECT " + quote_identifier(key.name) + " FROM " + quote_identifier(model.table) +
                                      where.sql);
  if (!st) return std::unexpected(st.error());
  st->bind_all(where.params);
  std::vector<std::string> keys;
  for (;;) {
    auto has = st->step();
    if (!has) return std::unexpected(has.error());
    if (!*has) break;
    if (st->column_type(0) != SQLITE_TEXT)
      return fail(ApiError::db(DbError{SQLITE_MISMATCH, "Invalid column type at index 0, name: " + key.name}));
    keys.push_back(st->text(0));
  }
  return keys;
}

Result<Json> insert_row(DbConn& conn, const Model& model, const Json& record) {
  if (!record.is_object()) fatal("obj() cần JSON object");
  const std::size_t field_count = model.fields.size();
  std::optional<std::string> now;
  auto now_text = [&]() -> const std::string& {
    if (!now) now = format_now_iso();
    return *now;
  };

  // The assembled values: one per field, or none for an autoIncrement key
  // left to the database.
  std::vector<const Json*> values(field_count, nullptr);
  for (const auto& [name, value] : record.items()) {
    if (auto it = model.field_index.find(name); it != model.field_index.end() && !values[it->second])
      values[it->second] = &value;
  }
  std::vector<Json> made;  // values made here (times, UUIDs); never reallocated
  made.reserve(field_count);
  for (std::size_t i = 0; i < field_count; ++i) {
    if (values[i]) continue;
    const Field& f = model.fields[i];
    if (f.name == "createdAt" || f.name == "updatedAt") {
      values[i] = &made.emplace_back(now_text());
    } else if (f.default_value && f.default_value->kind == DefaultValue::Kind::Fn) {
      values[i] = &made.emplace_back(f.default_value->makes_uuid() ? generate_uuid() : now_text());
    } else if (f.default_value) {
      values[i] = &f.default_value->value;
    } else if (!f.auto_increment) {
      values[i] = &null_json();
    }
  }

  const Field* row_key = model.row_key();
  std::string key_text;
  if (!model.json_field_indexes.empty()) {
    require_row_key(model);
    const Json* kv = values[model.key_field_indexes.front()];
    if (!kv) fatal(model.table + ": khóa tự tăng chưa có giá trị cho trường JSON");
    key_text = json_value_to_string(*kv);
  }

  auto work = [&]() -> Result<Json> {
    if (!model.json_field_indexes.empty()) {
      // The row's earlier side storage, if any, goes first; the savepoint
      // brings it back should the insert fail.
      auto earlier = side_rows_exist(conn, model, key_text);
      if (!earlier) return std::unexpected(earlier.error());
      if (*earlier)
        if (auto r = delete_all_side_rows_for_keys(conn, model, {key_text}); !r) return std::unexpected(r.error());
    }
    // The stored row, member by member in field order, from the very values
    // bound, converted by the reader's rules (every column carries its
    // model's type, so this is the row as it reads back).
    Json stored = Json::object();
    auto& members = stored.get_ref<Json::object_t&>();
    members.reserve(field_count);
    std::string columns;
    const bool all_columns = std::all_of(values.begin(), values.end(), [](const Json* v) { return v != nullptr; });
    std::vector<SqlValue> params;
    params.reserve(model.column_count);
    for (std::size_t i = 0; i < field_count; ++i) {
      if (!values[i]) continue;
      const Field& f = model.fields[i];
      if (!all_columns)
        for (const ColumnSpec& c : f.columns) {
          if (!columns.empty()) columns += ',';
          columns += quote_identifier(c.name);
        }
      if (f.is_json_like()) {
        Json value;
        if (auto r = write_json_pieces(conn, model, f, key_text, *values[i], params, &value); !r)
          return std::unexpected(r.error());
        members.emplace_back(f.name, std::move(value));
      } else {
        params.push_back(json_to_column_value(f.type, *values[i]));
        members.emplace_back(f.name, column_value_to_json(f.type, params.back()));
      }
    }
    const std::string& column_list = all_columns ? model.all_columns_sql : columns;
    std::string sql = params.empty() ? "INSERT INTO " + quote_identifier(model.table) + " DEFAULT VALUES"
                                     : "INSERT INTO " + quote_identifier(model.table) + " (" + column_list +
                                           ") VALUES (" + make_sql_placeholders(params.size()) + ")";
    if (auto r = run_counting(conn, sql, params); !r) return std::unexpected(r.error());

    if (model.key_field_indexes.size() == 1 && row_key->auto_increment) {
      // The key the database chose, in the key's place.
      Json key = conn.last_insert_rowid();
      Json row = Json::object();
      for (const Field& f : model.fields) {
        if (&f == row_key)
          row[f.name] = key;
        else if (auto it = stored.find(f.name); it != stored.end())
          row[f.name] = std::move(*it);
      }
      return row;
    }
    return stored;
  };
  // Without side storage the insert is one statement, atomic by itself.
  if (model.json_field_indexes.empty()) return work();
  return in_savepoint<Json>(conn, work);
}

Result<Json> insert_row(DbConn& conn, std::string_view table, const Json& record) {
  return insert_row(conn, lookup_model(table), record);
}

Result<std::int64_t> update_rows(DbConn& conn, const Model& model, const Json& changes,
                                 std::vector<StoreFilter> conditions) {
  if (!changes.is_object()) fatal("obj() cần JSON object");
  bool touches_json = false;
  for (const auto& [name, value] : changes.items()) {
    const Field* f = model.find_field(name);
    if (f && f->is_json_like()) touches_json = true;
  }

  auto work = [&]() -> Result<std::int64_t> {
    std::vector<std::string> keys;
    if (touches_json) {
      auto k = select_matching_keys(conn, model, conditions);
      if (!k) return std::unexpected(k.error());
      keys = std::move(*k);
    }
    std::string set;
    std::vector<SqlValue> params;
    auto add_item = [&](std::string_view column, SqlValue value) {
      if (!set.empty()) set += ',';
      set += quote_identifier(column);
      set += " = ?";
      params.push_back(std::move(value));
    };
    std::vector<SqlValue> pieces;
    for (const auto& [name, value] : changes.items()) {
      const Field* f = model.find_field(name);
      if (!f || f->pk || name == "createdAt") continue;
      if (!f->is_json_like()) {
        add_item(f->name, json_to_column_value(f->type, value));
        continue;
      }
      if (keys.empty()) continue;
      if (auto r = delete_side_rows_for_keys(conn, model, *f, keys); !r) return std::unexpected(r.error());
      for (const std::string& key : keys) {
        pieces.clear();
        if (auto r = write_json_pieces(conn, model, *f, key, value, pieces); !r) return std::unexpected(r.error());
      }
      for (std::size_t c = 0; c < f->columns.size(); ++c) add_item(f->columns[c].name, std::move(pieces[c]));
    }
    if (model.has_updated_at && !changes.contains("updatedAt")) add_item("updatedAt", format_now_iso());
    if (set.empty()) return std::int64_t{0};

    const std::string head = "UPDATE " + quote_identifier(model.table) + " SET " + set;
    if (touches_json) {
      // Only the rows whose side storage was just rewritten: the conditions
      // are not evaluated again, since they may read that side storage.
      if (keys.empty()) return std::int64_t{0};
      return run_for_keys(conn, model, head, params, keys);
    }
    WhereClause where = build_where_clause(model, conditions);
    params.insert(params.end(), std::make_move_iterator(where.params.begin()),
                  std::make_move_iterator(where.params.end()));
    return run_counting(conn, head + where.sql, params);
  };
  // Plain fields only: one UPDATE, atomic by itself.
  if (!touches_json) return work();
  return in_savepoint<std::int64_t>(conn, work);
}

Result<std::int64_t> update_rows(DbConn& conn, std::string_view table, const Json& changes,
                                 std::vector<StoreFilter> conditions) {
  return update_rows(conn, lookup_model(table), changes, std::move(conditions));
}

Result<std::int64_t> delete_rows(DbConn& conn, const Model& model, std::vector<StoreFilter> conditions) {
  const std::string head = "DELETE FROM " + quote_identifier(model.table);
  if (model.json_field_indexes.empty()) {
    // One DELETE, atomic by itself.
    WhereClause where = build_where_clause(model, conditions);
    return run_counting(conn, head + where.sql, where.params);
  }
  return in_savepoint<std::int64_t>(conn, [&]() -> Result<std::int64_t> {
    auto keys = select_matching_keys(conn, model, conditions);
    if (!keys) return std::unexpected(keys.error());
    if (keys->empty()) return std::int64_t{0};
    if (auto r = delete_all_side_rows_for_keys(conn, model, *keys); !r) return std::unexpected(r.error());
    // The rows whose side storage is gone, by key; the conditions are not
    // evaluated again over the side tables just emptied.
    return run_for_keys(conn, model, head, {}, *keys);
  });
}

Result<std::int64_t> delete_rows(DbConn& conn, std::string_view table, std::vector<StoreFilter> conditions) {
  return delete_rows(conn, lookup_model(table), std::move(conditions));
}

Result<std::int64_t> increment_columns(DbConn& conn, const Model& model,
                                       const std::vector<std::pair<std::string, double>>& increments,
                                       std::vector<StoreFilter> conditions) {
  std::string set;
  std::vector<SqlValue> params;
  for (const auto& [column, amount] : increments) {
    if (!set.empty()) set += ',';
    const std::string q = quote_identifier(column);
    set += q + " = COALESCE(" + q + ",0) + ?";
    params.emplace_back(amount);
  }
  if (model.has_updated_at) {
    if (!set.empty()) set += ',';
    set += "\"updatedAt\" = ?";
    params.emplace_back(format_now_iso());
  }
  if (set.empty()) return std::int64_t{0};
  WhereClause where = build_where_clause(model, conditions);
  params.insert(params.end(), std::make_move_iterator(where.params.begin()),
                std::make_move_iterator(where.params.end()));
  return run_counting(conn, "UPDATE " + quote_identifier(model.table) + " SET " + set + where.sql, params);
}

Result<std::int64_t> increment_columns(DbConn& conn, std::string_view table,
                                       const std::vector<std::pair<std::string, double>>& increments,
                                       std::vector<StoreFilter> conditions) {
  return increment_columns(conn, lookup_model(table), increments, std::move(conditions));
}

}  // namespace mirel
