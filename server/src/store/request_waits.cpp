/*
 * Holds the state that all waits share: an atomic seat count for each room and an optional
 * deadline for each thread. A Scope sets the thread's deadline and its destructor puts back what
 * it replaced, while current() only reads it. Seats are counted without any line's mutex. The last
 * functions turn a wait's end into the busy error and recognise that error again.
 */
#include "store/request_waits.hpp"

#include <sqlcipher/sqlite3.h>

#include <atomic>

#include "base/test_hook.hpp"

namespace mirel {

namespace {
MIREL_TEST_SETTING(std::chrono::milliseconds::rep, wait_bound_ms, kLongestRequestWait.count());
std::atomic<std::size_t> duty_seats{0};
std::atomic<std::size_t> reader_seats{0};
std::atomic<std::size_t> lock_seats{0};
// The deadline of the request this thread serves (RequestDeadline::Scope).
thread_local std::optional<WaitClock::time_point> thread_deadline;

std::atomic<std::size_t>& seats_of(WaitRoom room) {
  switch (room) {
    case WaitRoom::Duty: return duty_seats;
    case WaitRoom::Reader: return reader_seats;
    case WaitRoom::Lock: break;
  }
  return lock_seats;
}
std::size_t size_of(WaitRoom room) {
  switch (room) {
    case WaitRoom::Duty: return kMostDutyWaits;
    case WaitRoom::Reader: return kMostReaderWaits;
    case WaitRoom::Lock: break;
  }
  return kMostLockWaits;
}
}  // namespace

std::chrono::milliseconds longest_request_wait() { return std::chrono::milliseconds(wait_bound_ms.load()); }

#ifdef MIREL_TEST_HOOKS
void set_longest_request_wait(std::chrono::milliseconds bound) { wait_bound_ms.store(bound.count()); }
#endif

// Without a Scope on the thread, each call gives a later moment, so a caller bounding several
// waits together must keep one result.
RequestDeadline RequestDeadline::current() {
  return RequestDeadline(thread_deadline.value_or(WaitClock::now() + longest_request_wait()));
}

RequestDeadline::Scope::Scope() : set_(!thread_deadline) {
  if (set_) thread_deadline = WaitClock::now() + longest_request_wait();
}

// With the 30000 ms bound, a request that queued 4 s for a worker has 26 s left.
RequestDeadline::Scope::Scope(WaitClock::time_point arrived) : set_(!thread_deadline) {
  if (set_) thread_deadline = arrived + longest_request_wait();
}

RequestDeadline::Scope::Scope(Fresh) : set_(true), outer_(thread_deadline) {
  thread_deadline = WaitClock::now() + longest_request_wait();
}

// outer_ is empty unless a Fresh scope saved a deadline, so an outermost scope leaves the thread
// with none.
RequestDeadline::Scope::~Scope() {
  if (set_) thread_deadline = outer_;
}

WaitSeat take_wait_seat(WaitRoom room) {
  auto& seats = seats_of(room);
  std::size_t taken = seats.load();
  do {
    // A failed exchange reloads `taken`, so the limit is checked again: of two threads racing at
    // 23 of 24 duty seats, one is refused.
    if (taken >= size_of(room)) return WaitSeat(room, false);
  } while (!seats.compare_exchange_weak(taken, taken + 1));
  return WaitSeat(room, true);
}

// Not inlined: a seat is given back in this one call, never as part of a
// line's wait, where -O2 loses track of whether the Place's optional seat
// was made and warns of its member (-Wmaybe-uninitialized).
[[gnu::noinline]] WaitSeat::~WaitSeat() {
  // A moved-from seat has taken_ false, so each seat is given back once.
  if (taken_) --seats_of(room_);
}

std::size_t waiting_requests(WaitRoom room) { return seats_of(room).load(); }

ApiError store_busy_error() { return ApiError::db(DbError{SQLITE_BUSY, "database is locked"}); }

// Matches by code alone, not by text.
bool is_store_busy(const ApiError& error) {
  return error.kind() == ApiError::Kind::Db && error.db_error().code == SQLITE_BUSY;
}

Status busy_unless_passed(Waited waited) {
  if (waited == Waited::Passed) return {};
  return fail(store_busy_error());
}

}  // namespace mirel
