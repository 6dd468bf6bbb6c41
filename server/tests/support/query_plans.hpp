#pragma once
// The statements a piece of work runs on a connection, and the query plan
// SQLite makes of one of them: for tests that a hot statement finds its rows
// through the index meant for it.
#include <sqlcipher/sqlite3.h>

#include <string>
#include <vector>

#include "store/db.hpp"

namespace mirel::test {

// The SQL text (with "?" marks) of every statement `work` runs on `conn`.
template <class Work>
std::vector<std::string> traced_statements(DbConn& conn, Work&& work) {
  std::vector<std::string> statements;
  auto capture = [](unsigned, void* into, void* stmt, void*) -> int {
    const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(stmt));
    if (sql) static_cast<std::vector<std::string>*>(into)->emplace_back(sql);
    return 0;
  };
  sqlite3_trace_v2(conn.raw(), SQLITE_TRACE_STMT, capture, &statements);
  work();
  sqlite3_trace_v2(conn.raw(), 0, nullptr, nullptr);
  return statements;
}

// The details of EXPLAIN QUERY PLAN for a statement, joined by "; ".
inline std::string query_plan(DbConn& conn, const std::string& sql) {
  auto plan = conn.prepare_uncached("EXPLAIN QUERY PLAN " + sql);
  if (!plan) return "(cannot prepare: " + plan.error().text() + ")";
  std::string detail;
  while (plan->step().value_or(false)) detail += plan->text(3) + "; ";
  return detail;
}

}  // namespace mirel::test
