#pragma once
// The long reads a clean stop ends: a backup's copy holds a snapshot of the
// database for as long as it writes its file (minutes on a large shop), and
// while it does, the write-ahead log cannot be checkpointed to its end and
// cut. A long read registers its connection for its whole run (LongRead);
// the stop (end_long_reads) interrupts every one registered, and each that
// begins after, so their statements fail with SQLITE_INTERRUPT and they let
// their snapshots go. Process-wide, as the stop is.
#include <chrono>

#include "base/api_error.hpp"
#include "store/db.hpp"

namespace mirel {

// While it lives, `conn` is interrupted by a stop. Made after the stop has
// begun, it interrupts its connection at once (and the stop goes on doing
// so); the caller should check stop_begun() before its work anyway.
class LongRead {
 public:
  explicit LongRead(DbConn& conn);
  ~LongRead();
  LongRead(const LongRead&) = delete;
  LongRead& operator=(const LongRead&) = delete;

 private:
  sqlite3* conn_;
};

// True once the stop has begun (interrupt_long_reads or end_long_reads).
bool stop_begun();

// The error a long read gives when the stop ended it.
ApiError stop_interrupted_error();

// Begins the stop without waiting: interrupts every registered connection
// once. The stop's watcher calls it as soon as the signal comes, and again
// every few milliseconds, so a backup or an export that runs inside a
// request ends before the server waits for its request.
void interrupt_long_reads();

// Begins the stop: interrupts every registered connection, again every few
// milliseconds (an interrupt given between two statements is lost), until
// none is left or `wait` has passed. Gives true when none is left.
bool end_long_reads(std::chrono::milliseconds wait);

}  // namespace mirel
