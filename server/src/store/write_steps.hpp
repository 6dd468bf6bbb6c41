#pragma once
// Steps shared by the record store's write operations. Internal to the
// record store: include "store/records.hpp" rather than this.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "schema/model.hpp"
#include "store/db.hpp"

namespace mirel {

// The savepoint of a write of several statements that must guard itself
// (see records.hpp): a failure rolls back everything the write did (side
// rows included) and nothing else. Inside no transaction it is the write's
// own transaction.
class WriteSavepoint {
 public:
  static Result<WriteSavepoint> open(DbConn& conn);
  WriteSavepoint(WriteSavepoint&& o) noexcept : conn_(o.conn_), began_(o.began_) { o.conn_ = nullptr; }
  WriteSavepoint(const WriteSavepoint&) = delete;
  ~WriteSavepoint() { rollback(); }

  Status release();
  void rollback();

 private:
  WriteSavepoint(DbConn& conn, bool began) : conn_(&conn), began_(began) {}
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

// Runs `work` in the write savepoint when `guard`, else as it is.
template <class T, class F>
Result<T> run_write(DbConn& conn, bool guard, F&& work) {
  if (!guard) return work();
  return in_savepoint<T>(conn, work);
}

// Most rows one statement of run_value_rows carries: the pieces of a value
// go in a few statements rather than one per row (a sale ran 38 statements
// fewer of its 168). Its statements carry a power of two rows each, so that
// few shapes are prepared.
inline constexpr std::size_t kRowsPerStatement = 32;
// Binds row `row` of a run_value_rows call from parameter `first` on.
using BindValueRow = std::function<void(Stmt& st, int first, std::size_t row)>;
// Runs `head` + "(?,...),(?,...)" + `tail` for `rows` rows of `width` values
// each, in order: an INSERT ("INSERT INTO t (...) VALUES ") gives the rows
// rowids in that order.
Status run_value_rows(DbConn& conn, std::string_view head, int width, std::size_t rows, const BindValueRow& bind,
                      std::string_view tail = {});

// The store never writes a number that is not finite (NaN, an infinity):
// a total that overflowed or a figure read from bad data would otherwise
// turn into null, or into Inf through SQL arithmetic. True when writing
// `value` under `field` would store one: a JSON number anywhere in the
// value that is not finite, or a text a REAL column reads as one ("inf").
bool writes_non_finite(const Field& field, const Json& value);
// The refusal of such a write: the request's "validate". It also marks the
// connection (DbConn::refuse_unit_of_work), so that the unit of work does
// not commit even when a caller catches the error.
ApiError refuse_non_finite(DbConn& conn);

// The model's row key; a model without one is a programming fault.
const Field& require_row_key(const Model& model);
// Runs one statement with its values bound without a copy; gives the number
// of rows it changed.
Result<std::int64_t> run_counting(DbConn& conn, const std::string& sql, const std::vector<SqlValue>& params);
// Runs `sql_head` + " WHERE key IN (...)" for each batch of row keys (one
// key: " WHERE key = ?"), the batch's keys bound after `params`. Gives the
// total of changed rows.
Result<std::int64_t> run_for_keys(DbConn& conn, const Model& model, const std::string& sql_head,
                                  std::vector<SqlValue> params, const std::vector<std::string>& keys);

}  // namespace mirel
