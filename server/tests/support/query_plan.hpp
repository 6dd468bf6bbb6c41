#pragma once
// The statements an operation runs (on one table, or all), and their query
// plans: for the tests that prove a list reads its page, or a sale its rows,
// on the index meant for it.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "store/db.hpp"
#include "text/sql_identifier.hpp"

namespace mirel::test {

// Catches the SQL of every statement run on the connection that reads
// `FROM "table"`, while it lives.
class TableStatements {
 public:
  TableStatements(DbConn& conn, std::string_view table) : conn_(conn), from_("FROM " + quote_identifier(table)) {
    sqlite3_trace_v2(conn_.raw(), SQLITE_TRACE_STMT, &TableStatements::callback, this);
  }
  ~TableStatements() { sqlite3_trace_v2(conn_.raw(), 0, nullptr, nullptr); }
  TableStatements(const TableStatements&) = delete;
  TableStatements& operator=(const TableStatements&) = delete;

  const std::vector<std::string>& sql() const { return sql_; }
  // The first statement caught that starts with `head` ("" when none).
  std::string starting_with(std::string_view head) const {
    for (const std::string& s : sql_)
      if (s.starts_with(head)) return s;
    return {};
  }

 private:
  static int callback(unsigned type, void* self, void* stmt, void*) {
    auto* me = static_cast<TableStatements*>(self);
    const char* text = type == SQLITE_TRACE_STMT ? sqlite3_sql(static_cast<sqlite3_stmt*>(stmt)) : nullptr;
    if (text && std::string_view(text).find(me->from_) != std::string_view::npos) me->sql_.emplace_back(text);
    return 0;
  }

  DbConn& conn_;
  std::string from_;
  std::vector<std::string> sql_;
};

// The SQL text (with "?" marks) of every statement `work` runs on `conn`,
// on every table.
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

// The details of the statement's query plan, one a line (its parameters
// unbound: the plan does not depend on them).
inline std::string query_plan(DbConn& conn, const std::string& sql) {
  auto plan = conn.prepare_uncached("EXPLAIN QUERY PLAN " + sql);
  EXPECT_TRUE(plan) << sql;
  if (!plan) return {};
  std::string out;
  while (plan->step().value_or(false)) out += plan->text(3) + "\n";
  return out;
}

}  // namespace mirel::test
