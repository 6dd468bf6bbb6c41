#pragma once
// The long reads a clean stop ends: a backup's copy holds a snapshot of the
// database for as long as it writes its file (minutes on a large shop), and
// while it does, the write-ahead log cannot be checkpointed to its end and
// cut. A long read registers its connection for its whole run (LongRead);
// the stop (end_long_reads) interrupts every one registered, and each that
// begins after, so their statements fail with SQLITE_INTERRUPT and they let
// their snapshots go. Process-wide, as the stop is.
#include <chrono>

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

// True once end_long_reads has been called.
bool stop_begun();

// Begins the stop: interrupts every registered connection, again every few
// milliseconds (an interrupt given between two statements is lost), until
// none is left or `wait` has passed. Gives true when none is left.
bool end_long_reads(std::chrono::milliseconds wait);

}  // namespace mirel
