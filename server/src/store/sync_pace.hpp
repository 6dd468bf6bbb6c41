#pragma once
// The database file's syncs in pieces during a checkpoint pass. A pass copies
// every frame it may into the file in one call: thousands of pages scattered
// over it, left in the page cache, whose one sync then holds the disk for as
// long as they take to write (docs/frame/store.md, "Checkpoints", has the
// figures). A request that reads a page the page cache let go waits behind
// that whole sync. Inside a SyncPace the thread's writes to a database
// file are synced every kSyncPaceBytes, so no sync it makes holds the disk for
// longer than those take: the same pages written, the same total time, in
// short pieces a read can come between.
#include <sqlite3.h>

#include <cstdint>

namespace mirel {

// The most bytes a paced thread writes to a database file between two syncs
// of it: 256 pages of 4 KiB, a sync short enough for a read to come
// between two.
inline constexpr std::int64_t kSyncPaceBytes = 1 << 20;

// Paces the current thread's writes to database files while it lives. Not
// for a copy under the database lock: a sync there would hold every request
// waiting for the lock.
class SyncPace {
 public:
  SyncPace();
  ~SyncPace();
  SyncPace(const SyncPace&) = delete;
  SyncPace& operator=(const SyncPace&) = delete;
};

// Called by the process's file layer after each write of `amount` bytes to
// the database file `real` (SQLite's own file): outside a SyncPace nothing;
// inside one, a sync of the file once kSyncPaceBytes were written to it since
// the last. Gives the sync's failure: the write then fails, so that the pass
// fails instead of a later sync of the same pages passing (the kernel reports
// a failed write-back once).
int after_database_write(sqlite3_file* real, int amount);

// The syncs SyncPace made in this process (for the tests).
std::int64_t paced_syncs_made();

}  // namespace mirel
