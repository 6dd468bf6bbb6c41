/*
 * Wraps a SQLite connection, its statements and its transactions so that failures come back as
 * values. DbConn::open sets the connection up; prepare() lends statements from a cache ordered by
 * last use, while prepare_uncached() gives the Stmt one of its own. Transaction and Savepoint undo
 * their work when they die before commit() or release(). A refusal_ set on the connection during a
 * transaction turns its commit() into a rollback that returns the refusal.
 */
#include "store/db.hpp"

#include "store/frozen_view.hpp"
#include "store/wiping_allocator.hpp"
#include "text/values.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace mirel {

namespace {

// kFiniteTotalFunction: the value itself, or the statement's failure for a
// REAL that is not finite.
void finite_total(sqlite3_context* context, int, sqlite3_value** args) {
  sqlite3_value* value = args[0];
  // Integers, text and NULL pass through, since a REAL alone can be infinite. A sum of 1e308 and
  // 1e308 overflows to infinity and fails the statement here.
  if (sqlite3_value_type(value) == SQLITE_FLOAT && !std::isfinite(sqlite3_value_double(value))) {
    sqlite3_result_error(context, kNonFiniteTotalError.data(), static_cast<int>(kNonFiniteTotalError.size()));
    return;
  }
  sqlite3_result_value(context, value);
}

// kQuantitySumFunction.
void quantity_sum_of(sqlite3_context* context, int, sqlite3_value** args) {
  // Checked first because sqlite3_value_double reads NULL as 0.0, which would turn an unknown
  // quantity into a number.
  if (sqlite3_value_type(args[0]) == SQLITE_NULL || sqlite3_value_type(args[1]) == SQLITE_NULL) {
    sqlite3_result_null(context);
    return;
  }
  sqlite3_result_double(context, quantity_sum(sqlite3_value_double(args[0]), sqlite3_value_double(args[1])));
}

// Every connection's own SQL functions.
int add_sql_functions(sqlite3* db) {
  // These flags promise SQLite a result that depends on the arguments alone and no side effects,
  // so the functions must stay pure.
  constexpr int kFlags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
  const int rc =
      sqlite3_create_function_v2(db, kFiniteTotalFunction.data(), 1, kFlags, nullptr, finite_total, nullptr, nullptr,
                                 nullptr);
  if (rc != SQLITE_OK) return rc;
  return sqlite3_create_function_v2(db, kQuantitySumFunction.data(), 2, kFlags, nullptr, quantity_sum_of, nullptr,
                                    nullptr, nullptr);
}

}  // namespace

// Call it right after the failure: the next call on the connection can replace the message. A null
// db gets the code's general text.
DbError db_error_of(sqlite3* db, int rc) {
  DbError e;
  e.code = rc;
  const char* msg = db ? sqlite3_errmsg(db) : nullptr;
  // errmsg describes the most recent failure; fall back to the code's text.
  if (msg && db && sqlite3_extended_errcode(db) == rc)
    e.message = msg;
  else
    e.message = sqlite3_errstr(rc);
  return e;
}

// ---- Stmt ----

Stmt& Stmt::operator=(Stmt&& o) noexcept {
  if (this != &o) {
    this->~Stmt();
    db_ = o.db_;
    stmt_ = o.stmt_;
    owned_ = o.owned_;
    // Without this the source's destructor would finalize or reset the statement this object now
    // holds.
    o.stmt_ = nullptr;
  }
  return *this;
}

Stmt::~Stmt() {
  if (!stmt_) return;
  // An owned statement ends here. A cached one goes back reset and unbound, so the next prepare()
  // of the same SQL meets no old values and no pointers left by bind_static.
  if (owned_) {
    sqlite3_finalize(stmt_);
  } else {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
  }
  stmt_ = nullptr;
}

Stmt& Stmt::bind(int index, std::nullptr_t) {
  sqlite3_bind_null(stmt_, index);
  return *this;
}
Stmt& Stmt::bind(int index, std::int64_t value) {
  sqlite3_bind_int64(stmt_, index, value);
  return *this;
}
Stmt& Stmt::bind(int index, double value) {
  sqlite3_bind_double(stmt_, index, value);
  return *this;
}
Stmt& Stmt::bind(int index, std::string_view text) {
  // SQLITE_TRANSIENT makes SQLite copy the text, so the caller's buffer may go as soon as bind
  // returns.
  sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  return *this;
}
Stmt& Stmt::bind_blob(int index, std::string_view bytes) {
  sqlite3_bind_blob64(stmt_, index, bytes.data(), bytes.size(), SQLITE_TRANSIENT);
  return *this;
}
Stmt& Stmt::bind(int index, const SqlValue& value) {
  std::visit(
      [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::monostate>)
          bind(index, nullptr);
        else if constexpr (std::is_same_v<T, Blob>)
          bind_blob(index, v.bytes);
        else
          bind(index, v);
      },
      value);
  return *this;
}
Stmt& Stmt::bind_all(const std::vector<SqlValue>& values) {
  // SQLite numbers parameters from 1: values[0] goes to ?1.
  for (std::size_t i = 0; i < values.size(); ++i) bind(static_cast<int>(i + 1), values[i]);
  return *this;
}

Stmt& Stmt::bind_static(int index, std::string_view text) {
  // No copy is made: the text must stay alive and unchanged until the parameter is bound again or
  // cleared, or the statement is finalized.
  sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8);
  return *this;
}
Stmt& Stmt::bind_static(int index, const SqlValue& value) {
  // Text and blobs are bound in place, so `value` itself must outlive the binding; numbers and
  // NULL take the plain bind.
  if (const auto* text = std::get_if<std::string>(&value)) return bind_static(index, *text);
  if (const auto* blob = std::get_if<Blob>(&value)) {
    sqlite3_bind_blob64(stmt_, index, blob->bytes.data(), blob->bytes.size(), SQLITE_STATIC);
    return *this;
  }
  return bind(index, value);
}
Stmt& Stmt::bind_all_static(const std::vector<SqlValue>& values) {
  for (std::size_t i = 0; i < values.size(); ++i) bind_static(static_cast<int>(i + 1), values[i]);
  return *this;
}

Result<bool> Stmt::step() {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  // The error is read before the reset, which may set the connection's error anew. The reset lets
  // the statement be run again.
  DbError e = db_error_of(db_, rc);
  sqlite3_reset(stmt_);
  return fail(ApiError::db(std::move(e)));
}

Status Stmt::run() {
  for (;;) {
    auto r = step();
    if (!r) return std::unexpected(r.error());
    if (!*r) break;
  }
  // Reset so the statement can run again at once and holds no read lock.
  sqlite3_reset(stmt_);
  return {};
}

std::string Stmt::text(int i) const { return std::string(text_view(i)); }

std::string_view Stmt::text_view(int i) const {
  // Text before length: sqlite3_column_text may convert the value, and the byte count must be that
  // of the converted form. The view ends with the next step or reset. NULL gives an empty view,
  // the same as empty text.
  const unsigned char* p = sqlite3_column_text(stmt_, i);
  if (!p) return {};
  return std::string_view(reinterpret_cast<const char*>(p), static_cast<std::size_t>(sqlite3_column_bytes(stmt_, i)));
}

Result<std::optional<double>> Stmt::optional_real(int i) const {
  // An integer 3 reads as 3.0, but the text '3' is an error instead of being converted.
  switch (column_type(i)) {
    case SQLITE_NULL:
      return std::optional<double>();
    case SQLITE_INTEGER:
    case SQLITE_FLOAT:
      return std::optional<double>(real(i));
    default:
      return fail(column_type_error(i));
  }
}

Result<std::optional<std::int64_t>> Stmt::optional_int64(int i) const {
  switch (column_type(i)) {
    // A REAL is refused, even 3.0: SQLite's own conversion would silently cut 2.5 to 2.
    case SQLITE_NULL:
      return std::optional<std::int64_t>();
    case SQLITE_INTEGER:
      return std::optional<std::int64_t>(int64(i));
    default:
      return fail(column_type_error(i));
  }
}

ApiError Stmt::column_type_error(int i) const {
  const char* name = column_name(i);
  return ApiError::db(DbError{SQLITE_MISMATCH, "Invalid column type at index " + std::to_string(i) +
                                                   ", name: " + std::string(name ? name : "")});
}

SqlValue Stmt::value(int i) const {
  switch (column_type(i)) {
    case SQLITE_INTEGER:
      return int64(i);
    case SQLITE_FLOAT:
      return real(i);
    case SQLITE_TEXT:
      return text(i);
    case SQLITE_BLOB: {
      const void* p = sqlite3_column_blob(stmt_, i);
      int n = sqlite3_column_bytes(stmt_, i);
      return Blob{std::string(static_cast<const char*>(p), static_cast<std::size_t>(n))};
    }
    default:
      return std::monostate{};
  }
}

// ---- DbConn ----

DbConn& DbConn::operator=(DbConn&& o) noexcept {
  if (this != &o) {
    // The old connection's cached statements are finalized first; overwriting cache_ would lose
    // them.
    close();
    db_ = o.db_;
    cache_ = std::move(o.cache_);
    refusal_ = std::move(o.refusal_);
    o.db_ = nullptr;
    o.cache_.clear();
    o.refusal_.reset();
  }
  return *this;
}

Result<DbConn> DbConn::open(const std::filesystem::path& path) {
  install_wiping_allocator();
  install_frozen_view_vfs();
  sqlite3* db = nullptr;
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
  int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    // A failed open usually still yields a handle: it holds the message and has to be closed.
    DbError e = db_error_of(db, rc);
    sqlite3_close(db);
    return fail(ApiError::db(std::move(e)));
  }
  // db_error_of compares rc with the extended code. A unique violation is then 2067 on both sides;
  // with plain codes rc would be 19 and the detailed message would be dropped.
  sqlite3_extended_result_codes(db, 1);
  sqlite3_busy_timeout(db, 5000);
  // A double-quoted name that is no column must be an error, never the text
  // of the name: a misspelt column would otherwise read as a constant.
  sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
  rc = add_sql_functions(db);
  if (rc != SQLITE_OK) {
    DbError e = db_error_of(db, rc);
    sqlite3_close(db);
    return fail(ApiError::db(std::move(e)));
  }
  DbConn conn;
  conn.db_ = db;
  return conn;
}

void DbConn::clear_cache() {
  for (auto& c : cache_) sqlite3_finalize(c.stmt);
  cache_.clear();
}

void DbConn::close() {
  if (!db_) return;
  // The cache goes first. sqlite3_close_v2 then keeps the connection's memory until any uncached
  // statement still open is finalized.
  clear_cache();
  sqlite3_close_v2(db_);
  db_ = nullptr;
}

Result<Stmt> DbConn::prepare(std::string_view sql) {
  for (auto it = cache_.begin(); it != cache_.end(); ++it) {
    if (it->sql == sql) {
      // The splice moves the list node without copying, so the front is the latest used. Two live
      // Stmts of the same SQL would share one sqlite3_stmt: finish the first before preparing it
      // again.
      if (it != cache_.begin()) cache_.splice(cache_.begin(), cache_, it);
      return Stmt(db_, cache_.front().stmt, false);
    }
  }
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
  if (rc != SQLITE_OK) return fail(ApiError::db(db_error_of(db_, rc)));
  // Blank text or a lone comment compiles without error to no statement at all.
  if (!stmt) return fail(ApiError::db(DbError{SQLITE_MISUSE, "empty statement"}));
  // The least recently used statement makes room; no Stmt may still be using it.
  if (cache_.size() >= kStatementCacheSize) {
    sqlite3_finalize(cache_.back().stmt);
    cache_.pop_back();
  }
  cache_.push_front(CachedStatement{std::string(sql), stmt});
  return Stmt(db_, stmt, false);
}

Result<Stmt> DbConn::prepare_uncached(std::string_view sql) {
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
  if (rc != SQLITE_OK) return fail(ApiError::db(db_error_of(db_, rc)));
  if (!stmt) return fail(ApiError::db(DbError{SQLITE_MISUSE, "empty statement"}));
  return Stmt(db_, stmt, true);
}

Status DbConn::exec(std::string_view sql) {
  // sqlite3_exec needs a terminating NUL, which a string_view doesn't promise. It stops at the
  // first failing statement, so those before it keep their effect.
  std::string text(sql);
  char* err = nullptr;
  int rc = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &err);
  if (rc != SQLITE_OK) {
    DbError e{rc, err ? err : sqlite3_errstr(rc)};
    sqlite3_free(err);
    return fail(ApiError::db(std::move(e)));
  }
  return {};
}

Result<std::optional<std::string>> DbConn::query_text(std::string_view sql, const std::vector<SqlValue>& params) {
  auto st = prepare(sql);
  if (!st) return std::unexpected(st.error());
  st->bind_all(params);
  auto row = st->step();
  if (!row) return std::unexpected(row.error());
  // No row and a NULL both give an empty optional; rows after the first are not read.
  if (!*row || st->is_null(0)) return std::optional<std::string>();
  return std::optional<std::string>(st->text(0));
}

Result<std::optional<std::int64_t>> DbConn::query_int(std::string_view sql, const std::vector<SqlValue>& params) {
  auto st = prepare(sql);
  if (!st) return std::unexpected(st.error());
  st->bind_all(params);
  auto row = st->step();
  if (!row) return std::unexpected(row.error());
  if (!*row || st->is_null(0)) return std::optional<std::int64_t>();
  return std::optional<std::int64_t>(st->int64(0));
}

// ---- Transaction / Savepoint ----

Result<Transaction> Transaction::begin(DbConn& conn) { return begin_with(conn, "BEGIN"); }

// Takes the write lock at once, so a busy database fails here and not at the first write.
Result<Transaction> Transaction::begin_immediate(DbConn& conn) { return begin_with(conn, "BEGIN IMMEDIATE"); }

Result<Transaction> Transaction::begin_with(DbConn& conn, std::string_view statement) {
  forget_kept_rows(conn);
  if (auto r = conn.exec(statement); !r) return std::unexpected(r.error());
  // Cleared only after BEGIN succeeds: a BEGIN inside an open transaction fails and must leave
  // that transaction's refusal standing.
  conn.refusal_.reset();
  return Transaction(&conn);
}

Transaction::~Transaction() {
  if (!conn_) return;
  // SQLite ends a transaction itself on some errors, such as a full disk, and a ROLLBACK would
  // then fail.
  if (conn_->in_transaction()) (void)conn_->exec("ROLLBACK");
  forget_kept_rows(*conn_);
}

Status Transaction::commit() {
  if (!conn_) return {};
  if (conn_->refusal_) {
    // Taken out of the connection as it is returned, so it can't refuse a later commit.
    ApiError refusal = *std::exchange(conn_->refusal_, std::nullopt);
    if (conn_->in_transaction()) (void)conn_->exec("ROLLBACK");
    forget_kept_rows(*conn_);
    conn_ = nullptr;
    return fail(std::move(refusal));
  }
  auto r = conn_->exec("COMMIT");
  forget_kept_rows(*conn_);
  // conn_ stays set after a failed COMMIT: a busy one leaves the transaction open, to be committed
  // again or rolled back by the destructor.
  if (!r) return r;
  conn_ = nullptr;
  return {};
}

Result<Savepoint> Savepoint::open(DbConn& conn, std::string name) {
  // Asked before the SAVEPOINT, which itself starts a transaction when none is open.
  const bool outermost = !conn.in_transaction();
  if (outermost) forget_kept_rows(conn);
  if (auto r = conn.exec("SAVEPOINT " + quote_identifier(name)); !r) return std::unexpected(r.error());
  return Savepoint(&conn, std::move(name), outermost);
}

Savepoint::~Savepoint() { rollback(); }

Status Savepoint::release() {
  if (!conn_) return {};
  auto r = conn_->exec("RELEASE " + quote_identifier(name_));
  // A release that ends the transaction is its commit.
  if (!conn_->in_transaction()) forget_kept_rows(*conn_);
  conn_ = nullptr;
  return r;
}

void Savepoint::rollback() {
  if (!conn_) return;
  // ROLLBACK TO undoes the changes but keeps the savepoint; the RELEASE removes it and, if it was
  // the outermost, ends the transaction.
  std::string q = quote_identifier(name_);
  (void)conn_->exec("ROLLBACK TO " + q + "; RELEASE " + q);
  forget_kept_rows(*conn_);
  conn_ = nullptr;
}

}  // namespace mirel
