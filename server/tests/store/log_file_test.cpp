// The log file's front writes each frame's header and page in one write:
// whatever it holds back, the log on the disk holds every commit whole the
// moment the commit returns, as SQLite's own file did. A copy of the files
// taken then (what a power cut or a killed process leaves) opens with every
// committed row.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "db_fixture.hpp"
#include "store/open.hpp"

namespace mirel::test {
namespace {

namespace fs = std::filesystem;

struct LogCase {
  const char* name;
  int transactions;
  int rows_each;
  int cache_pages;  // a cache this small spills a transaction's pages into the log before its commit
};

TEST(LogFile, EveryCommitIsWholeInTheLogTheMomentItReturns) {
  for (const LogCase& c : {LogCase{"many small commits", 300, 1, 2000},
                           LogCase{"one transaction past the cache, its pages written over in the log", 1, 3000, 12}}) {
    SCOPED_TRACE(c.name);
    SyncedDb db;
    ASSERT_TRUE(db.conn.exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA wal_autocheckpoint=0; "
                             "PRAGMA cache_size=" + std::to_string(c.cache_pages) +
                             "; CREATE TABLE log_case(id INTEGER PRIMARY KEY, body BLOB)"));
    for (int t = 0; t < c.transactions; ++t) {
      ASSERT_TRUE(db.conn.exec("BEGIN"));
      ASSERT_TRUE(db.conn.exec(fmt::format(
          "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < {0}) "
          "INSERT INTO log_case(body) SELECT randomblob(700) FROM n; "
          // Rows written again in the same transaction: their pages come back to the log.
          "UPDATE log_case SET body = randomblob(700) WHERE id % 7 = {1} % 7",
          c.rows_each, t)));
      ASSERT_TRUE(db.conn.exec("COMMIT"));
    }
    ASSERT_GT(fs::file_size(path_with_suffix(db.path(), "-wal")), 0u);
    // The files as they lie now, the connection still open and nothing copied back.
    TempDir cut;
    fs::copy_file(db.path(), cut.path / "mirel.db");
    fs::copy_file(path_with_suffix(db.path(), "-wal"), cut.path / "mirel.db-wal");
    auto reopened = open_encrypted(cut.path / "mirel.db", db_template().key);
    ASSERT_TRUE(reopened) << reopened.error().text();
    const auto rows = reopened->query_int("SELECT count(*) FROM log_case");
    ASSERT_TRUE(rows && *rows);
    EXPECT_EQ(**rows, c.transactions * c.rows_each);
    const auto check = reopened->query_text("PRAGMA integrity_check");
    ASSERT_TRUE(check && *check);
    EXPECT_EQ(**check, "ok");
  }
}

}  // namespace
}  // namespace mirel::test
