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

// The database lock's turn for the store's duties that must not queue
// behind requests (a swap of the data, whose wait holds every read): while
// a duty holds it raised, a request that asks for the lock waits until the
// duty has had the lock before it asks itself (lock_database_for_request).
// The mutex has no order of its own, so without the turn a duty asking
// beside sellers back to back, and beside each read's session check, may
// lose the lock to every new arrival; with it, a duty waits only for the
// holder of the moment and the requests queued before it raised the turn.
// Its own mutex, held for a moment only and never while waiting for
// another lock (a duty lowers the turn once it holds the database lock).
class DutyTurn {
 public:
  // The turn raised for its lifetime (lock_database_before_requests).
  class Raised {
   public:
    explicit Raised(DutyTurn& turn) : turn_(turn) { turn_.raise(); }
    ~Raised() { turn_.lower(); }
    Raised(const Raised&) = delete;
    Raised& operator=(const Raised&) = delete;

   private:
    DutyTurn& turn_;
  };
  // True while a duty waits for the lock (a hint: read without the mutex).
  bool raised() const { return raised_.load() > 0; }
  // Waits until no duty waits, until `deadline` at most; false when one
  // still waits then.
  bool wait_lowered(std::chrono::steady_clock::time_point deadline);

 private:
  void raise();
  void lower();

  std::atomic<int> raised_{0};
  std::mutex mutex_;
  std::condition_variable lowered_;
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
  // Raised by a duty asking for db_mutex before the requests.
  DutyTurn duty_turn;
  // The checkpointer whose hooks the live connection carries, while it
  // lives (set and cleared by it under db_mutex): a swap of the data puts
  // them on the connection it opens (put_checkpointer_hooks).
  SideCheckpointer* checkpointer = nullptr;

  // The side readers of long reads (store/read_snapshot.hpp), opened on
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
  // (store/checkpointer.hpp; its own mutex), and the count of the holds that
  // keep it from restarting the log (LogRestartHold: a backup's copy; an
  // atomic, no lock).
  CommitHold commit_hold;
  std::atomic<int> log_restart_holds{0};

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

// The lock, however long it takes, with the duty's turn raised while it
// waits (DutyTurn): for a duty whose wait keeps requests waiting (a swap of
// the data holds the data files meanwhile).
DbLock lock_database_before_requests(AppState& state);

// The lock for a request: at once when it is free and no duty waits for it,
// else with a seat of WaitRoom::Database, first until no duty waits, then
// for the lock, both within one longest_request_wait()
// (store/request_waits.hpp); store_busy_error() when no seat was free or the
// lock did not come in time.
Result<DbLock> lock_database_for_request(AppState& state);

}  // namespace mirel
