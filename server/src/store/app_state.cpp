/*
 * Wipes secrets and hands out the database lock: a duty waits without limit, a request until its
 * deadline.
 */
#include "store/app_state.hpp"

#include <openssl/crypto.h>

#include "store/request_waits.hpp"

namespace mirel {

void SecretText::wipe() {
  // Overwriting comes before clear(), which sets the size to 0 and would leave nothing to cleanse.
  if (!value_.empty()) OPENSSL_cleanse(value_.data(), value_.size());
  value_.clear();
  value_.shrink_to_fit();
}

DbLock::~DbLock() = default;

DbLock lock_database_before_requests(AppState& state) {
  std::unique_lock lock(state.db_mutex, std::defer_lock);
  {
    RaisedTurn turn(state.lock_line.mutex, state.lock_line.line);
    lock.lock();
  }
  return DbLock(std::move(lock), state.db);
}

Result<DbLock> lock_database_for_request(AppState& state) {
  std::unique_lock lock(state.db_mutex, std::defer_lock);
  std::unique_lock in_line(state.lock_line.mutex);
  WaitLine& line = state.lock_line.line;
  if (!line.busy() && lock.try_lock()) return DbLock(std::move(lock), state.db);
  // First in line and no duty's turn raised, then the mutex itself, the
  // place kept meanwhile so that nobody passes.
  const auto deadline = RequestDeadline::current().at();
  // One deadline bounds both waits: with 5 seconds left, 3 spent in line leave 2 for the mutex.
  WaitLine::Place place;
  const Waited waited = line.wait_first(in_line, WaitRoom::Lock, deadline, [] { return true; }, place, false);
  if (waited != Waited::Passed) return fail(store_busy_error());
  in_line.unlock();
  const bool locked = lock.try_lock_until(deadline);
  // The line's mutex is taken again before the place is given up, on timeout too, since the line
  // changes only under it.
  in_line.lock();
  place.left();
  if (!locked) return fail(store_busy_error());
  return DbLock(std::move(lock), state.db);
}

}  // namespace mirel
