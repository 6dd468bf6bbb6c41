#pragma once
// Where long reads (the reports, the tax books, the statements, a workbook
// job's rows) run: on a side reader of the state's pool (lease_side_reader,
// store/side_reader.hpp) inside one read transaction, so what they read is the
// shop at one committed moment while sales go on being written (the
// database keeps a write-ahead log); the database lock is taken only to read
// the key when a reader is first opened. The reads themselves are unchanged:
// they take the connection as they would take the live one under the lock.
#include <functional>
#include <type_traits>
#include <utility>

#include "store/app_state.hpp"
#include "store/db.hpp"
#include "store/side_reader.hpp"

namespace mirel {

// Fixes the moment of the read transaction just begun on `conn` with its
// first read, the cheapest there is (the schema cookie on page 1, which
// every read transaction reads anyway), then runs the test hook at
// TestHook::SnapshotRead (base/test_hook.hpp).
Status fix_snapshot_moment(DbConn& conn);

// Runs `read(DbConn&)` on a side reader inside a read transaction that is
// rolled back afterwards (it writes nothing; a write on the reader fails),
// holding the data files shared (share_data_files) so a swap of the data
// waits for it. The transaction begins with no row kept from the reader's
// earlier reads (Transaction::begin), and the reader goes back to the pool
// after the rollback. Waits for a free reader when all are in use, never for
// the database lock. When no side reader can be had (no database path, no
// write-ahead log, the open failed) it runs under the database lock on the
// live connection, as before. The read passes the readers' gate as a read
// of `length` (store/reader_gate.hpp: Long for an export's rows). Gives what
// `read` gives; a failure to begin the transaction as its error, and a wait
// that gave up (lease_side_reader, lock_database_for_request) as
// store_busy_error().
template <class Read>
auto read_on_snapshot(AppState& state, Read&& read, ReadLength length = ReadLength::Short)
    -> std::invoke_result_t<Read&, DbConn&> {
  auto leased = lease_side_reader(state, length);
  if (!leased) return std::unexpected(std::move(leased.error()));
  SideReaderLease& reader = *leased;
  if (!reader.conn()) {
    auto db = lock_database_for_request(state);
    if (!db) return std::unexpected(std::move(db.error()));
    return read(**db);
  }
  auto snapshot = Transaction::begin(*reader.conn());
  if (!snapshot) return std::unexpected(std::move(snapshot.error()));
  if (auto fixed = fix_snapshot_moment(*reader.conn()); !fixed) return std::unexpected(std::move(fixed.error()));
  return read(*reader.conn());
}

}  // namespace mirel
