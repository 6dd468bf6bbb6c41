#pragma once
// THE BOUNDS OF A REQUEST'S WAITS
// A request that waits holds one of the server's worker threads
// (http/server.cpp) for as long as it waits; had every kind of wait room for
// all of them, requests retried behind a long open or a restore would take
// every thread, and /healthCheck, sales and the rest would queue behind
// them. So every wait of a request keeps one protocol:
//   1. Try first. A wait begins only when what it waits for cannot be had at
//      once (the lock is taken or a duty's turn at it raised, the gate
//      closed, every reader in use): an uncontended request never counts.
//   2. Take a seat. A request about to wait takes a seat of its room
//      (WaitSeat): WaitRoom::Long (the opening of the store, the data files
//      behind a swap, a free side reader, the readers' gate; kMostLongWaits
//      together) or WaitRoom::Database (the database lock, kMostDatabaseWaits,
//      room for every seller of a busy counter). Both together stay well
//      under the worker threads, so some are always free to answer. No seat
//      free: the request does not wait at all and gets the busy answer.
//   3. Wait at most longest_request_wait() (kLongestRequestWait), then give
//      the seat back and get the busy answer. A request waits at one place at
//      a time and gives its seat back as soon as that wait ends.
//   4. The busy answer is the store's own busy answer: the database error
//      "database is locked" (store_busy_error()), answered as every DB_ERROR
//      (status 200, error "ERROR", ms "Dữ liệu không hợp lệ", one
//      "DB_ERROR: database is locked" line on standard error). Its connection
//      closes after the answer (http/replies.cpp), so the worker goes back to
//      the pool at once instead of keeping the connection alive.
//   5. /healthCheck waits nowhere, so it answers whatever the others wait for.
#include <chrono>
#include <cstddef>

#include "base/api_error.hpp"

namespace mirel {

// The rooms of the waiting requests (step 2).
enum class WaitRoom { Long, Database };
// Requests waiting at the opening, behind a swap, for a side reader or at
// the readers' gate, all together (a page asks a few reads at once).
inline constexpr std::size_t kMostLongWaits = 24;
// Requests waiting for the database lock (a sale holds it a few ms; 64
// sellers queue there at once).
inline constexpr std::size_t kMostDatabaseWaits = 64;
// The longest any one wait of a request lasts (the first open after an
// upgrade builds its tables for up to 25 s on a large shop).
inline constexpr std::chrono::milliseconds kLongestRequestWait{30000};

// The bound of step 3: kLongestRequestWait, unless a test set another.
std::chrono::milliseconds longest_request_wait();
#ifdef MIREL_TEST_HOOKS
// Tests only: puts `bound` in place of kLongestRequestWait for the process
// (set at start-up from the environment, lib/test_hooks.cpp). Only a build
// with the test hooks has it.
void set_longest_request_wait(std::chrono::milliseconds bound);
#endif

// One waiting request's seat, given back when it goes.
class WaitSeat {
 public:
  WaitSeat(WaitSeat&& o) noexcept : room_(o.room_), taken_(o.taken_) { o.taken_ = false; }
  WaitSeat& operator=(WaitSeat&&) = delete;
  ~WaitSeat();
  // False when the room was full: the request must not wait.
  explicit operator bool() const { return taken_; }

 private:
  friend WaitSeat take_wait_seat(WaitRoom room);
  WaitSeat(WaitRoom room, bool taken) : room_(room), taken_(taken) {}
  WaitRoom room_;
  bool taken_;
};
// A seat of `room`, or an empty one (false) when the room is full.
WaitSeat take_wait_seat(WaitRoom room);
// The requests seated in `room` now (for tests).
std::size_t waiting_requests(WaitRoom room);

// The busy answer of step 4: SQLITE_BUSY with SQLite's own text.
ApiError store_busy_error();
// True for store_busy_error() (its connection closes after the answer).
bool is_store_busy(const ApiError& error);

}  // namespace mirel
