/*
 * Counts wrong PINs and refuses checks while a lock-out runs. The two functions that take `now`
 * hold the rules and touch no shared state, while the AppState ones supply the clock and the
 * mutex. A route calls check_pin_lockout before it verifies a PIN and record_pin_result
 * afterwards.
 */
#include "lock/throttle.hpp"

#include <string>

#include "base/test_hook.hpp"

namespace mirel {

namespace {
MIREL_TEST_SETTING(std::chrono::milliseconds::rep, g_lockout_ms, kDefaultPinLockout.count());
}  // namespace

std::chrono::milliseconds pin_lockout_duration() { return std::chrono::milliseconds(g_lockout_ms.load()); }

#ifdef MIREL_TEST_HOOKS
void set_pin_lockout_duration(std::chrono::milliseconds duration) { g_lockout_ms.store(duration.count()); }
#endif

Status lockout_status(const UnlockThrottle& throttle, std::chrono::steady_clock::time_point now) {
  // An expired lock-out is not cleared here; the comparison alone makes it void.
  if (!throttle.locked_until || now >= *throttle.locked_until) return {};
  // The cast drops the fraction and the one added makes up for it: 29,500 ms left gives 30, and
  // 200 ms gives 1, never 0.
  auto left = std::chrono::duration_cast<std::chrono::seconds>(*throttle.locked_until - now).count() + 1;
  return fail_message("LOGIN_LOCKED", "Nhập sai quá " + std::to_string(kMaxPinFailures) + " lần, thử lại sau " +
                                          std::to_string(left) + " giây");
}

void note_pin_result(UnlockThrottle& throttle, bool correct, std::chrono::steady_clock::time_point now,
                     std::chrono::milliseconds lockout) {
  if (correct) {
    throttle.failures = 0;
    throttle.locked_until.reset();
    return;
  }
  throttle.failures += 1;
  if (throttle.failures >= kMaxPinFailures) {
    throttle.locked_until = now + lockout;
    // After the lock-out ends, five more wrong PINs are needed to start another.
    throttle.failures = 0;
  }
}

Status check_pin_lockout(AppState& state) {
  std::lock_guard lock(state.throttle_mutex);
  return lockout_status(state.unlock_throttle, std::chrono::steady_clock::now());
}

void record_pin_result(AppState& state, bool correct) {
  auto lockout = pin_lockout_duration();
  std::lock_guard lock(state.throttle_mutex);
  note_pin_result(state.unlock_throttle, correct, std::chrono::steady_clock::now(), lockout);
}

void clear_pin_throttle(AppState& state) {
  std::lock_guard lock(state.throttle_mutex);
  state.unlock_throttle = UnlockThrottle{};
}

}  // namespace mirel
