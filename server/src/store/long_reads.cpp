#include "store/long_reads.hpp"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace mirel {

namespace {

std::atomic<bool> stopping{false};

// The registered connections. The mutex is held while one is interrupted
// and while one leaves, so none is interrupted once its LongRead is gone
// (sqlite3_interrupt must not meet a connection that closes).
std::mutex reads_mutex;
std::vector<sqlite3*> reads;

// Interrupts every registered connection; gives how many there are.
std::size_t interrupt_all() {
  std::lock_guard lock(reads_mutex);
  for (sqlite3* conn : reads) sqlite3_interrupt(conn);
  return reads.size();
}

}  // namespace

LongRead::LongRead(DbConn& conn) : conn_(conn.raw()) {
  std::lock_guard lock(reads_mutex);
  reads.push_back(conn_);
  if (stopping.load()) sqlite3_interrupt(conn_);
}

LongRead::~LongRead() {
  std::lock_guard lock(reads_mutex);
  if (auto it = std::find(reads.begin(), reads.end(), conn_); it != reads.end()) reads.erase(it);
}

bool stop_begun() { return stopping.load(); }

ApiError stop_interrupted_error() { return ApiError::db(DbError{SQLITE_INTERRUPT, "Server đang dừng"}); }

void interrupt_long_reads() {
  stopping.store(true);
  (void)interrupt_all();
}

bool end_long_reads(std::chrono::milliseconds wait) {
  stopping.store(true);
  const auto until = std::chrono::steady_clock::now() + wait;
  while (interrupt_all() > 0) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace mirel
