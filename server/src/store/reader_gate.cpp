#include "store/reader_gate.hpp"

#include <algorithm>

#include "store/request_waits.hpp"

namespace mirel {

void SwapFirstMutex::lock() {
  std::unique_lock lock(mutex_);
  ++owners_waiting_;
  changed_.wait(lock, [&] { return !owned_ && sharers_ == 0; });
  --owners_waiting_;
  owned_ = true;
}

bool SwapFirstMutex::try_lock() {
  std::lock_guard lock(mutex_);
  if (owned_ || sharers_ > 0) return false;
  owned_ = true;
  return true;
}

void SwapFirstMutex::unlock() {
  {
    std::lock_guard lock(mutex_);
    owned_ = false;
  }
  changed_.notify_all();
}

void SwapFirstMutex::lock_shared() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return !owned_ && owners_waiting_ == 0; });
  ++sharers_;
}

bool SwapFirstMutex::try_lock_shared() {
  std::lock_guard lock(mutex_);
  if (owned_ || owners_waiting_ > 0) return false;
  ++sharers_;
  return true;
}

bool SwapFirstMutex::try_lock_shared_for(std::chrono::milliseconds most) {
  std::unique_lock lock(mutex_);
  if (!changed_.wait_for(lock, most, [&] { return !owned_ && owners_waiting_ == 0; })) return false;
  ++sharers_;
  return true;
}

void SwapFirstMutex::unlock_shared() {
  bool last = false;
  {
    std::lock_guard lock(mutex_);
    last = --sharers_ == 0;
  }
  if (last) changed_.notify_all();
}

Result<ReaderGate::Pass> ReaderGate::pass(ReadLength length) {
  std::unique_lock lock(mutex_);
  const auto open = [&] { return !closed_ && (length == ReadLength::Short || !closed_to_long_); };
  if (!open()) {
    WaitSeat seat = take_wait_seat(WaitRoom::Long);
    if (!seat || !changed_.wait_for(lock, longest_request_wait(), open)) return fail(store_busy_error());
  }
  ++(length == ReadLength::Long ? long_in_flight_ : in_flight_);
  return Pass(*this, length);
}

ReaderGate::Pass::~Pass() {
  if (!gate_) return;
  bool last = false;
  {
    std::lock_guard lock(gate_->mutex_);
    auto& count = length_ == ReadLength::Long ? gate_->long_in_flight_ : gate_->in_flight_;
    last = --count == 0;
  }
  if (last) gate_->changed_.notify_all();
}

ReaderGate::Closed::Closed(ReaderGate& gate) : gate_(gate) {
  std::lock_guard lock(gate_.mutex_);
  gate_.closed_to_long_ = true;
}

ReaderGate::Closed::~Closed() { open(); }

void ReaderGate::Closed::open() {
  {
    std::lock_guard lock(gate_.mutex_);
    gate_.closed_ = false;
    gate_.closed_to_long_ = false;
  }
  gate_.changed_.notify_all();
}

void ReaderGate::Closed::open_to_short() {
  {
    std::lock_guard lock(gate_.mutex_);
    gate_.closed_ = false;
  }
  gate_.changed_.notify_all();
}

bool ReaderGate::Closed::drain_long(std::chrono::milliseconds most) {
  std::unique_lock lock(gate_.mutex_);
  return gate_.changed_.wait_for(lock, most, [&] { return gate_.long_in_flight_ == 0; });
}

bool ReaderGate::Closed::shut_short(std::chrono::milliseconds most) {
  {
    std::unique_lock lock(gate_.mutex_);
    gate_.closed_ = true;
    if (gate_.changed_.wait_for(lock, most, [&] { return gate_.in_flight_ == 0; })) return true;
  }
  open_to_short();
  return false;
}

Drain ReaderGate::Closed::drain(std::chrono::milliseconds most, std::chrono::milliseconds short_most) {
  // First the long reads, the short ones passing meanwhile; then the short
  // ones, the gate shut to them too.
  const auto begun = std::chrono::steady_clock::now();
  if (!drain_long(most)) return Drain::LongReadsLeft;
  const auto left = most - std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begun);
  return shut_short(std::clamp(left, std::chrono::milliseconds(0), short_most)) ? Drain::Done : Drain::ShortReadsLeft;
}

std::size_t ReaderGate::in_flight() const {
  std::lock_guard lock(mutex_);
  return in_flight_ + long_in_flight_;
}

}  // namespace mirel
