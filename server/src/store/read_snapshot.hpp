#pragma once
// Where the snapshot reads (the reports, the tax books, the statements, a
// workbook job's rows) run: on a side reader of the state's pool
// (lease_side_reader, store/side_reader.hpp) inside one read transaction, so
// what they read is the shop at one committed moment while sales go on being
// written (the database keeps a write-ahead log); a reader opens without the
// database lock (AppState::db_key is set once before any read), and a read
// takes that lock only when no side reader can be had. The reads themselves
// take the connection as they would take the live one under the lock.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

#include "base/phase_clock.hpp"
#include "store/app_state.hpp"
#include "store/db.hpp"
#include "store/side_reader.hpp"

namespace mirel {

// What the reads of one route have visited, for the reader its next reads
// ask the pool for (ReaderWant, store/side_reader_pool.hpp): a read that
// visited more than kWideReadPages pages of its reader's cache (found there
// or read from the file) marks its route wide, and from then on the route's
// reads take the wide reader, so a year's report neither churns the daily
// pages' main reader nor loses its own pages to them; the mark stays. Pages
// visited, not pages read: a report whose pages the report before it left
// in the cache still visits them all, and is as wide as when it read them.
// Shared by the route's requests (the mark is atomic).
inline constexpr std::int64_t kWideReadPages = 4096;
class ReadHabit {
 public:
  ReaderWant want() const { return wide_.load(std::memory_order_relaxed) ? ReaderWant::Wide : ReaderWant::Main; }
  void visited(std::int64_t pages) {
    if (pages > kWideReadPages) wide_.store(true, std::memory_order_relaxed);
  }

 private:
  std::atomic<bool> wide_{false};
};

// Counts, for the phase clock (base/phase_clock.hpp), the pages `conn` reads
// into its page cache from the file while it lives (each one decrypted: a
// reader's cache is dropped at its first read after another connection's
// commit), and, for `habit` when there is one, the pages it visits. Costs a
// test of a flag while the clock is off and no habit is kept.
class PagesReadCount {
 public:
  explicit PagesReadCount(DbConn& conn, ReadHabit* habit = nullptr);
  ~PagesReadCount();
  PagesReadCount(const PagesReadCount&) = delete;
  PagesReadCount& operator=(const PagesReadCount&) = delete;

 private:
  DbConn* conn_;  // null while the clock is off and no habit is kept
  bool clock_;
  ReadHabit* habit_;
};

// Fixes the moment of the read transaction just begun on `conn` with its
// first read, the cheapest there is (the schema cookie on page 1, which
// every read transaction reads anyway): from here it holds its snapshot of
// the log. Gives the read's error.
Status fix_snapshot_moment(DbConn& conn);

// Where a read of rows runs: on the log (a snapshot, as any read), or off it
// on a frozen view when one comes in time (an export's rows, read for up to
// minutes on a large shop; a read that must answer within moments, the
// sales screen's catalogue, stays on the log rather than wait for a view).
enum class ReadPlace { Log, FrozenView };

// How long a read of rows waits for a frozen view: the checkpointer's next
// restart of the log, made due by the want (how soon one comes:
// docs/frame/store.md, "Frozen views").
inline constexpr std::chrono::milliseconds kFrozenViewWait{4000};

// Where one read_on_snapshot's rows come from, for as long as it lives: for
// a read of ReadPlace::FrozenView, a connection of its own on a frozen view
// of the database (store/frozen_view.hpp: off the log, so the log starts
// over beside it), the data files held shared; else, or when no view came
// within kFrozenViewWait, a side reader leased (lease_side_reader) inside a
// read transaction begun with no row kept (Transaction::begin) and its
// moment fixed (fix_snapshot_moment, then the test hook at
// TestHook::SnapshotRead, base/test_hook.hpp), rolled back before the
// reader goes back; or, when no side reader can be had, the database lock
// on the live connection. It never moves: the transaction points at the
// reader the lease holds.
class SnapshotSource {
 public:
  SnapshotSource() = default;
  SnapshotSource(const SnapshotSource&) = delete;
  SnapshotSource& operator=(const SnapshotSource&) = delete;
  // Opens the source; its errors are read_on_snapshot's.
  Status take(AppState& state, ReadHold hold, ReaderWant want, ReadPlace place = ReadPlace::Log);
  DbConn& conn() { return frozen_ ? *frozen_ : live_ ? **live_ : *lease_->conn(); }

 private:
  // A read of rows on a frozen view; false when none came (the caller then
  // opens the source as any read).
  Result<bool> take_frozen(AppState& state);

  // Declared in the order they are taken: destroyed the other way round.
  std::optional<std::shared_lock<SwapFirstMutex>> frozen_files_;
  std::optional<DbConn> frozen_;
  std::optional<SideReaderLease> lease_;
  std::optional<Transaction> snapshot_;
  std::optional<DbLock> live_;
};

// Runs `read(DbConn&)` on a side reader inside a read transaction that is
// rolled back afterwards (it writes nothing; a write on the reader fails),
// holding the data files shared (share_data_files) so a swap of the data
// waits for it. The transaction begins with no row kept from the reader's
// earlier reads (Transaction::begin), and the reader goes back to the pool
// after the rollback. Waits for a free reader when all are in use, never for
// the database lock. When no side reader can be had (no database path, no
// write-ahead log, the open failed) it runs under the database lock on the
// live connection, which every read can have. The read passes the readers'
// gate as a read of `hold` (store/reader_gate.hpp: Rows for an export's
// rows). Gives what
// `read` gives; a failure to begin the transaction as its error, and a wait
// that gave up (lease_side_reader, lock_database_for_request) as
// store_busy_error(). A read of a route that keeps a ReadHabit takes the
// reader the habit asks for and tells it the pages it visited. A read of
// ReadPlace::FrozenView reads off the log when a view comes (SnapshotSource).
template <class Read>
auto read_on_snapshot(AppState& state, Read&& read, ReadHold hold = ReadHold::Brief, ReadHabit* habit = nullptr,
                      ReadPlace place = ReadPlace::Log) -> std::invoke_result_t<Read&, DbConn&> {
  SnapshotSource source;
  if (Status taken = source.take(state, hold, habit ? habit->want() : ReaderWant::Main, place); !taken)
    return std::unexpected(std::move(taken.error()));
  PagesReadCount counted(source.conn(), habit);
  return read(source.conn());
}

}  // namespace mirel
