#pragma once
// The one application state shared by every handler, listener and job.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "base/json.hpp"
#include "platform/file_lock.hpp"
#include "store/commit_hold.hpp"
#include "store/db.hpp"
#include "store/long_reads.hpp"
#include "store/reader_gate.hpp"
#include "store/request_waits.hpp"
#include "store/side_reader_pool.hpp"

namespace mirel {

class SideCheckpointer;

// Consecutive wrong PINs and the instant before which unlocks are refused.
struct UnlockThrottle {
  std::uint32_t failures = 0;
  std::optional<std::chrono::steady_clock::time_point> locked_until;
};

// A reply-cache entry of request de-duplication.
struct TxCacheEntry {
  std::chrono::steady_clock::time_point started;
  std::optional<Json> body;  // absent while the first request still runs
};

// Text whose bytes are overwritten with zeros before its memory is released.
class SecretText {
 public:
  SecretText() = default;
  explicit SecretText(std::string s) : value_(std::move(s)) {}
  SecretText(const SecretText&) = delete;
  SecretText& operator=(const SecretText&) = delete;
  SecretText(SecretText&& o) noexcept : value_(std::move(o.value_)) { o.wipe(); }
  SecretText& operator=(SecretText&& o) noexcept {
    wipe();
    value_ = std::move(o.value_);
    o.wipe();
    return *this;
  }
  ~SecretText() { wipe(); }
  const std::string& value() const { return value_; }
  bool empty() const { return value_.empty(); }
  void wipe();

 private:
  std::string value_;
};

// The database lock's line (store/request_waits.hpp, steps 3-4): the
// requests waiting for AppState::db_mutex, in order of arrival, the first
// of them waiting for the mutex itself; a store duty whose wait keeps
// requests waiting (a swap of the data holds the data files meanwhile)
// raises the line's turn while it asks (lock_database_before_requests), so
// it waits only for the holder of the moment and the request already first.
// Its mutex is held for a moment only, never while waiting for db_mutex.
struct LockLine {
  std::mutex mutex;
  WaitLine line;  // under mutex
};

// The LogRestartHolds of a store (store/checkpointer.hpp) and their line:
// a new hold waits while the restart has its turn (the line's turn raised).
struct LogRestartHolds {
  std::mutex mutex;
  WaitLine line;  // under mutex
  int count = 0;  // under mutex
};

// Each field says what guards it: a lock, or that it is set before the
// first request and never changes (the store's open, lib/startup.cpp, fills
// those before any request, listener or duty can see the state).
struct AppState {
  // Member order matters for release: members are destroyed in reverse, so
  // the connection closes first, then the key is wiped, then the lock file
  // closes (the single-instance lock outlives the open database).
  // Set at the open and never changed: the single-instance lock, the
  // folders, the database's path and key. A restore or a reset swaps the
  // file at the same path with the same key; every reader reads them
  // without a lock (copy_db_key, the backups, the checkpointer).
  platform::FileLock lock_file;
  std::filesystem::path images_dir;
  std::filesystem::path exports_dir;
  std::optional<std::filesystem::path> db_path;
  SecretText db_key;

  // The live connection, used only under db_mutex (DbLock). Timed, so that
  // a request's wait for it is bounded (lock_database_for_request).
  std::timed_mutex db_mutex;
  DbConn db;
  // The requests waiting for db_mutex, and a duty's turn ahead of them.
  LockLine lock_line;
  // The checkpointer whose hooks the live connection carries, while it
  // lives (set and cleared by it under db_mutex): a swap of the data puts
  // them on the connection it opens (put_checkpointer_hooks).
  SideCheckpointer* checkpointer = nullptr;

  // The side readers of the snapshot reads (store/read_snapshot.hpp), opened on
  // first use and kept; closed before the live connection. Guarded by the
  // pool's own mutex.
  SideReaderPool side_readers;

  // The database file and the image folder themselves: held shared by work
  // that uses them outside the database mutex (a second connection to the
  // file, a clean-up of images), held alone by a swap of the data, which no
  // new sharer passes once it waits (store/reader_gate.hpp). Taken before
  // the database mutex, never while holding it, and never twice.
  SwapFirstMutex data_files_mutex;

  // The gate the side readers' reads pass while they hold a snapshot of the
  // log; the checkpointer closes it when reads hold its restart back.
  // Guarded by its own mutex.
  ReaderGate reader_gate;

  // The checkpointer's hold on the live connection's commits
  // (store/checkpointer.hpp; its own mutex), and the holds that keep it
  // from restarting the log (LogRestartHold: a backup's copy; their own
  // mutex).
  CommitHold commit_hold;
  LogRestartHolds restart_holds;
  // The backup jobs' shares of the data files a swap waits beside (BackupJobShare,
  // store/database_copy.hpp: a backup writing its file). Atomic.
  std::atomic<int> backup_job_shares{0};

  // The long reads a clean stop interrupts (a backup's copy, an export).
  // Guarded by its own mutex.
  LongReads long_reads;

  // The live session tokens: under tokens_mutex, never held with db_mutex.
  std::mutex tokens_mutex;
  std::unordered_set<std::string> tokens;

  // The PIN unlock's throttle: under throttle_mutex.
  std::mutex throttle_mutex;
  UnlockThrottle unlock_throttle;

  // The replies of request de-duplication (the txid layer): under tx_mutex.
  std::mutex tx_mutex;
  std::unordered_map<std::string, TxCacheEntry> tx_cache;
};

using AppStatePtr = std::shared_ptr<AppState>;

// Exclusive use of the connection for a whole unit of work, which starts
// with no row kept from an earlier one (store/row_cache.hpp).
class DbLock {
 public:
  explicit DbLock(AppState& state) : DbLock(std::unique_lock(state.db_mutex), state.db) {}
  DbLock(DbLock&&) = default;
  DbLock& operator=(DbLock&&) = default;
  // Out of line: inlined where a road passes an empty std::optional<DbLock>
  // by value (run_write_operation's std::nullopt), GCC's optimiser loses
  // track of the empty optional and warns that the lock's owns flag may be
  // read uninitialised (-Wmaybe-uninitialized, a false alarm).
  ~DbLock();
  DbConn& conn() { return *conn_; }
  DbConn* operator->() { return conn_; }
  DbConn& operator*() { return *conn_; }

 private:
  friend Result<DbLock> lock_database_for_request(AppState& state);
  DbLock(std::unique_lock<std::timed_mutex> lock, DbConn& conn) : lock_(std::move(lock)), conn_(&conn) {
    forget_kept_rows(conn);
  }
  friend DbLock lock_database_before_requests(AppState& state);
  std::unique_lock<std::timed_mutex> lock_;
  DbConn* conn_;
};

// The lock, however long it takes: for the store's own duties (the
// checkpointer, a restore's swap, a clean stop), which must have it.
inline DbLock lock_database(AppState& state) { return DbLock(state); }

// The lock, however long it takes, with the lock line's turn raised while
// it waits (LockLine): for a duty whose wait keeps requests waiting (a swap of
// the data holds the data files meanwhile).
DbLock lock_database_before_requests(AppState& state);

// The lock for a request: at once when it is free and nobody waits for it,
// else in the lock's line (WaitRoom::Lock, LockLine) until it is first and
// no duty's turn is raised, then for the lock itself, all by the request's
// deadline (store/request_waits.hpp); store_busy_error() when no seat was
// free or the lock did not come in time.
Result<DbLock> lock_database_for_request(AppState& state);

}  // namespace mirel
