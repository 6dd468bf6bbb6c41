#pragma once
// Long reads (the workbook exports) on a connection of their own inside one
// read transaction, so what they read is the shop at one committed moment
// while requests go on writing (the database keeps a write-ahead log); the
// database lock is taken only to read the key (open_side_reader). The reads
// themselves are unchanged: they take the connection as they would take the
// live one under the lock.
#include <type_traits>
#include <utility>

#include "store/app_state.hpp"
#include "store/db.hpp"
#include "store/snapshot.hpp"

namespace mirel {

// Runs `read(DbConn&)` on the side connection inside a read transaction that
// is rolled back afterwards (it writes nothing), holding the data files
// shared (share_data_files) for the connection's life so a swap of the data
// waits for it. When no side connection can be had (no database path, no
// write-ahead log) it runs under the database lock on the live connection,
// as before. Gives what `read` gives; a failure to open the connection or
// begin the transaction as its error.
template <class Read>
auto read_on_snapshot(AppState& state, Read&& read) -> std::invoke_result_t<Read&, DbConn&> {
  auto files = share_data_files(state);
  auto reader = open_side_reader(state);
  if (!reader) return std::unexpected(std::move(reader.error()));
  if (!*reader) {
    auto db = lock_database(state);
    return read(*db);
  }
  auto snapshot = Transaction::begin(**reader);
  if (!snapshot) return std::unexpected(std::move(snapshot.error()));
  return read(**reader);
}

}  // namespace mirel
