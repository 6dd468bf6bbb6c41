#pragma once
// The one SQLCipher connection with its prepared-statement cache.
#include <sqlcipher/sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <list>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/api_error.hpp"
#include "text/sql_identifier.hpp"

namespace mirel {

struct Blob {
  std::string bytes;
};
// A value as SQLite stores it.
using SqlValue = std::variant<std::monostate, std::int64_t, double, std::string, Blob>;

DbError db_error_of(sqlite3* db, int rc);

// A prepared statement. Obtained from DbConn::prepare (cached, reset and
// unbound when the handle goes away) or DbConn::prepare_uncached.
class Stmt {
 public:
  Stmt() = default;
  Stmt(sqlite3* db, sqlite3_stmt* stmt, bool owned) : db_(db), stmt_(stmt), owned_(owned) {}
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;
  Stmt(Stmt&& o) noexcept { *this = std::move(o); }
  Stmt& operator=(Stmt&& o) noexcept;
  ~Stmt();

  // Binding, 1-based index. Text is copied (SQLITE_TRANSIENT).
  Stmt& bind(int index, std::nullptr_t);
  Stmt& bind(int index, std::int64_t value);
  Stmt& bind(int index, int value) { return bind(index, static_cast<std::int64_t>(value)); }
  Stmt& bind(int index, double value);
  Stmt& bind(int index, std::string_view text);
  Stmt& bind(int index, const char* text) { return bind(index, std::string_view(text)); }
  Stmt& bind(int index, const std::string& text) { return bind(index, std::string_view(text)); }
  Stmt& bind(int index, const SqlValue& value);
  Stmt& bind_blob(int index, std::string_view bytes);
  // Binds values to ?1..?N in order.
  Stmt& bind_all(const std::vector<SqlValue>& values);
  // Binding without a copy (SQLITE_STATIC): the text or blob must stay alive
  // and unchanged until the statement has run and is reset or bound again.
  // Saves an allocation per value, which costs a lock and an unlock of the
  // memory under cipher_memory_security.
  Stmt& bind_static(int index, std::string_view text);
  Stmt& bind_static(int index, const std::string& text) { return bind_static(index, std::string_view(text)); }
  Stmt& bind_static(int index, const char* text) { return bind_static(index, std::string_view(text)); }
  Stmt& bind_static(int index, const SqlValue& value);
  Stmt& bind_static(int index, std::string&&) = delete;  // a temporary would be gone before the step
  Stmt& bind_static(int index, SqlValue&&) = delete;
  Stmt& bind_all_static(const std::vector<SqlValue>& values);

  // Steps once: true when a row is available, false when done.
  Result<bool> step();
  // Runs to completion, ignoring rows, and resets the statement (bindings
  // stay) so it can run again.
  Status run();

  int column_count() const { return sqlite3_column_count(stmt_); }
  int column_type(int i) const { return sqlite3_column_type(stmt_, i); }
  bool is_null(int i) const { return column_type(i) == SQLITE_NULL; }
  std::int64_t int64(int i) const { return sqlite3_column_int64(stmt_, i); }
  double real(int i) const { return sqlite3_column_double(stmt_, i); }
  std::string text(int i) const;
  std::string_view text_view(int i) const;
  SqlValue value(int i) const;
  // A column read strictly: NULL gives none; an integer or real value a
  // double (optional_real) or an integer value the integer
  // (optional_int64); any other storage type is the column-type error.
  Result<std::optional<double>> optional_real(int i) const;
  Result<std::optional<std::int64_t>> optional_int64(int i) const;
  // "Invalid column type at index i, name: <column>" as a database error.
  ApiError column_type_error(int i) const;
  const char* column_name(int i) const { return sqlite3_column_name(stmt_, i); }

  sqlite3_stmt* raw() const { return stmt_; }

 private:
  sqlite3* db_ = nullptr;
  sqlite3_stmt* stmt_ = nullptr;
  bool owned_ = false;
};

class DbConn {
 public:
  // The prepared statements a connection keeps, the used last first: a
  // side reader serves every route's reads one after another, and a daily
  // page must find its statements still there after a round of the year's
  // screens, or it prepares them again.
  static constexpr std::size_t kStatementCacheSize = 64;

  DbConn() = default;
  DbConn(const DbConn&) = delete;
  DbConn& operator=(const DbConn&) = delete;
  DbConn(DbConn&& o) noexcept { *this = std::move(o); }
  DbConn& operator=(DbConn&& o) noexcept;
  ~DbConn() { close(); }

  // Opens (creating when missing) read-write, URI names, no library mutex,
  // extended result codes, 5000 ms busy timeout.
  static Result<DbConn> open(const std::filesystem::path& path);

  bool is_open() const { return db_ != nullptr; }
  void close();

  // A cached prepared statement (up to 16, least recently used dropped).
  Result<Stmt> prepare(std::string_view sql);
  // A statement that is finalised when the handle goes away.
  Result<Stmt> prepare_uncached(std::string_view sql);
  // Runs one or more statements without parameters.
  Status exec(std::string_view sql);

  // Convenience: first column of the first row as text / integer.
  Result<std::optional<std::string>> query_text(std::string_view sql, const std::vector<SqlValue>& params = {});
  Result<std::optional<std::int64_t>> query_int(std::string_view sql, const std::vector<SqlValue>& params = {});

  std::int64_t changes() const { return sqlite3_changes64(db_); }
  std::int64_t last_insert_rowid() const { return sqlite3_last_insert_rowid(db_); }
  bool in_transaction() const { return db_ && !sqlite3_get_autocommit(db_); }
  sqlite3* raw() const { return db_; }

  DbError last_error(int rc) const { return db_error_of(db_, rc); }

  // A write refused because it would store a number that is not finite
  // (store/write_steps.hpp). The unit of work that met it must not commit,
  // even when a caller caught the error and went on (a listener behind its
  // savepoint, a step that only logs): Transaction::commit rolls back and
  // gives the refusal instead. Transaction::begin clears it.
  void refuse_unit_of_work(ApiError error) { refusal_ = std::move(error); }
  const std::optional<ApiError>& unit_of_work_refusal() const { return refusal_; }

 private:
  struct CachedStatement {
    std::string sql;
    sqlite3_stmt* stmt;
  };
  void clear_cache();
  sqlite3* db_ = nullptr;
  std::list<CachedStatement> cache_;  // front = most recently used
  std::optional<ApiError> refusal_;
  friend class Transaction;
};

// Forgets the rows the record store keeps on the connection for the rest of
// a transaction (store/row_cache.hpp). Transaction, Savepoint and DbLock call
// it where a transaction begins or ends and where a savepoint rolls back;
// code that writes a kept table (Shops) in SQL of its own calls it too.
void forget_kept_rows(DbConn& conn);

// The SQL function every connection has that passes a value through and
// fails its statement (which SQLite then undoes) when the value is a REAL
// that is not finite: the guard of arithmetic done in SQL
// ("c" = finite_total("c" + ?)), whose overflow SQLite would store as Inf.
inline constexpr std::string_view kFiniteTotalFunction = "finite_total";
// The error text of that failure.
inline constexpr std::string_view kNonFiniteTotalError = "non-finite total";
// The SQL function every connection has that adds two quantities by
// quantity_sum of text/values.hpp ("c" = quantity_sum("c", ?)); NULL when
// either is NULL, as SQL's + gives.
inline constexpr std::string_view kQuantitySumFunction = "quantity_sum";

// A transaction on the connection: BEGIN on creation, ROLLBACK unless
// committed. Handlers that write use one around their whole unit of work.
// A commit after a refused write (DbConn::unit_of_work_refusal) rolls back
// and gives that refusal.
class Transaction {
 public:
  static Result<Transaction> begin(DbConn& conn);
  // BEGIN IMMEDIATE: takes the write lock before the first read. For a
  // connection that shares the file with another process's connection (a
  // test or a tool beside a running server): a deferred transaction that
  // read before the other side committed cannot take the write lock later
  // (SQLITE_BUSY at once, no busy wait), an immediate one waits its turn.
  static Result<Transaction> begin_immediate(DbConn& conn);
  Transaction(Transaction&& o) noexcept : conn_(o.conn_) { o.conn_ = nullptr; }
  Transaction(const Transaction&) = delete;
  ~Transaction();
  Status commit();

 private:
  explicit Transaction(DbConn* conn) : conn_(conn) {}
  static Result<Transaction> begin_with(DbConn& conn, std::string_view statement);
  DbConn* conn_;
};

// A named savepoint: released on success, rolled back to and released on
// failure (or when dropped without release).
class Savepoint {
 public:
  static Result<Savepoint> open(DbConn& conn, std::string name);
  Savepoint(Savepoint&& o) noexcept : conn_(o.conn_), name_(std::move(o.name_)), outermost_(o.outermost_) {
    o.conn_ = nullptr;
  }
  Savepoint(const Savepoint&) = delete;
  ~Savepoint();
  Status release();
  void rollback();

 private:
  Savepoint(DbConn* conn, std::string name, bool outermost)
      : conn_(conn), name_(std::move(name)), outermost_(outermost) {}
  DbConn* conn_;
  std::string name_;
  bool outermost_;  // opened outside a transaction: its release commits
};

// Runs `work` inside a savepoint of the given name; a failure rolls the
// savepoint back and is returned.
template <class F>
auto with_savepoint(DbConn& conn, std::string name, F&& work) -> decltype(work()) {
  auto sp = Savepoint::open(conn, std::move(name));
  if (!sp) return std::unexpected(sp.error());
  auto result = work();
  if (!result) {
    sp->rollback();
    return result;
  }
  if (auto r = sp->release(); !r) return std::unexpected(r.error());
  return result;
}

}  // namespace mirel
