/*
 * A flag and a time limit make SQLite's commit hook block. The hook returns 0 after either
 * outcome, so a hold delays a commit and never refuses it.
 */
#include "store/commit_hold.hpp"

namespace mirel {

void CommitHold::hold(std::chrono::milliseconds most) {
  std::lock_guard lock(mutex_);
  most_.store(most.count());
  held_.store(true);
}

void CommitHold::release() {
  {
    // Cleared under the mutex, so a waiter between its check and its sleep can't miss the notify.
    std::lock_guard lock(mutex_);
    held_.store(false);
  }
  ended_.notify_all();
}

void CommitHold::wait() {
  if (!held_.load()) return;
  std::unique_lock lock(mutex_);
  ended_.wait_for(lock, std::chrono::milliseconds(most_.load()), [&] { return !held_.load(); });
}

int CommitHold::before_commit(void* self) {
  static_cast<CommitHold*>(self)->wait();
  return 0;  // the commit goes on
}

void CommitHold::install(DbConn& conn) {
  if (conn.is_open()) sqlite3_commit_hook(conn.raw(), &CommitHold::before_commit, this);
}

void CommitHold::remove(DbConn& conn) {
  if (conn.is_open()) sqlite3_commit_hook(conn.raw(), nullptr, nullptr);
}

}  // namespace mirel
