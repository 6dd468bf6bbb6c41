/*
 * Brackets a record write in its own transaction or savepoint, and runs the batched statements
 * such a write is made of. A WriteSavepoint goes from open to either release or rollback, and each
 * way of ending it clears conn_, so a later call or the destructor does nothing more. The batch
 * helpers stop at the first statement that fails and leave the work of earlier batches in place,
 * so undoing it falls to the transaction or savepoint around them.
 */
#include "store/write_steps.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <optional>

#include "base/api_error.hpp"
#include "store/record_query.hpp"
#include "text/values.hpp"

namespace mirel {
namespace {

Status exec_cached(DbConn& conn, std::string_view sql) {
  auto st = store_statement(conn, sql);
  if (!st) return std::unexpected(st.error());
  return st->run();
}

}  // namespace

// Outside any transaction the write's own transaction takes the write lock
// at its start: a deferred one that read first would be refused at once
// ("database is locked", not waited for) when another connection committed
// between its read and its first write.
Result<WriteSavepoint> WriteSavepoint::open(DbConn& conn) {
  // Remembers who owns the transaction: only a savepoint that began it may commit it or roll all
  // of it back.
  const bool began = !conn.in_transaction();
  if (began) {
    forget_kept_rows(conn);
    if (auto r = exec_cached(conn, "BEGIN IMMEDIATE"); !r) return std::unexpected(r.error());
  }
  if (auto r = exec_cached(conn, "SAVEPOINT \"record_write\""); !r) {
    // No WriteSavepoint exists yet whose destructor could end the transaction just begun, so it is
    // ended here.
    if (began) (void)exec_cached(conn, "ROLLBACK");
    return std::unexpected(r.error());
  }
  return WriteSavepoint(conn, began);
}

Status WriteSavepoint::release() {
  if (!conn_) return {};
  auto r = exec_cached(*conn_, "RELEASE \"record_write\"");
  // Inside a caller's transaction RELEASE only merges the work into it; the caller's commit still
  // decides whether it lasts.
  if (r && began_) r = exec_cached(*conn_, "COMMIT");
  if (!r) {
    // A failed COMMIT can leave the transaction open, so it is undone here; `r` keeps the first
    // error.
    rollback();
    return r;
  }
  if (began_) forget_kept_rows(*conn_);
  conn_ = nullptr;
  return {};
}

void WriteSavepoint::rollback() {
  if (!conn_) return;
  DbConn& conn = *conn_;
  // Cleared before any SQL runs, so the undo is tried once even if a statement below fails.
  conn_ = nullptr;
  forget_kept_rows(conn);
  if (began_) {
    // SQLite ends a transaction by itself on some errors (a full disk, for one), and ROLLBACK
    // would then have nothing to end.
    if (conn.in_transaction()) (void)exec_cached(conn, "ROLLBACK");
    return;
  }
  (void)exec_cached(conn, "ROLLBACK TO \"record_write\"");
  (void)exec_cached(conn, "RELEASE \"record_write\"");
}

Status run_value_rows(DbConn& conn, std::string_view head, int width, std::size_t rows, const BindValueRow& bind,
                      std::string_view tail) {
  std::string one = "(";
  for (int k = 0; k < width; ++k) one += k ? ",?" : "?";
  one += ')';
  for (std::size_t start = 0; start < rows;) {
    // The largest power of two that still fits: 45 rows go as 32, 8, 4 and 1. It is at least 1
    // while rows remain, so the loop always advances.
    const std::size_t n = std::bit_floor(std::min(kRowsPerStatement, rows - start));
    std::string sql(head);
    sql.reserve(head.size() + n * (one.size() + 1) + tail.size());
    for (std::size_t k = 0; k < n; ++k) {
      if (k) sql += ',';
      sql += one;
    }
    sql += tail;
    auto st = store_statement(conn, sql);
    if (!st) return std::unexpected(st.error());
    // SQL parameters count from 1: with a width of 3, the third row of the statement (k = 2) binds
    // from parameter 7.
    for (std::size_t k = 0; k < n; ++k) bind(*st, static_cast<int>(k) * width + 1, start + k);
    if (auto r = st->run(); !r) return r;
    start += n;
  }
  return {};
}


bool writes_non_finite(const Field& field, const Json& value) {
  if (!value.is_string()) return holds_number_beyond(value, std::numeric_limits<double>::infinity());
  if (field.type != FieldType::Real) return false;
  const std::optional<double> number = parse_decimal_number(value.get_ref<const std::string&>());
  // A text that does not read as a number passes.
  return number && !std::isfinite(*number);
}

ApiError refuse_non_finite(DbConn& conn) {
  ApiError refusal = ApiError::code("validate");
  conn.refuse_unit_of_work(refusal);
  return refusal;
}

const Field& require_row_key(const Model& model) {
  const Field* key = model.row_key();
  if (!key) fatal(model.table + " không có khóa chính");
  return *key;
}

Result<std::int64_t> run_counting(DbConn& conn, const std::string& sql, const std::vector<SqlValue>& params) {
  auto st = store_statement(conn, sql);
  if (!st) return std::unexpected(st.error());
  // The statement refers to the values in `params`, which must stay unchanged until the run is
  // over.
  st->bind_all_static(params);
  if (auto r = st->run(); !r) return std::unexpected(r.error());
  return conn.changes();
}

// `sql_head` must not have a WHERE of its own. No keys means no statement and a total of 0.
Result<std::int64_t> run_for_keys(DbConn& conn, const Model& model, const std::string& sql_head,
                                  std::vector<SqlValue> params, const std::vector<std::string>& keys) {
  const Field& key = require_row_key(model);
  const std::size_t leading = params.size();
  std::int64_t total = 0;
  for (std::size_t start = 0; start < keys.size(); start += kStoreBatchSize) {
    const std::size_t n = std::min(kStoreBatchSize, keys.size() - start);
    const std::string sql = sql_head + " WHERE " + quote_identifier(key.name) +
                            (n == 1 ? " = ?" : " IN (" + make_sql_placeholders(n) + ")");
    // Drops the previous batch's keys and keeps the leading values, which every batch binds again.
    params.resize(leading);
    for (std::size_t k = 0; k < n; ++k) params.push_back(json_to_column_value(key.type, Json(keys[start + k])));
    auto changed = run_counting(conn, sql, params);
    if (!changed) return changed;
    total += *changed;
  }
  return total;
}

}  // namespace mirel
