#include "store/side_reader_pool.hpp"

#include <utility>

namespace mirel {

std::optional<DbConn> SideReaderPool::take() {
  std::unique_lock lock(mutex_);
  freed_.wait(lock, [&] { return in_use_ < slots_; });
  ++in_use_;
  if (idle_.empty()) return std::nullopt;
  DbConn conn = std::move(idle_.back());
  idle_.pop_back();
  return conn;
}

void SideReaderPool::give_back(std::optional<DbConn> conn) {
  // A connection left inside a transaction would pin its snapshot (and hold
  // up the log's checkpoints) until its next use: it is closed here, off the
  // pool's mutex.
  if (conn && (!conn->is_open() || conn->in_transaction())) conn.reset();
  // An idle reader keeps its connection and its prepared statements, not
  // its pages: the process at rest holds only the live connection's cache.
  if (conn) sqlite3_db_release_memory(conn->raw());
  {
    std::lock_guard lock(mutex_);
    --in_use_;
    if (conn) idle_.push_back(std::move(*conn));
  }
  freed_.notify_one();
}

void SideReaderPool::close_idle() {
  std::vector<DbConn> closing;
  {
    std::lock_guard lock(mutex_);
    closing.swap(idle_);
  }
}

std::size_t SideReaderPool::in_use() const {
  std::lock_guard lock(mutex_);
  return in_use_;
}

std::size_t SideReaderPool::idle() const {
  std::lock_guard lock(mutex_);
  return idle_.size();
}

}  // namespace mirel
