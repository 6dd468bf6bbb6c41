#pragma once
// The statements an operation ran, captured with their values written in,
// then prepared once and replayed bare on the same connection (every cell
// read in its own storage class, no JSON built), and their query plans:
// the "same statements bare" side of a report benchmark.
#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "bench_common.hpp"

namespace mirel::bench {

// Each distinct statement `work` runs, in first-run order; with `repeats`,
// every statement run, in order, repeats included (a write's replay must run
// each of its writes).
inline std::vector<std::string> capture_statements(DbConn& conn, const std::function<void()>& work,
                                                   bool repeats = false) {
  struct Capture {
    bool repeats;
    std::set<std::string> seen;
    std::vector<std::string> sql;
  } capture{repeats, {}, {}};
  auto callback = [](unsigned, void* self, void* stmt, void*) -> int {
    char* text = sqlite3_expanded_sql(static_cast<sqlite3_stmt*>(stmt));
    if (!text) return 0;
    auto* c = static_cast<Capture*>(self);
    if (c->repeats || c->seen.insert(text).second) c->sql.emplace_back(text);
    sqlite3_free(text);
    return 0;
  };
  sqlite3_trace_v2(conn.raw(), SQLITE_TRACE_PROFILE, callback, &capture);
  work();
  sqlite3_trace_v2(conn.raw(), 0, nullptr, nullptr);
  return capture.sql;
}

// The captured statements prepared once; run() steps each through, reading
// every cell in the storage class it has (an integer as an integer, a
// text's or a blob's bytes where they lie), and gives the number of cells.
// No cell is converted: reading a number as text formats it (a tenth of the
// sales list's replay), work its statements do not do and its route does
// on its own side, so a replay that did it measured more than the
// statements.
class ReplayedStatements {
 public:
  ReplayedStatements(DbConn& conn, const std::vector<std::string>& sql) {
    for (const std::string& s : sql) stmts_.push_back(check(conn.prepare_uncached(s), "prepare bare"));
  }
  std::size_t run() {
    std::size_t cells = 0;
    for (Stmt& st : stmts_) {
      sqlite3_stmt* raw = st.raw();
      const int columns = sqlite3_column_count(raw);
      while (check(st.step(), "bare step"))
        for (int c = 0; c < columns; ++c, ++cells) read_cell(raw, c);
      sqlite3_reset(raw);
    }
    return cells;
  }
  // What the cells read add up to (kept so that no read is left out).
  std::uint64_t sum() const { return sum_; }

 private:
  void read_cell(sqlite3_stmt* st, int c) {
    switch (sqlite3_column_type(st, c)) {
      case SQLITE_INTEGER:
        sum_ += static_cast<std::uint64_t>(sqlite3_column_int64(st, c));
        break;
      case SQLITE_FLOAT:
        sum_ += static_cast<std::uint64_t>(sqlite3_column_double(st, c) != 0);
        break;
      case SQLITE_TEXT:
        sum_ += reinterpret_cast<std::uintptr_t>(sqlite3_column_text(st, c)) +
                static_cast<std::uint64_t>(sqlite3_column_bytes(st, c));
        break;
      case SQLITE_BLOB:
        sum_ += reinterpret_cast<std::uintptr_t>(sqlite3_column_blob(st, c)) +
                static_cast<std::uint64_t>(sqlite3_column_bytes(st, c));
        break;
      default:
        break;
    }
  }

  std::vector<Stmt> stmts_;
  std::uint64_t sum_ = 0;
};

// EXPLAIN QUERY PLAN of each statement (its first `width` characters shown).
inline void print_statement_plans(DbConn& conn, const std::vector<std::string>& sql, std::size_t width = 160) {
  for (const std::string& s : sql) {
    auto stmt = check(conn.prepare_uncached("EXPLAIN QUERY PLAN " + s), "plan");
    std::printf("    %s\n", s.substr(0, width).c_str());
    while (check(stmt.step(), "plan step")) std::printf("      %s\n", stmt.text(3).c_str());
  }
}

// The pages each statement reads into the connection's page cache when it
// starts empty (SQLITE_DBSTATUS_CACHE_MISS; each one read from the file and
// decrypted), as a side reader whose cache holds none of them reads them.
inline void print_statement_pages(DbConn& conn, const std::vector<std::string>& sql, std::size_t width = 160) {
  int total = 0;
  for (const std::string& s : sql) {
    ReplayedStatements one(conn, {s});
    sqlite3_db_release_memory(conn.raw());
    int now = 0, most = 0;
    sqlite3_db_status(conn.raw(), SQLITE_DBSTATUS_CACHE_MISS, &now, &most, 1);
    (void)one.run();
    sqlite3_db_status(conn.raw(), SQLITE_DBSTATUS_CACHE_MISS, &now, &most, 0);
    total += now;
    std::printf("    %7d  %s\n", now, s.substr(0, width).c_str());
  }
  std::printf("    %7d  in all\n", total);
}

}  // namespace mirel::bench
