// Writing records: update, delete and increment, each on the caller's
// connection and inside the caller's transaction (inserts: record_insert.cpp).
#include <algorithm>
#include <cmath>

#include "base/api_error.hpp"
#include "store/attr_leaves.hpp"
#include "store/records.hpp"
#include "store/row_cache.hpp"
#include "store/write_steps.hpp"
#include "text/time.hpp"
#include "text/values.hpp"

namespace mirel {

Json obj(Json value) {
  if (!value.is_object()) fatal("obj() cần JSON object");
  return value;
}

Result<std::vector<std::string>> select_matching_keys(DbConn& conn, const Model& model,
                                                      const std::vector<StoreFilter>& conditions) {
  WhereClause where = build_where_clause(model, conditions);
  const Field& key = require_row_key(model);
  auto st = store_statement(
      conn, "SELECT " + quote_identifier(key.name) + " FROM " + quote_identifier(model.table) + where.sql);
  if (!st) return std::unexpected(st.error());
  st->bind_all_static(where.params);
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
namespace {

// The SET list of an update, its values in `params`: plain fields as given;
// each JSON-like field's pieces rewritten for every key first, its leaves
// changed in place (its columns then take the values of the last key's
// pieces: the same for every key).
Result<std::string> build_update_set(DbConn& conn, const Model& model, const Json& changes,
                                     const std::vector<std::string>& keys, std::vector<SqlValue>& params) {
  std::string set;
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
    if (auto r = delete_side_table_rows_for_keys(conn, model, *f, keys); !r) return std::unexpected(r.error());
    auto earlier = read_field_leaves(conn, model, *f, keys);
    if (!earlier) return std::unexpected(earlier.error());
    for (std::size_t k = 0; k < keys.size(); ++k) {
      pieces.clear();
      if (auto r = update_json_pieces(conn, model, *f, keys[k], value, (*earlier)[k], pieces); !r)
        return std::unexpected(r.error());
    }
    for (std::size_t c = 0; c < f->columns.size(); ++c) add_item(f->columns[c].name, std::move(pieces[c]));
  }
  if (model.has_updated_at && !changes.contains("updatedAt")) add_item("updatedAt", format_now_iso());
  return set;
}

}  // namespace

Result<std::int64_t> update_rows(DbConn& conn, const Model& model, const Json& changes,
                                 std::vector<StoreFilter> conditions) {
  if (!changes.is_object()) fatal("obj() cần JSON object");
  bool touches_json = false;
  for (const auto& [name, value] : changes.items()) {
    const Field* f = model.find_field(name);
    if (!f) continue;
    if (writes_non_finite(*f, value)) return fail(refuse_non_finite(conn));
    touches_json = touches_json || f->is_json_like();
  }
  if (keeps_rows(model)) {
    std::vector<std::string_view> written{"updatedAt"};
    for (const auto& [name, value] : changes.items()) written.push_back(name);
    forget_kept_fields(conn, model, written);
  }
  auto work = [&]() -> Result<std::int64_t> {
    std::vector<std::string> keys;
    // One row named by its key is written without a look-up first; if it
    // turns out not to exist, the pieces just filed under its key go again.
    const auto named = touches_json ? row_key_named_by(model, conditions) : std::nullopt;
    const bool by_key = named.has_value();
    if (by_key) {
      keys.emplace_back(*named);
    } else if (touches_json) {
      auto k = select_matching_keys(conn, model, conditions);
      if (!k) return std::unexpected(k.error());
      keys = std::move(*k);
    }
    std::vector<SqlValue> params;
    auto set = build_update_set(conn, model, changes, keys, params);
    if (!set) return std::unexpected(set.error());
    if (set->empty()) return std::int64_t{0};
    const std::string head = "UPDATE " + quote_identifier(model.table) + " SET " + *set;
    if (touches_json) {
      // Only the rows whose side storage was just rewritten: the conditions
      // are not evaluated again, since they may read that side storage.
      if (keys.empty()) return std::int64_t{0};
      auto changed = run_for_keys(conn, model, head, std::move(params), keys);
      if (changed && *changed == 0 && by_key)
        if (auto r = delete_all_side_rows_for_keys(conn, model, keys); !r) return std::unexpected(r.error());
      return changed;
    }
    WhereClause where = build_where_clause(model, conditions);
    params.insert(params.end(), std::make_move_iterator(where.params.begin()),
                  std::make_move_iterator(where.params.end()));
    return run_counting(conn, head + where.sql, params);
  };
  // Plain fields only: one UPDATE, atomic by itself.
  return run_write<std::int64_t>(conn, touches_json && !conn.in_transaction(), work);
}

Result<std::int64_t> update_rows(DbConn& conn, std::string_view table, const Json& changes,
                                 std::vector<StoreFilter> conditions) {
  return update_rows(conn, lookup_model(table), changes, std::move(conditions));
}

Result<std::int64_t> delete_rows(DbConn& conn, const Model& model, std::vector<StoreFilter> conditions) {
  forget_kept_rows(conn, model);
  if (model.json_field_indexes.empty()) {
    // One DELETE, atomic by itself.
    WhereClause where = build_where_clause(model, conditions);
    return run_counting(conn, "DELETE FROM " + quote_identifier(model.table) + where.sql, where.params);
  }
  return run_write<std::int64_t>(conn, !conn.in_transaction(), [&]() -> Result<std::int64_t> {
    std::vector<std::string> keys;
    if (auto single = row_key_named_by(model, conditions)) {
      // One row named by its key: its pieces go whether or not it exists.
      keys.emplace_back(*single);
    } else {
      auto matched = select_matching_keys(conn, model, conditions);
      if (!matched) return std::unexpected(matched.error());
      keys = std::move(*matched);
    }
    if (keys.empty()) return std::int64_t{0};
    if (auto r = delete_all_side_rows_for_keys(conn, model, keys); !r) return std::unexpected(r.error());
    // The rows whose side storage is gone, by key; the conditions are not
    // evaluated again over the side tables just emptied.
    return run_for_keys(conn, model, "DELETE FROM " + quote_identifier(model.table), {}, keys);
  });
}

Result<std::int64_t> delete_rows(DbConn& conn, std::string_view table, std::vector<StoreFilter> conditions) {
  return delete_rows(conn, lookup_model(table), std::move(conditions));
}

namespace {

// The columns' sums in place, each worked out as `sum_of(column text)`
// gives in SQL with the amount bound after it.
template <class SumOf>
Result<std::int64_t> add_to_columns(DbConn& conn, const Model& model,
                                    const std::vector<std::pair<std::string, double>>& increments,
                                    std::vector<StoreFilter> conditions, SumOf sum_of) {
  if (keeps_rows(model)) {
    std::vector<std::string_view> written{"updatedAt"};
    for (const auto& [column, amount] : increments) written.push_back(column);
    forget_kept_fields(conn, model, written);
  }
  // Each sum passes finite_total: an overflow fails the statement, which
  // SQLite undoes, instead of storing Inf.
  std::string set;
  std::vector<SqlValue> params;
  for (const auto& [column, amount] : increments) {
    if (!std::isfinite(amount)) return fail(refuse_non_finite(conn));
    if (!set.empty()) set += ',';
    const std::string q = quote_identifier(column);
    set += q + " = " + std::string(kFiniteTotalFunction) + "(" + sum_of("COALESCE(" + q + ",0)") + ")";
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
  auto changed = run_counting(conn, "UPDATE " + quote_identifier(model.table) + " SET " + set + where.sql, params);
  if (!changed && changed.error().kind() == ApiError::Kind::Db &&
      changed.error().db_error().message == kNonFiniteTotalError)
    return fail(refuse_non_finite(conn));
  return changed;
}

}  // namespace

Result<std::int64_t> increment_columns(DbConn& conn, const Model& model,
                                       const std::vector<std::pair<std::string, double>>& increments,
                                       std::vector<StoreFilter> conditions) {
  return add_to_columns(conn, model, increments, std::move(conditions),
                        [](const std::string& column) { return column + " + ?"; });
}

Result<std::int64_t> add_to_quantity_columns(DbConn& conn, const Model& model,
                                             const std::vector<std::pair<std::string, double>>& quantities,
                                             std::vector<StoreFilter> conditions) {
  return add_to_columns(conn, model, quantities, std::move(conditions), [](const std::string& column) {
    return std::string(kQuantitySumFunction) + "(" + column + ", ?)";
  });
}

Result<std::int64_t> add_to_quantity_columns(DbConn& conn, std::string_view table,
                                             const std::vector<std::pair<std::string, double>>& quantities,
                                             std::vector<StoreFilter> conditions) {
  return add_to_quantity_columns(conn, lookup_model(table), quantities, std::move(conditions));
}

Result<std::int64_t> increment_columns(DbConn& conn, std::string_view table,
                                       const std::vector<std::pair<std::string, double>>& increments,
                                       std::vector<StoreFilter> conditions) {
  return increment_columns(conn, lookup_model(table), increments, std::move(conditions));
}

}  // namespace mirel
