#pragma once
// The long reads a clean stop ends, per store (AppState::long_reads): a
// backup's copy holds a snapshot of the database for as long as it writes
// its file (minutes on a large shop), an export for as long as it reads its
// rows; while they do, the write-ahead log cannot be checkpointed to its end
// and cut. A long read registers its connection for its whole run
// (LongRead); the stop interrupts every one registered, and each that
// begins after, so their statements fail with SQLITE_INTERRUPT and they let
// their snapshots go.
#include <atomic>
#include <chrono>
#include <mutex>
#include <vector>

#include "base/api_error.hpp"
#include "store/db.hpp"

namespace mirel {

class LongReads {
 public:
  // True once the stop has begun (interrupt() or end()).
  bool stop_begun() const { return stopping_.load(); }
  // Begins the stop without waiting: interrupts every registered connection
  // once. The stop's watcher calls it as soon as the signal comes, and again
  // every few milliseconds (an interrupt given between two statements is
  // lost), so a backup or an export that runs inside a request ends before
  // the server waits for its request.
  void interrupt();
  // Begins the stop: interrupts every registered connection, again every few
  // milliseconds, until none is left or `wait` has passed. Gives true when
  // none is left.
  bool end(std::chrono::milliseconds wait);

 private:
  friend class LongRead;
  // Interrupts every registered connection; gives how many there are.
  std::size_t interrupt_all();

  std::atomic<bool> stopping_{false};
  // The registered connections. The mutex is held while one is interrupted
  // and while one leaves, so none is interrupted once its LongRead is gone
  // (sqlite3_interrupt must not meet a connection that closes).
  std::mutex mutex_;
  std::vector<sqlite3*> reads_;
};

// While it lives, `conn` is interrupted by the stop of `reads`. Made after
// the stop has begun, it interrupts its connection at once (and the stop
// goes on doing so); the caller should check stop_begun() before its work
// anyway.
class LongRead {
 public:
  LongRead(LongReads& reads, DbConn& conn);
  ~LongRead();
  LongRead(const LongRead&) = delete;
  LongRead& operator=(const LongRead&) = delete;

 private:
  LongReads& reads_;
  sqlite3* conn_;
};

// The error a long read gives when the stop ended it.
ApiError stop_interrupted_error();

}  // namespace mirel
