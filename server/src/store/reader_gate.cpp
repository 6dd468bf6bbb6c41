/*
 * Keeps counts of holders under a mutex and lets waiting callers in when the counts and flags
 * allow it. In both classes a caller is counted under the same lock that admitted it, so whoever
 * closes the way afterwards sees it and waits for it. Each release lowers a count and wakes the
 * waiters its end may concern. A drain goes in order: construct Closed, drain the row reads, then
 * shut to brief ones.
 */
#include "store/reader_gate.hpp"

namespace mirel {

void SwapFirstMutex::lock() {
  std::unique_lock lock(mutex_);
  // Counted before the wait, so owner_in() is already true while the owner still waits for the
  // sharers to leave.
  ++owners_;
  owner_in_ = true;
  line_.wait_as_duty(lock, [&] { return !owned_ && sharers_ == 0; });
  owned_ = true;
}

bool SwapFirstMutex::try_lock() {
  std::lock_guard lock(mutex_);
  if (owned_ || sharers_ > 0) return false;
  owned_ = true;
  ++owners_;
  owner_in_ = true;
  return true;
}

void SwapFirstMutex::unlock() {
  std::function<void()> gone;
  {
    std::lock_guard lock(mutex_);
    owned_ = false;
    // With a second owner waiting the count falls from 2 to 1 and the flag stays true.
    owner_in_ = --owners_ > 0;
    line_.changed();
    // Copied under the mutex and called after it is released, so the callback may use this lock
    // itself.
    gone = owner_gone_;
  }
  if (gone) gone();
}

void SwapFirstMutex::on_owner_gone(std::function<void()> call) {
  std::lock_guard lock(mutex_);
  owner_gone_ = std::move(call);
}

void SwapFirstMutex::lock_shared() {
  // A duty's share: in no line and with no bound, behind an owner's turn.
  std::unique_lock lock(mutex_);
  line_.wait_beside(lock, [&] { return !owned_ && !line_.turn_raised(); });
  ++sharers_;
}

bool SwapFirstMutex::try_lock_shared() {
  std::lock_guard lock(mutex_);
  // A busy line refuses too, so a try never slips past those already waiting.
  if (owned_ || line_.busy()) return false;
  ++sharers_;
  return true;
}

Waited SwapFirstMutex::lock_shared_for_request() {
  std::unique_lock lock(mutex_);
  const Waited waited = line_.wait(lock, WaitRoom::Duty, [&] { return !owned_; });
  if (waited == Waited::Passed) ++sharers_;
  return waited;
}

void SwapFirstMutex::unlock_shared() {
  std::lock_guard lock(mutex_);
  if (--sharers_ == 0) line_.changed();
}

Result<std::optional<ReaderGate::Pass>> ReaderGate::pass(ReadHold hold) {
  std::unique_lock lock(mutex_);
  const bool rows = hold == ReadHold::Rows;
  WaitLine& line = rows ? rows_line_ : brief_line_;
  const Waited waited =
      line.wait(lock, rows ? WaitRoom::Duty : WaitRoom::Reader, [&] { return !closed_ && (!rows || !closed_to_rows_); });
  if (waited == Waited::NoSeat && !rows) return std::optional<Pass>();
  if (auto passed = busy_unless_passed(waited); !passed) return fail(passed.error());
  ++(rows ? rows_in_flight_ : brief_in_flight_);
  return std::optional<Pass>(Pass(*this, hold));
}

ReaderGate::Pass::~Pass() {
  // A moved-from pass has no gate, so each passage is counted down once.
  if (!gate_) return;
  bool wake = false;
  {
    std::lock_guard lock(gate_->mutex_);
    auto& count = hold_ == ReadHold::Rows ? gate_->rows_in_flight_ : gate_->brief_in_flight_;
    // A drain shut to brief reads hears of each one's end (shut_brief).
    wake = --count == 0 || (gate_->closed_ && hold_ == ReadHold::Brief);
  }
  if (wake) gate_->drained_.notify_all();
}

ReaderGate::Closed::Closed(ReaderGate& gate) : gate_(gate) {
  std::lock_guard lock(gate_.mutex_);
  gate_.closed_to_rows_ = true;
}

ReaderGate::Closed::~Closed() { open(); }

// May run early and again from the destructor. The flags are not counted, so one Closed opens the
// gate whatever another has shut.
void ReaderGate::Closed::open() {
  std::lock_guard lock(gate_.mutex_);
  gate_.closed_ = false;
  gate_.closed_to_rows_ = false;
  gate_.brief_line_.changed();
  gate_.rows_line_.changed();
}

void ReaderGate::Closed::open_to_brief() {
  std::lock_guard lock(gate_.mutex_);
  gate_.closed_ = false;
  gate_.brief_line_.changed();
}

bool ReaderGate::Closed::drain_rows(std::chrono::milliseconds most) {
  std::unique_lock lock(gate_.mutex_);
  return gate_.drained_.wait_for(lock, most, [&] { return gate_.rows_in_flight_ == 0; });
}

bool ReaderGate::Closed::shut_brief(std::chrono::milliseconds most, const std::function<void()>& at_each_end) {
  // One fixed end for the whole drain: reads ending one by one do not extend the wait.
  const auto until = std::chrono::steady_clock::now() + most;
  {
    std::unique_lock lock(gate_.mutex_);
    gate_.closed_ = true;
    // No brief read can pass now, so the count only falls. From 3, one end makes left 2 and runs
    // the callback; if the other two end meanwhile, the next wait returns at once with left 0 and
    // no further call.
    for (std::size_t left = gate_.brief_in_flight_; left > 0;) {
      if (!gate_.drained_.wait_until(lock, until, [&] { return gate_.brief_in_flight_ < left; })) break;
      left = gate_.brief_in_flight_;
      if (left > 0 && at_each_end) {
        lock.unlock();
        at_each_end();
        lock.lock();
      }
    }
    if (gate_.brief_in_flight_ == 0) return true;
  }
  // Called after the block has released the mutex, which open_to_brief takes itself.
  open_to_brief();
  return false;
}

std::size_t ReaderGate::in_flight() const {
  std::lock_guard lock(mutex_);
  return brief_in_flight_ + rows_in_flight_;
}

}  // namespace mirel
