#include "store/log_cap.hpp"

#include <utility>

namespace mirel {

using Clock = std::chrono::steady_clock;

void LogCap::begin(std::int64_t cap_frames) {
  std::lock_guard lock(mutex_);
  cap_frames_.store(cap_frames);
  spent_ = false;
  held_ns_ = 0;
  if (!watch_.joinable()) watch_ = std::jthread([this](std::stop_token stop) { watch(stop); });
}

void LogCap::committed(int frames) {
  const std::int64_t cap = cap_frames_.load();
  if (cap < 0 || frames <= cap) return;
  std::lock_guard lock(mutex_);
  if (cap_frames_.load() < 0 || turn_ || spent_) return;
  spent_ = true;
  raised_at_ = Clock::now();
  turn_.emplace(line_.mutex, line_.line);
  changed_.notify_all();
}

void LogCap::lower() {
  if (!turn_) return;
  turn_.reset();
  held_ns_ += (Clock::now() - raised_at_).count();
  changed_.notify_all();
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

void LogCap::watch(std::stop_token stop) {
  std::unique_lock lock(mutex_);
  while (!stop.stop_requested()) {
    if (!turn_) {
      changed_.wait(lock, stop, [&] { return turn_.has_value(); });
      continue;
    }
    // This raise's moment: lowered and raised again meanwhile, the turn
    // has a moment of its own.
    const auto at = raised_at_;
    const bool moved = changed_.wait_until(lock, stop, at + kTurnMost, [&] { return !turn_ || raised_at_ != at; });
    if (!moved && !stop.stop_requested()) lower();
  }
}

}  // namespace mirel
