#include "store/app_state.hpp"

#include <openssl/crypto.h>

#include "store/request_waits.hpp"

namespace mirel {

void SecretText::wipe() {
  if (!value_.empty()) OPENSSL_cleanse(value_.data(), value_.size());
  value_.clear();
  value_.shrink_to_fit();
}

void DutyTurn::raise() {
  std::lock_guard lock(mutex_);
  ++raised_;
}

void DutyTurn::lower() {
  {
    std::lock_guard lock(mutex_);
    --raised_;
  }
  lowered_.notify_all();
}

bool DutyTurn::wait_lowered(std::chrono::steady_clock::time_point deadline) {
  std::unique_lock lock(mutex_);
  return lowered_.wait_until(lock, deadline, [this] { return raised_.load() == 0; });
}

DbLock lock_database_before_requests(AppState& state) {
  std::unique_lock lock(state.db_mutex, std::defer_lock);
  {
    DutyTurn::Raised turn(state.duty_turn);
    lock.lock();
  }
  return DbLock(std::move(lock), state.db);
}

Result<DbLock> lock_database_for_request(AppState& state) {
  std::unique_lock lock(state.db_mutex, std::defer_lock);
  if (state.duty_turn.raised() || !lock.try_lock()) {
    WaitSeat seat = take_wait_seat(WaitRoom::Database);
    if (!seat) return fail(store_busy_error());
    const auto deadline = std::chrono::steady_clock::now() + longest_request_wait();
    if (!state.duty_turn.wait_lowered(deadline) || !lock.try_lock_until(deadline)) return fail(store_busy_error());
  }
  return DbLock(std::move(lock), state.db);
}

}  // namespace mirel
