// A paced checkpoint pass syncs the database file every megabyte it copies,
// on its own thread only, and leaves the file as an unpaced pass does.
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "db_fixture.hpp"
#include "store/checkpoint_pass.hpp"
#include "store/sync_pace.hpp"

namespace mirel::test {
namespace {

// Commits `pages` pages of rows into the log of `db` (nothing copied back).
void fill_log(DbConn& db, int pages) {
  ASSERT_TRUE(db.exec("BEGIN; WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                      std::to_string(pages) + ") INSERT INTO paced(body) SELECT randomblob(3000) FROM n; COMMIT"));
}

TEST(SyncPace, APacedPassSyncsTheFileInPiecesOnItsOwnThread) {
  SyncedDb db;
  ASSERT_TRUE(db.conn.exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA wal_autocheckpoint=0; "
                           "CREATE TABLE paced(id INTEGER PRIMARY KEY, body BLOB)"));
  constexpr int kPages = 1200;  // some 4.7 MB of pages: four pieces and a rest
  const auto pass = [&] {
    const auto frames = checkpoint_pass(db.conn.raw(), "main", SQLITE_CHECKPOINT_PASSIVE);
    ASSERT_TRUE(frames);
    EXPECT_TRUE(frames->at_end());
  };

  // Unpaced, and paced on another thread only: no sync of ours.
  fill_log(db.conn, kPages);
  std::int64_t before = paced_syncs_made();
  {
    std::promise<void> paced, passed;
    std::thread other([&] {
      SyncPace elsewhere;
      paced.set_value();
      passed.get_future().wait();
    });
    paced.get_future().wait();
    pass();
    passed.set_value();
    other.join();
  }
  EXPECT_EQ(paced_syncs_made(), before);

  // Paced: a sync for every megabyte written, none for the rest.
  fill_log(db.conn, kPages);
  before = paced_syncs_made();
  {
    SyncPace pace;
    pass();
  }
  const std::int64_t syncs = paced_syncs_made() - before;
  EXPECT_GE(syncs, kPages * 4096 / kSyncPaceBytes - 1);
  EXPECT_LE(syncs, kPages * 4096 / kSyncPaceBytes + 1);

  const auto rows = db.conn.query_int("SELECT count(*) FROM paced");
  ASSERT_TRUE(rows && *rows);
  EXPECT_EQ(**rows, 2 * kPages);
  const auto check = db.conn.query_text("PRAGMA integrity_check");
  ASSERT_TRUE(check && *check);
  EXPECT_EQ(**check, "ok");
}

}  // namespace
}  // namespace mirel::test
