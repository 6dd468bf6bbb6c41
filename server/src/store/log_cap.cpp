/*
 * Raises the lock line's turn at most once between begin and end, when a commit passes the cap,
 * and measures how long it stood.
 */
#include "store/log_cap.hpp"

#include <algorithm>
#include <utility>

namespace mirel {

using Clock = std::chrono::steady_clock;

LogCap::~LogCap() {
  std::lock_guard lock(mutex_);
  lower();
}

void LogCap::begin(std::int64_t cap_frames) {
  std::lock_guard lock(mutex_);
  cap_frames_.store(cap_frames);
  spent_ = false;
  held_ns_ = 0;
}

void LogCap::committed(int frames) {
  const std::int64_t cap = cap_frames_.load();
  if (cap < 0 || frames <= cap) return;
  std::lock_guard lock(mutex_);
  // Checked again under the mutex: end() may have run, or another commit raised the turn, since
  // the first read.
  if (cap_frames_.load() < 0 || spent_) return;
  spent_ = true;
  raised_ = true;
  raised_at_ = Clock::now();
  std::lock_guard in_line(line_.mutex);
  line_.line.raise_turn_until(raised_at_ + kTurnMost);
}

void LogCap::lower() {
  if (!raised_) return;
  raised_ = false;
  {
    std::lock_guard in_line(line_.mutex);
    line_.line.lower_expiring_turn();
  }
  // An expired turn counts only up to its limit: lowered 7 s after the raise, it adds 5 s.
  held_ns_ += (std::min(Clock::now(), raised_at_ + kTurnMost) - raised_at_).count();
}

void LogCap::let_go() {
  std::lock_guard lock(mutex_);
  lower();
}

std::int64_t LogCap::end() {
  std::lock_guard lock(mutex_);
  cap_frames_.store(-1);
  lower();
  return std::exchange(held_ns_, 0);
}

}  // namespace mirel
