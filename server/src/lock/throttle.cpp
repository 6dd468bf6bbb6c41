#include "lock/throttle.hpp"

#include <cstdlib>
#include <string>

namespace mirel {

std::chrono::milliseconds pin_lockout_duration() {
  static const std::chrono::milliseconds duration = [] {
    const char* text = std::getenv("MIREL_TEST_UNLOCK_LOCKOUT_MS");
    if (!text || !*text) return kDefaultPinLockout;
    char* end = nullptr;
    long long ms = std::strtoll(text, &end, 10);
    if (*end != '\0' || ms < 0) return kDefaultPinLockout;
    return std::chrono::milliseconds(ms);
  }();
  return duration;
}

Status lockout_status(const UnlockThrottle& throttle, std::chrono::steady_clock::time_point now) {
  if (!throttle.locked_until || now >= *throttle.locked_until) return {};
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
