/*
 * Keeps the connections in long reads in one list, which a stop interrupts under the mutex until
 * the reads have taken themselves off it.
 */
#include "store/long_reads.hpp"

#include <algorithm>
#include <thread>

namespace mirel {

std::size_t LongReads::interrupt_all() {
  std::lock_guard lock(mutex_);
  for (sqlite3* conn : reads_) sqlite3_interrupt(conn);
  return reads_.size();
}

void LongReads::interrupt() {
  stopping_.store(true);
  (void)interrupt_all();
}

bool LongReads::end(std::chrono::milliseconds wait) {
  stopping_.store(true);
  const auto until = std::chrono::steady_clock::now() + wait;
  while (interrupt_all() > 0) {
    // Checked after a pass, so even a zero wait interrupts each read once.
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

LongRead::LongRead(LongReads& reads, DbConn& conn) : reads_(reads), conn_(conn.raw()) {
  std::lock_guard lock(reads_.mutex_);
  reads_.reads_.push_back(conn_);
  // The stop sets the flag before it takes the mutex, so a read registering now is either in the
  // list it walks or sees the flag here.
  if (reads_.stopping_.load()) sqlite3_interrupt(conn_);
}

LongRead::~LongRead() {
  std::lock_guard lock(reads_.mutex_);
  auto& all = reads_.reads_;
  if (auto it = std::find(all.begin(), all.end(), conn_); it != all.end()) all.erase(it);
}

ApiError stop_interrupted_error() { return ApiError::db(DbError{SQLITE_INTERRUPT, "Server đang dừng"}); }

}  // namespace mirel
