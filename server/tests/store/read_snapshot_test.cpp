// Snapshot reads: on a connection of their own, at one committed
// moment, without the database lock; under the lock only when the database
// keeps no write-ahead log.
#include "store/read_snapshot.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "db_fixture.hpp"
#include "state_fixture.hpp"
#include "store/records.hpp"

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

// The pool keeps its reader between reads: the next read is a new moment
// (it sees what was committed since), and a write on a reader fails.
TEST_F(ReadSnapshot, KeptReaderReadsEachTimeAFreshMomentAndNeverWrites) {
  open_state("PRAGMA journal_mode=WAL; CREATE TABLE t(x); INSERT INTO t VALUES (1);");
  sqlite3* first = nullptr;
  auto count = [&](sqlite3** raw) {
    return read_on_snapshot(*state, [&](DbConn& conn) -> Result<std::int64_t> {
      if (raw) *raw = conn.raw();
      return count_rows(conn);
    });
  };
  ASSERT_EQ(count(&first).value_or(-1), 1);
  EXPECT_EQ(state->side_readers.idle(), 1u);
  write_row_meanwhile();
  sqlite3* second = nullptr;
  EXPECT_EQ(count(&second).value_or(-1), 2);
  EXPECT_EQ(first, second) << "the reader is reused, not opened again";

  Status wrote = read_on_snapshot(*state, [](DbConn& conn) { return conn.exec("INSERT INTO t VALUES (3)"); });
  EXPECT_FALSE(wrote);
  EXPECT_EQ(count_rows(state->db), 2);
  EXPECT_EQ(state->side_readers.idle(), 1u);
  EXPECT_EQ(state->side_readers.in_use(), 0u);
}

// A swap of the data takes the files alone: it waits for the reads, then
// the kept readers are closed (none reads the replaced file).
TEST_F(ReadSnapshot, OwningTheDataFilesClosesTheKeptReaders) {
  open_state("PRAGMA journal_mode=WAL; CREATE TABLE t(x); INSERT INTO t VALUES (1);");
  ASSERT_TRUE(read_on_snapshot(*state, [&](DbConn& conn) -> Result<std::int64_t> { return count_rows(conn); }));
  ASSERT_EQ(state->side_readers.idle(), 1u);
  {
    auto files = own_data_files(*state);
    EXPECT_EQ(state->side_readers.idle(), 0u);
  }
  EXPECT_EQ(read_on_snapshot(*state, [&](DbConn& conn) -> Result<std::int64_t> { return count_rows(conn); }).value_or(-1),
            1);
}

// More reads at once than readers: the extra one waits for a reader (not
// for the database lock, which stays free), then runs at a later moment.
TEST_F(ReadSnapshot, ReadsBeyondThePoolWaitForAFreeReader) {
  open_state("PRAGMA journal_mode=WAL; CREATE TABLE t(x); INSERT INTO t VALUES (1);");
  std::atomic<bool> release{false};
  std::atomic<int> reading{0}, saw_one{0}, saw_two{0};
  std::vector<std::thread> reads;
  for (std::size_t i = 0; i <= kSideReaders; ++i)
    reads.emplace_back([&] {
      auto n = read_on_snapshot(*state, [&](DbConn& conn) -> Result<std::int64_t> {
        ++reading;
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return count_rows(conn);
      });
      EXPECT_TRUE(n) << n.error().text();
      ++(n.value_or(-1) == 1 ? saw_one : saw_two);
    });
  for (int i = 0; i < 1000 && reading < int(kSideReaders); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(reading.load(), int(kSideReaders));
  EXPECT_EQ(state->side_readers.in_use(), kSideReaders);
  write_row_meanwhile();  // the lock is free while every reader is busy
  release = true;
  for (auto& t : reads) t.join();
  // The four began before the write; the one that waited began after it.
  EXPECT_EQ(saw_one.load(), int(kSideReaders));
  EXPECT_EQ(saw_two.load(), 1);
  EXPECT_EQ(state->side_readers.idle(), kSideReaders);
}

// Reads one at a time all take the main reader (the large cache); a read
// beside it takes another reader, of the small cache, and so does a long
// read's; the main reader taken beside another read has the small cache;
// the main reader closed (a statistics refresh), the next reader kept
// becomes the main one.
TEST_F(ReadSnapshot, ReadsOneAtATimeTakeTheMainReader) {
  open_state("PRAGMA journal_mode=WAL; CREATE TABLE t(x); INSERT INTO t VALUES (1);");
  struct Seat {
    sqlite3* raw = nullptr;
    std::int64_t cache = 0;
  };
  const auto seat_of = [](DbConn& conn) -> Result<Seat> {
    auto cache = conn.query_int("PRAGMA cache_size");
    if (!cache) return fail(cache.error());
    return Seat{conn.raw(), cache->value_or(0)};
  };
  const Seat first = read_on_snapshot(*state, seat_of).value_or(Seat{});
  EXPECT_TRUE(state->side_readers.has(ReaderRole::Main));
  const Seat second = read_on_snapshot(*state, seat_of).value_or(Seat{});
  EXPECT_EQ(first.raw, second.raw);
  EXPECT_EQ(second.cache, -kMainReaderCacheKib);

  // Two reads at once, the main reader's given back first: the next read
  // still takes the main one, not the one given back last.
  std::atomic<int> holding{0};
  std::atomic<bool> release_main{false}, release_beside{false};
  const auto held_read = [&](std::atomic<bool>& release) {
    return read_on_snapshot(*state, [&](DbConn& conn) -> Result<Seat> {
             ++holding;
             while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
             return seat_of(conn);
           }).value_or(Seat{});
  };
  const auto wait_holding = [&](int n) {
    for (int i = 0; i < 1000 && holding < n; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  };
  Seat held, beside;
  std::thread main_read([&] { held = held_read(release_main); });
  wait_holding(1);
  std::thread beside_read([&] { beside = held_read(release_beside); });
  wait_holding(2);
  release_main = true;
  main_read.join();
  release_beside = true;
  beside_read.join();
  EXPECT_EQ(held.raw, first.raw);
  EXPECT_NE(beside.raw, first.raw);
  EXPECT_EQ(beside.cache, -kSideReaderCacheKib);
  EXPECT_EQ(read_on_snapshot(*state, seat_of).value_or(Seat{}).raw, first.raw) << "the main reader again";

  // A read of rows goes apart: on the other reader, while the main one
  // is idle, and again on it the next time; the daily reads keep the main.
  const Seat row_read = read_on_snapshot(*state, seat_of, ReadHold::Rows).value_or(Seat{});
  EXPECT_EQ(row_read.raw, beside.raw);
  EXPECT_EQ(read_on_snapshot(*state, seat_of).value_or(Seat{}).raw, first.raw);
  EXPECT_EQ(read_on_snapshot(*state, seat_of, ReadHold::Rows).value_or(Seat{}).raw, beside.raw);

  // The main reader taken while another read is on the pool reads with a
  // spare's cache, and with its own again once it reads alone.
  holding = 0;
  std::atomic<bool> release_apart{false};
  std::thread apart_read([&] {
    (void)read_on_snapshot(
        *state,
        [&](DbConn& conn) -> Result<Seat> {
          ++holding;
          while (!release_apart) std::this_thread::sleep_for(std::chrono::milliseconds(5));
          return seat_of(conn);
        },
        ReadHold::Rows);
  });
  wait_holding(1);
  const Seat main_beside = read_on_snapshot(*state, seat_of).value_or(Seat{});
  release_apart = true;
  apart_read.join();
  EXPECT_EQ(main_beside.raw, first.raw);
  EXPECT_EQ(main_beside.cache, -kSideReaderCacheKib);
  EXPECT_EQ(read_on_snapshot(*state, seat_of).value_or(Seat{}).cache, -kMainReaderCacheKib);

  state->side_readers.statistics_refreshed();
  EXPECT_FALSE(state->side_readers.has(ReaderRole::Main));
  (void)read_on_snapshot(*state, seat_of);
  EXPECT_TRUE(state->side_readers.has(ReaderRole::Main));
  EXPECT_EQ(read_on_snapshot(*state, seat_of).value_or(Seat{}).cache, -kMainReaderCacheKib);
}

// A route whose read visited thousands of pages takes the wide reader (the
// large cache, apart from the main one) from then on; the others keep the
// main reader, and a read of rows takes neither. Pages found in the
// cache count as visited: a warm read marks its route wide too.
TEST_F(ReadSnapshot, AWideRouteTakesTheWideReader) {
  // 5,000 rows of a page each: a scan visits more than kWideReadPages pages.
  open_state(
      "PRAGMA journal_mode=WAL; CREATE TABLE t(x); INSERT INTO t VALUES (1); CREATE TABLE big(b);"
      "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 5000) "
      "INSERT INTO big SELECT zeroblob(3500) FROM c;");
  struct Seat {
    sqlite3* raw = nullptr;
    std::int64_t cache = 0;
  };
  const auto seat_of = [](const char* sql) {
    return [sql](DbConn& conn) -> Result<Seat> {
      if (auto read = conn.query_int(sql); !read) return fail(read.error());
      auto cache = conn.query_int("PRAGMA cache_size");
      if (!cache) return fail(cache.error());
      return Seat{conn.raw(), cache->value_or(0)};
    };
  };
  const auto small = seat_of("SELECT count(*) FROM t");
  const auto scan = seat_of("SELECT sum(length(b)) FROM big");
  const auto read = [&](auto& work, ReadHabit* habit, ReadHold hold = ReadHold::Brief) {
    return read_on_snapshot(*state, work, hold, habit).value_or(Seat{});
  };

  ReadHabit daily, report;
  (void)read(small, &daily);  // opened for it, its cache grown at its next read
  const Seat main = read(small, &daily);
  EXPECT_EQ(main.cache, -kMainReaderCacheKib);
  // Its first scan runs where a route without a mark runs: on the main reader.
  EXPECT_EQ(read(scan, &report).raw, main.raw);
  EXPECT_EQ(report.want(), ReaderWant::Wide);
  EXPECT_EQ(daily.want(), ReaderWant::Main);
  const Seat wide = read(scan, &report);  // opened for it, its cache grown at its next read
  EXPECT_NE(wide.raw, main.raw);
  EXPECT_TRUE(state->side_readers.has(ReaderRole::Wide));
  for (int round = 0; round < 2; ++round) {
    const Seat again = read(scan, &report);
    EXPECT_EQ(again.raw, wide.raw) << round;
    EXPECT_EQ(again.cache, -kWideReaderCacheKib) << round;
    EXPECT_EQ(read(small, &daily).raw, main.raw) << round;
    EXPECT_EQ(read(small, nullptr).raw, main.raw) << round;
    const Seat apart = read(small, nullptr, ReadHold::Rows);
    EXPECT_NE(apart.raw, main.raw) << round;
    EXPECT_NE(apart.raw, wide.raw) << round;
    EXPECT_EQ(apart.cache, -kSideReaderCacheKib) << round;
  }
  EXPECT_EQ(daily.want(), ReaderWant::Main) << "a small read never marks its route";
  // The main reader holds the table's pages now: a new route scanning it
  // reads none of them from the file and is marked all the same.
  ReadHabit warm;
  (void)read(scan, nullptr);
  EXPECT_EQ(read(scan, &warm).raw, main.raw);
  EXPECT_EQ(warm.want(), ReaderWant::Wide);

  // The wide reader closed (a statistics refresh): the route's next read
  // opens another, which becomes the wide one.
  state->side_readers.statistics_refreshed();
  EXPECT_FALSE(state->side_readers.has(ReaderRole::Wide));
  (void)read(small, &report);
  EXPECT_TRUE(state->side_readers.has(ReaderRole::Wide));
  EXPECT_EQ(read(small, &report).cache, -kWideReaderCacheKib);
}

// The shop's row the record store keeps on a connection is forgotten at each
// read: a kept reader never answers with the row of its earlier moment.
TEST(ReadSnapshotKeptRows, AKeptReaderReadsTheShopRowAgain) {
  TempDir dir;
  auto state = std::make_shared<AppState>();
  state->db_path = dir.path / "mirel.db";
  state->db = open_synced_copy(*state->db_path);
  ASSERT_TRUE(state->db.is_open());
  state->db_key = SecretText(db_template().key);
  ASSERT_TRUE(insert_row(state->db, "Shops", Json{{"shopId", "S"}, {"shopName", "Cũ"}}));
  auto shop_name = [&] {
    return read_on_snapshot(*state, [](DbConn& conn) -> Result<std::string> {
      // Twice in one read: the second answer comes from the kept row.
      for (int i = 0; i < 2; ++i) {
        auto rows = select_rows(conn, "Shops", StoreQuery{.limit = 1, .filters = {StoreFilter::Eq("shopId", "S")}});
        if (!rows) return fail(rows.error());
        if (i == 1) return rows->at(0).value("shopName", "");
      }
      return std::string();
    });
  };
  EXPECT_EQ(shop_name().value_or("?"), "Cũ");
  ASSERT_TRUE(update_rows(state->db, "Shops", Json{{"shopName", "Mới"}}, {StoreFilter::Eq("shopId", "S")}));
  EXPECT_EQ(shop_name().value_or("?"), "Mới");
  EXPECT_EQ(state->side_readers.idle(), 1u);
}

}  // namespace
}  // namespace mirel::test
