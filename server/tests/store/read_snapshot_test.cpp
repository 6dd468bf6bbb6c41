// Long reads on a snapshot: on a connection of their own, at one committed
// moment, without the database lock; under the lock only when the database
// keeps no write-ahead log.
#include "store/read_snapshot.hpp"

#include <gtest/gtest.h>

#include "state_fixture.hpp"

namespace mirel::test {
namespace {

class ReadSnapshot : public StateTest {
 protected:
  std::int64_t count_rows(DbConn& conn) {
    auto n = conn.query_int("SELECT count(*) FROM t");
    EXPECT_TRUE(n && *n) << (n ? "" : n.error().text());
    return n && *n ? **n : -1;
  }
  // A write as a sale makes it: under the lock, on the live connection.
  void write_row_meanwhile() {
    auto db = lock_database(*state);
    ASSERT_TRUE(db->exec("INSERT INTO t VALUES (2)"));
  }
};

TEST_F(ReadSnapshot, ReadsOneMomentWhileWritesGoOn) {
  open_state("PRAGMA journal_mode=WAL; CREATE TABLE t(x); INSERT INTO t VALUES (1);");
  struct Seen {
    bool lock_free, swap_waits;
    std::int64_t before, after;
  };
  Result<Seen> seen = read_on_snapshot(*state, [&](DbConn& conn) -> Result<Seen> {
    EXPECT_NE(&conn, &state->db);
    const std::int64_t before = count_rows(conn);
    // The lock is free: a sale goes on, and the export does not see it. A
    // swap of the data waits ...
    const bool lock_free = state->db_mutex.try_lock();
    if (lock_free) state->db_mutex.unlock();
    const bool swap_free = state->data_files_mutex.try_lock();
    if (swap_free) state->data_files_mutex.unlock();
    write_row_meanwhile();
    return Seen{lock_free, !swap_free, before, count_rows(conn)};
  });
  ASSERT_TRUE(seen) << seen.error().text();
  EXPECT_TRUE(seen->lock_free);
  EXPECT_TRUE(seen->swap_waits);
  EXPECT_EQ(seen->before, 1);
  EXPECT_EQ(seen->after, 1);
  EXPECT_EQ(count_rows(state->db), 2);
  // ... while the connection is open, not after.
  EXPECT_TRUE(state->data_files_mutex.try_lock());
  state->data_files_mutex.unlock();
}

TEST_F(ReadSnapshot, WithoutWriteAheadLogReadsUnderTheLock) {
  open_state("PRAGMA journal_mode=DELETE; CREATE TABLE t(x); INSERT INTO t VALUES (1);");
  Result<bool> held = read_on_snapshot(*state, [&](DbConn& conn) -> Result<bool> {
    EXPECT_EQ(&conn, &state->db);
    EXPECT_EQ(count_rows(conn), 1);
    const bool free = state->db_mutex.try_lock();
    if (free) state->db_mutex.unlock();
    return !free;
  });
  ASSERT_TRUE(held) << held.error().text();
  EXPECT_TRUE(*held);
}

}  // namespace
}  // namespace mirel::test
