#include "store/request_waits.hpp"

#include <sqlcipher/sqlite3.h>

#include <atomic>

#include "base/test_hook.hpp"

namespace mirel {

namespace {
MIREL_TEST_SETTING(std::chrono::milliseconds::rep, wait_bound_ms, kLongestRequestWait.count());
std::atomic<std::size_t> long_seats{0};
std::atomic<std::size_t> database_seats{0};

std::atomic<std::size_t>& seats_of(WaitRoom room) { return room == WaitRoom::Long ? long_seats : database_seats; }
std::size_t size_of(WaitRoom room) { return room == WaitRoom::Long ? kMostLongWaits : kMostDatabaseWaits; }
}  // namespace

std::chrono::milliseconds longest_request_wait() { return std::chrono::milliseconds(wait_bound_ms.load()); }

#ifdef MIREL_TEST_HOOKS
void set_longest_request_wait(std::chrono::milliseconds bound) { wait_bound_ms.store(bound.count()); }
#endif

WaitSeat take_wait_seat(WaitRoom room) {
  auto& seats = seats_of(room);
  std::size_t taken = seats.load();
  do {
    if (taken >= size_of(room)) return WaitSeat(room, false);
  } while (!seats.compare_exchange_weak(taken, taken + 1));
  return WaitSeat(room, true);
}

WaitSeat::~WaitSeat() {
  if (taken_) --seats_of(room_);
}

std::size_t waiting_requests(WaitRoom room) { return seats_of(room).load(); }

ApiError store_busy_error() { return ApiError::db(DbError{SQLITE_BUSY, "database is locked"}); }

bool is_store_busy(const ApiError& error) {
  return error.kind() == ApiError::Kind::Db && error.db_error().code == SQLITE_BUSY;
}

}  // namespace mirel
