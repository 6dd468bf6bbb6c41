#pragma once
// Every row of a table with its rowid, each value with its storage type (a
// REAL by its bits), in rowid order: for the tests that hold two ways of
// filling a kept table to the very same rows.
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <string>
#include <string_view>

#include "query_plan.hpp"
#include "store/db.hpp"
#include "text/sql_identifier.hpp"

namespace mirel::test {

inline std::string stored_rows(DbConn& conn, std::string_view table) {
  auto st = conn.prepare_uncached("SELECT rowid, * FROM " + quote_identifier(table) + " ORDER BY rowid");
  EXPECT_TRUE(st);
  std::string out;
  while (st) {
    auto more = st->step();
    EXPECT_TRUE(more);
    if (!more || !*more) break;
    for (int i = 0; i < st->column_count(); ++i)
      out += st->column_type(i) == SQLITE_FLOAT
                 ? fmt::format("r{:a} ", st->real(i))
                 : fmt::format("{}:{} ", st->column_type(i), st->is_null(i) ? "" : st->text(i));
    out += "\n";
  }
  return out;
}

// A kept table filled by `fill(conn, false)` (its fill statement) and by
// `fill(conn, true)` (the build's code), emptied before each: the rows each
// wrote, and whether each ran a statement holding `statement_mark`.
struct TwoFills {
  std::string rows[2];
  bool by_statement[2] = {};
};
template <class Fill>
TwoFills fill_both_ways(DbConn& conn, std::string_view table, Fill fill, std::string_view statement_mark) {
  TwoFills out;
  for (bool in_code : {false, true}) {
    EXPECT_TRUE(conn.exec("DELETE FROM " + quote_identifier(table)));
    for (const std::string& sql : traced_statements(conn, [&] { EXPECT_TRUE(fill(conn, in_code)); }))
      out.by_statement[in_code] = out.by_statement[in_code] || sql.find(statement_mark) != std::string::npos;
    out.rows[in_code] = stored_rows(conn, table);
  }
  return out;
}

}  // namespace mirel::test
