#include "store/app_state.hpp"

#include <openssl/crypto.h>

#include "store/request_waits.hpp"

namespace mirel {

void SecretText::wipe() {
  if (!value_.empty()) OPENSSL_cleanse(value_.data(), value_.size());
  value_.clear();
  value_.shrink_to_fit();
}

Result<DbLock> lock_database_for_request(AppState& state) {
  std::unique_lock lock(state.db_mutex, std::try_to_lock);
  if (!lock) {
    WaitSeat seat = take_wait_seat(WaitRoom::Database);
    if (!seat || !lock.try_lock_for(longest_request_wait())) return fail(store_busy_error());
  }
  return DbLock(std::move(lock), state.db);
}

}  // namespace mirel
