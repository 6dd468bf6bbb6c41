#pragma once
// The hand-written side of the list benchmarks: one page of a list read by
// plain statements (its count when the list counts, the page's row ids in
// the list's order, then those rows with every column), and the query plans
// of the statements a list ran, with a check that none sorts or scans the
// whole list.
#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "bench_common.hpp"
#include "store/record_query.hpp"

namespace mirel::bench {

struct HandPage {
  std::string table;
  std::string where;  // " WHERE ..."
  std::vector<SqlValue> params;
  std::string order;  // " ORDER BY ..."
  bool count = false;
  std::string index = {};  // the index the page's keys are read on, when the database has it

  // The rows read (the count adds one when it is above 0).
  std::size_t run(DbConn& conn, std::int64_t offset) const {
    std::size_t read = 0;
    const std::string from = " FROM " + quote_identifier(table);
    if (count) {
      auto st = check(conn.prepare("SELECT COUNT(*)" + from + where), "count");
      st.bind_all(params);
      if (check(st.step(), "count step")) read += static_cast<std::size_t>(st.int64(0) > 0);
      sqlite3_reset(st.raw());
    }
    // A database without the index (an older schema) reads where SQLite chooses.
    const bool indexed =
        !index.empty() && check(conn.query_int("SELECT count(*) FROM sqlite_master WHERE type = 'index' AND name = ?",
                                               {SqlValue(index)}),
                                "index")
                                  .value_or(0) > 0;
    const std::string on = indexed ? " INDEXED BY " + quote_identifier(index) : "";
    // The page size bound as the store binds it: SQLite plans a sort for a
    // literal LIMIT otherwise than for a bound one.
    auto keys = check(conn.prepare("SELECT rowid" + from + on + where + order + " LIMIT ? OFFSET ?"), "keys");
    std::vector<SqlValue> key_params = params;
    key_params.emplace_back(std::int64_t{20});
    key_params.emplace_back(offset);
    keys.bind_all(key_params);
    std::vector<SqlValue> ids;
    while (check(keys.step(), "keys step")) ids.emplace_back(keys.int64(0));
    sqlite3_reset(keys.raw());
    if (ids.empty()) return read;
    auto rows = check(conn.prepare("SELECT *" + from + " WHERE rowid IN (" + make_sql_placeholders(ids.size()) + ")"),
                      "rows");
    rows.bind_all(ids);
    const int n = sqlite3_column_count(rows.raw());
    while (check(rows.step(), "rows step")) {
      for (int c = 0; c < n; ++c) (void)rows.text(c);
      ++read;
    }
    sqlite3_reset(rows.raw());
    return read;
  }
};

// The statements run on one table while attached, caught by a trace.
struct TableStatementLog {
  std::string from;  // "FROM \"Table\""
  std::set<std::string> sql;

  explicit TableStatementLog(std::string_view table) : from("FROM " + quote_identifier(table)) {}
  void attach(DbConn& conn) { sqlite3_trace_v2(conn.raw(), SQLITE_TRACE_STMT, &TableStatementLog::callback, this); }
  static void detach(DbConn& conn) { sqlite3_trace_v2(conn.raw(), 0, nullptr, nullptr); }

  static int callback(unsigned type, void* self, void* stmt, void*) {
    if (type != SQLITE_TRACE_STMT) return 0;
    auto* log = static_cast<TableStatementLog*>(self);
    const char* text = sqlite3_sql(static_cast<sqlite3_stmt*>(stmt));
    if (text && std::string_view(text).find(log->from) != std::string_view::npos) log->sql.insert(text);
    return 0;
  }
};

// Prints each statement's query plan (unbound parameters stand as NULL).
// Gives false when a statement that reads a page (one with a LIMIT) sorts
// the whole list, or any statement scans the table without an index.
inline bool print_list_plans(DbConn& conn, const std::set<std::string>& statements) {
  bool fine = true;
  for (const std::string& sql : statements) {
    std::printf("    %.150s%s\n", sql.c_str(), sql.size() > 150 ? "..." : "");
    const bool page = sql.find(" LIMIT ") != std::string::npos;
    auto st = check(conn.prepare_uncached("EXPLAIN QUERY PLAN " + sql), "plan");
    while (check(st.step(), "plan step")) {
      const std::string detail = st.text(3);
      std::printf("      %s\n", detail.c_str());
      const bool sorts_all = page && detail.find("USE TEMP B-TREE FOR ORDER BY") != std::string::npos;
      const bool scans_all = detail.starts_with("SCAN ") && detail.find("USING") == std::string::npos &&
                             detail.find("(subquery") == std::string::npos;
      if (sorts_all || scans_all) {
        std::printf("      ^ the whole list is %s\n", sorts_all ? "sorted" : "scanned");
        fine = false;
      }
    }
  }
  return fine;
}

}  // namespace mirel::bench
