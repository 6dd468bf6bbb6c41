/*
 * Runs one hand-written statement and turns its rows into JSON objects. The three functions are
 * layers over a single loop: for_each_json_row checks, binds and steps the statement,
 * query_json_rows collects what it visits, and query_json_first_row keeps the front of that list.
 * A failure at any layer is handed up as the database error.
 */
#include "store/json_rows.hpp"

#include <functional>
#include <utility>

#include "store/side_storage.hpp"

namespace mirel {

Status for_each_json_row(DbConn& conn, std::string_view sql, const std::vector<SqlValue>& params,
                         const std::function<void(Json&&)>& visit) {
  sqlite3_stmt* raw = nullptr;
  const char* tail = nullptr;
  const int rc = sqlite3_prepare_v2(conn.raw(), sql.data(), static_cast<int>(sql.size()), &raw, &tail);
  if (rc != SQLITE_OK) return std::unexpected(ApiError::db(conn.last_error(rc)));
  if (raw == nullptr) return std::unexpected(ApiError::db(DbError{SQLITE_ERROR, "the statement is empty"}));
  Stmt st(conn.raw(), raw, true);
  // SQLite sets the tail just past the first statement, so "SELECT 1; " passes while a second
  // statement, or even a trailing SQL comment, is refused.
  const std::string_view rest(tail, static_cast<std::size_t>(sql.data() + sql.size() - tail));
  if (rest.find_first_not_of(" \t\r\n;") != std::string_view::npos)
    return std::unexpected(ApiError::db(DbError{SQLITE_ERROR, "the text must hold one statement"}));
  // SQLite reads an unbound parameter as NULL, so without this check too few values would run and
  // give wrong rows.
  if (sqlite3_bind_parameter_count(raw) != static_cast<int>(params.size()))
    return std::unexpected(ApiError::db(DbError{SQLITE_RANGE, "the values do not match the statement's parameters"}));
  st.bind_all(params);

  const int columns = st.column_count();
  std::vector<std::string> names;
  names.reserve(static_cast<std::size_t>(columns));
  for (int i = 0; i < columns; ++i) names.emplace_back(st.column_name(i));

  for (;;) {
    auto more = st.step();
    if (!more) return std::unexpected(std::move(more.error()));
    if (!*more) break;
    Json row = Json::object();
    for (int i = 0; i < columns; ++i) row[names[static_cast<std::size_t>(i)]] = column_json(st, i, FieldType::Text);
    visit(std::move(row));
  }
  return {};
}

Result<std::vector<Json>> query_json_rows(DbConn& conn, std::string_view sql, const std::vector<SqlValue>& params) {
  std::vector<Json> rows;
  // On a failure partway, the rows gathered so far are dropped.
  if (auto ran = for_each_json_row(conn, sql, params, [&](Json&& row) { rows.push_back(std::move(row)); }); !ran)
    return std::unexpected(std::move(ran.error()));
  return rows;
}

Result<Json> query_json_first_row(DbConn& conn, std::string_view sql, const std::vector<SqlValue>& params) {
  // The whole result is read first, so an error in a later row fails this call too.
  auto rows = query_json_rows(conn, sql, params);
  if (!rows) return std::unexpected(std::move(rows.error()));
  if (rows->empty()) return Json::object();
  return std::move(rows->front());
}

}  // namespace mirel
