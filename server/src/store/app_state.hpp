#pragma once
// The one application state shared by every handler, listener and job.
#include <atomic>
#include <chrono>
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

struct AppState {
  // Member order matters for release: members are destroyed in reverse, so
  // the connection closes first, then the key is wiped, then the lock file
  // closes (the single-instance lock outlives the open database).
  platform::FileLock lock_file;
  std::filesystem::path images_dir;
  std::filesystem::path exports_dir;
  std::optional<std::filesystem::path> db_path;
  SecretText db_key;

  std::mutex db_mutex;
  DbConn db;

  // The side readers of long reads (store/read_snapshot.hpp), opened on
  // first use and kept; closed before the live connection.
  SideReaderPool side_readers;

  // The database file and the image folder themselves: held shared by work
  // that uses them outside the database mutex (a second connection to the
  // file, a clean-up of images), held alone by a swap of the data, which no
  // new sharer passes once it waits (store/reader_gate.hpp). Taken before
  // the database mutex, never while holding it, and never twice.
  SwapFirstMutex data_files_mutex;

  // The gate the side readers' reads pass while they hold a snapshot of the
  // log; the checkpointer closes it when reads hold its restart back.
  ReaderGate reader_gate;

  // The checkpointer's hold on the live connection's commits
  // (store/checkpointer.hpp), and the holds that keep it from restarting the
  // log (LogRestartHold: a backup's copy).
  CommitHold commit_hold;
  std::atomic<int> log_restart_holds{0};

  // The long reads a clean stop interrupts (a backup's copy, an export).
  LongReads long_reads;

  std::mutex tokens_mutex;
  std::unordered_set<std::string> tokens;

  std::mutex throttle_mutex;
  UnlockThrottle unlock_throttle;

  std::mutex tx_mutex;
  std::unordered_map<std::string, TxCacheEntry> tx_cache;
};

using AppStatePtr = std::shared_ptr<AppState>;

// Exclusive use of the connection for a whole unit of work, which starts
// with no row kept from an earlier one (store/row_cache.hpp).
class DbLock {
 public:
  explicit DbLock(AppState& state) : lock_(state.db_mutex), conn_(&state.db) { forget_kept_rows(state.db); }
  DbConn& conn() { return *conn_; }
  DbConn* operator->() { return conn_; }
  DbConn& operator*() { return *conn_; }

 private:
  std::unique_lock<std::mutex> lock_;
  DbConn* conn_;
};

inline DbLock lock_database(AppState& state) { return DbLock(state); }

}  // namespace mirel
