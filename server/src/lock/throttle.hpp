#pragma once
// The guard against PIN guessing, shared by every route that checks the PIN
// (unlock, PIN change, and the backup routes): five wrong PINs in a row lock
// every PIN check out for 30 seconds.
#include <chrono>
#include <cstdint>

#include "base/api_error.hpp"
#include "store/app_state.hpp"

namespace mirel {

inline constexpr std::uint32_t kMaxPinFailures = 5;
inline constexpr std::chrono::milliseconds kDefaultPinLockout{30000};

// The length of a lock-out: 30 seconds. Only the start-up's test hooks
// shorten it (MIREL_TEST_UNLOCK_LOCKOUT_MS), so tests need not wait half a
// minute; a build without them has no setter.
std::chrono::milliseconds pin_lockout_duration();
#ifdef MIREL_TEST_HOOKS
void set_pin_lockout_duration(std::chrono::milliseconds duration);
#endif

// LOGIN_LOCKED "Nhập sai quá 5 lần, thử lại sau {s} giây" while a lock-out
// runs at `now` ({s}: whole seconds left plus one), else success.
Status lockout_status(const UnlockThrottle& throttle, std::chrono::steady_clock::time_point now);
// Records one PIN check: a correct PIN clears the count and the lock-out; the
// fifth wrong one in a row starts a lock-out of `lockout` and restarts the
// count at zero.
void note_pin_result(UnlockThrottle& throttle, bool correct, std::chrono::steady_clock::time_point now,
                     std::chrono::milliseconds lockout);

// The same on the application state's throttle, each under its mutex.
Status check_pin_lockout(AppState& state);
void record_pin_result(AppState& state, bool correct);
// Back to no failures and no lock-out.
void clear_pin_throttle(AppState& state);

}  // namespace mirel
