#pragma once
// The side readers: second connections to the live database for reads that
// must not hold the database lock (a report's, an export's, a copy's), and
// the data files' hold every user of one keeps (store/reader_gate.hpp).
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <utility>

#include "store/app_state.hpp"
#include "store/db.hpp"

namespace mirel {

// The database key (none when the store has none), for a connection to be
// opened off the lock. AppState::db_key never changes after the store opens,
// so no lock is taken. The caller wipes it (OPENSSL_cleanse) when done.
std::optional<std::string> copy_db_key(AppState& state);

// The shared hold on the database file and the image folder
// (AppState::data_files_mutex) that every user of open_side_reader, and any
// work on the image folder outside the database mutex, keeps for as long as
// it works: a swap of the data waits until none is held. Take it before the
// database lock.
std::shared_lock<SwapFirstMutex> share_data_files(AppState& state);
// share_data_files for a request: at once when no swap holds or waits for
// the files, else in their line (WaitRoom::Duty) until the swap ends, at
// most until the request's deadline (store/request_waits.hpp);
// store_busy_error() when no seat was free or the swap did not end in time.
Result<std::shared_lock<SwapFirstMutex>> share_data_files_for_request(AppState& state);

// A second connection to the live database, opened like the server's own
// (open_encrypted with the state's key), for reads that must not hold
// the database lock: each statement, or each transaction it opens, reads a
// committed snapshot while requests go on writing. Its page cache is small
// (a copy or a check visits each page once). Gives none when the state
// has no database path or the database does not use write-ahead logging
// (a reader's transaction would then hold up every commit); the caller then works on
// the live connection under the lock. Takes no lock: the key is read as
// copy_db_key reads it, so a caller that must not wait behind an import's
// hold of the lock (the checkpointer) opens one too. A wrong key is the
// open's error. The caller holds share_data_files for the connection's life.
Result<std::optional<DbConn>> open_side_reader(AppState& state);

// One read's use of a side reader of the state's pool (AppState::side_readers,
// store/side_reader_pool.hpp), holding the data files shared
// (share_data_files_for_request) for as long as it lives, then passing the
// readers' gate as a read of `hold` (AppState::reader_gate,
// store/reader_gate.hpp: it waits while the checkpointer has it closed),
// then taking a slot (after the gate, so a read waiting there holds none)
// for the reader `want` names (SideReaderPool::take; a row read's always
// apart). Every wait is in a line against the request's one deadline
// (store/request_waits.hpp); one that passes it is store_busy_error().
// It reuses the reader the slot keeps, else opens one there
// (open_side_reader, with the pool's page cache and no writes allowed: a
// write on it fails instead of bypassing the lock).
// conn() is null when no side reader can be had (no database path, no
// write-ahead log, the open failed), or when a brief read found the
// readers' room full (WaitRoom::Reader): the caller then reads on the live
// connection in the database lock's line, and no gate is passed. On
// destruction the slot goes back, its reader kept for the next read unless
// left inside a transaction or opened before the latest planner statistics.
class SideReaderLease {
 public:
  SideReaderLease(SideReaderLease&& o) noexcept
      : files_(std::move(o.files_)),
        pass_(std::move(o.pass_)),
        pool_(std::exchange(o.pool_, nullptr)),
        want_(o.want_),
        reader_(std::move(o.reader_)) {
    o.reader_.reset();
  }
  SideReaderLease& operator=(SideReaderLease&&) = delete;
  ~SideReaderLease();
  DbConn* conn() { return reader_ ? &reader_->conn : nullptr; }

 private:
  friend Result<SideReaderLease> lease_side_reader(AppState& state, ReadHold hold, ReaderWant want);
  explicit SideReaderLease(std::shared_lock<SwapFirstMutex> files) : files_(std::move(files)) {}
  std::shared_lock<SwapFirstMutex> files_;
  std::optional<ReaderGate::Pass> pass_;
  SideReaderPool* pool_ = nullptr;
  ReaderWant want_ = ReaderWant::Main;
  std::optional<SideReaderPool::Reader> reader_;
};
Result<SideReaderLease> lease_side_reader(AppState& state, ReadHold hold = ReadHold::Brief,
                                          ReaderWant want = ReaderWant::Main);

// The data files held alone, for a swap of the data: waits until no side
// reader, copy or image clean-up holds them (share_data_files), then closes
// the readers the pool keeps, so that none reads the replaced file and the
// swap has the file to itself. Take it before the database lock.
std::unique_lock<SwapFirstMutex> own_data_files(AppState& state);

}  // namespace mirel
