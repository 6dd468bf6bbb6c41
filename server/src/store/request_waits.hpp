#pragma once
// THE WAITS OF A REQUEST
// A request that waits holds one of the server's worker threads for as long
// as it waits. Every wait of every route keeps one protocol, written once,
// here (WaitLine::wait), and one deadline (RequestDeadline):
//   1. One deadline. A request gets its deadline when it arrives
//      (RequestDeadline::Scope, made at the router's entry from the moment
//      the front door had it whole): the arrival plus longest_request_wait(). Every wait of the request, however many
//      it meets (the opening, the data files behind a swap, the readers'
//      gate, a free side reader, the database lock), ends by that one
//      moment, so a read waits at most one bound in all.
//   2. Try first. A wait begins only when what it waits for cannot be had at
//      once and nobody waits before it: an uncontended request never counts.
//   3. A line in order. Waiters of one thing form a line (WaitLine): each
//      passes only when it is first and what it waits for is there, so a
//      newcomer never passes those who waited longer (no thread is starved
//      by arrivals back to back).
//   4. A duty goes first. A store duty that must have the thing (a swap of
//      the data, the log's restart, a duty asking for the lock) raises the
//      line's turn (WaitLine::Turn): while it is raised, no waiter passes,
//      and the duty waits only for the holders of the moment.
//   5. A bounded share of the workers. Each kind of wait has a room of
//      seats (WaitRoom); a request about to wait takes one, and gives it
//      back when that wait ends. No kind has room for all the workers, so
//      some are always free to answer:
//      - WaitRoom::Duty, behind a duty (the opening, a swap, the gate closed
//        to exports), kMostDutyWaits: such a wait may last the whole bound,
//        and a request finding no seat gets the busy answer at once. The
//        requests that come while the store opens, and those of the routes
//        that read the data files while a swap owns them, wait at the
//        front door instead, with no worker (AppRouter::holds): only those
//        already past their head when the duty began wait here.
//      - WaitRoom::Reader, for a free side reader or the gate shut for a
//        restart's last step, kMostReaderWaits: a read finding no seat does
//        not wait for a reader but reads on the live connection, in the
//        database lock's line (a burst of reads is served, not refused).
//      - WaitRoom::Lock, the database lock, kMostLockWaits: room for every
//        seller of a busy counter and a burst's overflow of reads.
//      Reads split between the two short lines, whose rooms together hold
//      more than the workers, so a burst of reads alone never meets a full
//      room; each alone leaves workers free.
//   6. The busy answer, only when the deadline passed (or a duty's room was
//      full): the store's own "database is locked" (store_busy_error()),
//      answered as every DB_ERROR (status 200, error "ERROR", ms "Dữ liệu
//      không hợp lệ", one "DB_ERROR: database is locked" line on standard
//      error). Its connection closes after the answer (http/replies.cpp).
//   7. /healthCheck waits nowhere, so it answers whatever the others wait for.
//
// THE HOLDS, IN THE ONE ORDER THEY ARE TAKEN
// No thread takes one of these while holding a later one; each says what it
// guards. A request waits for 1-4 and 6 through WaitLine against its deadline;
// a duty waits as long as it must.
//  1. The opening gate (lib/router_assembly.hpp, OpeningGate): the router
//     of the open store, until the start hands it over.
//  2. The swap's turn (backup/restore_swap.cpp, swap_turn): one swap of the
//     data at a time, held by a restore or a reset for its whole run.
//  3. AppState::data_files_mutex (SwapFirstMutex, store/reader_gate.hpp):
//     the database file and the image folder; shared by every user of a
//     second connection (a side reader, a backup's copy, a checkpointer's
//     round) and image work off the lock, owned by a swap of the data.
//  4. The readers' gate (AppState::reader_gate, store/reader_gate.hpp): the
//     reads that hold a snapshot of the log; passed holding the data files,
//     before a slot; closed by the checkpointer holding the data files.
//  5. A slot of the side reader pool (AppState::side_readers): one second
//     connection, held by a read for its whole lease.
//  6. AppState::db_mutex, in the line of AppState::lock_line: the live
//     connection; a duty raises the line's turn while it asks (and the
//     log's restart while it catches up on a log past its cap).
//  7. A LogRestartHold (AppState::restart_holds, store/checkpointer.hpp):
//     keeps the log from starting over while a backup's copy reads; the
//     restart raises its line's turn.
//  8. The side reader pool's mutex: its idle readers and slot count, held
//     only inside the pool's calls.
//  9. The CommitHold's mutex (store/commit_hold.hpp): its hold, waited on
//     inside a commit (under the database lock), set under it.
// 10. The long reads' registry (AppState::long_reads, store/long_reads.hpp):
//     held while one registers, leaves or is interrupted.
// 11. SQLite's own checkpoint lock: taken inside a checkpoint call, never
//     held across one of ours.
// 12. The frozen views' registry (store/frozen_view.cpp): the views and the
//     wants; held while a view begins (under 6), while the file layer looks
//     up a file's views before a write (inside a checkpoint, under 11) or a
//     reader's view at its open, and let go while a want waits and before a
//     view's own mutex is taken.
// 13. FrozenView::mutex_: a view's saved pages; held while a page is saved
//     before a write of the file (inside a checkpoint) and while a view's
//     reader reads the file, around the file's own read alone.
// 14. A share of the deciphered pages (store/decrypted_pages.cpp, each its
//     own mutex; the keys' mutex beside them, never held with one): held
//     while a page's version is looked up or kept, inside the cipher's work
//     on a page read by any connection, under any of the above but 12-13;
//     nothing is taken inside it.
// The mutexes of the lines themselves (a line's, the gate's, the pool's)
// are held for a moment only, never while waiting for another hold; so is
// the log's cap (LogCap's, store/log_cap.hpp: taken in the wal hook under
// 6, before the lock line's mutex).
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>

#include "base/api_error.hpp"

namespace mirel {

using WaitClock = std::chrono::steady_clock;

// The kinds of waits and their rooms (step 5).
enum class WaitRoom { Duty, Reader, Lock };
inline constexpr std::size_t kMostDutyWaits = 24;
inline constexpr std::size_t kMostReaderWaits = 48;
inline constexpr std::size_t kMostLockWaits = 64;

// A request's bound in all: above what the first open after an upgrade
// takes to build its tables on a large shop.
inline constexpr std::chrono::milliseconds kLongestRequestWait{30000};

// The bound of step 1: kLongestRequestWait, unless a test set another.
std::chrono::milliseconds longest_request_wait();
#ifdef MIREL_TEST_HOOKS
// Tests only: puts `bound` in place of kLongestRequestWait for the process
// (set at start-up from the environment, lib/test_hooks.cpp). Only a build
// with the test hooks has it.
void set_longest_request_wait(std::chrono::milliseconds bound);
#endif

// The one deadline of a request (step 1).
class RequestDeadline {
 public:
  // The moment by which every wait of the request ends.
  WaitClock::time_point at() const { return at_; }
  // The deadline of the request this thread serves; on a thread serving
  // none (a duty, a tool, a test calling the store), one bound from now.
  static RequestDeadline current();

  // Made once per request where it arrives: sets the thread's deadline to
  // one bound from now for its lifetime. A scope made inside another (the
  // opening router handing its request to the open store's) keeps the
  // outer deadline.
  //
  // A unit of work that a long request runs one after another (an
  // importer's record, a restore once its upload is spooled) is a request
  // of its own to the store: Scope(RequestDeadline::kFresh) gives it one
  // bound from now, and the outer deadline back when it ends.
  struct Fresh {};
  static constexpr Fresh kFresh{};
  class Scope {
   public:
    Scope();
    // The same for a request that was whole at `arrived` (the front door's
    // moment): its time queued for a worker counts against its bound.
    explicit Scope(WaitClock::time_point arrived);
    explicit Scope(Fresh);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    bool set_ = false;
    std::optional<WaitClock::time_point> outer_;
  };

 private:
  explicit RequestDeadline(WaitClock::time_point at) : at_(at) {}
  WaitClock::time_point at_;
};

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

// How a request's wait in a line ended.
enum class Waited {
  Passed,  // first in line and ready: the caller takes what it waited for
  NoSeat,  // its room was full: it never waited
  Late,    // the deadline passed first
};

// A line of waiters for one thing (steps 2-4), under its owner's mutex: the
// owner keeps what is waited for and calls changed() after any change that
// may let a waiter pass.
class WaitLine {
 public:
  // A waiter's place, kept first in line after it passed until left():
  // for a thing taken outside the owner's mutex (the database lock), so
  // that nobody passes meanwhile.
  class Place {
   public:
    Place() = default;
    Place(Place&&) = default;
    Place& operator=(Place&&) = default;
    // Under the owner's lock: leaves the line (and gives the seat back).
    void left() {
      if (!line_) return;
      line_->leave(id_);
      line_ = nullptr;
      seat_.reset();
    }

   private:
    friend class WaitLine;
    WaitLine* line_ = nullptr;
    std::uint64_t id_ = 0;
    std::optional<WaitSeat> seat_;
  };

  // Under the owner's `lock`: waits until nobody is before this waiter, no
  // duty's turn is raised and `ready()`, at most until `deadline`. At once
  // (no seat) when nobody waits and it is ready; else with a seat of `room`
  // (none: no seat asked, for a duty's own bounded wait). On Passed the
  // caller takes the thing before letting go of the lock.
  template <class Ready>
  Waited wait(std::unique_lock<std::mutex>& lock, std::optional<WaitRoom> room, WaitClock::time_point deadline,
              Ready ready) {
    Place place;
    const Waited waited = wait_first(lock, room, deadline, ready, place);
    place.left();
    return waited;
  }
  // wait() for a request: against its RequestDeadline.
  template <class Ready>
  Waited wait(std::unique_lock<std::mutex>& lock, std::optional<WaitRoom> room, Ready ready) {
    return wait(lock, room, RequestDeadline::current().at(), ready);
  }
  // wait(), but a waiter that waited and passed keeps its place (and seat)
  // in `place` until it calls left(); one that passed at once has none.
  // With `try_first` false it always takes a place (the caller tried and
  // waits outside the owner's mutex once it is first).
  template <class Ready>
  Waited wait_first(std::unique_lock<std::mutex>& lock, std::optional<WaitRoom> room,
                    WaitClock::time_point deadline, Ready ready, Place& place, bool try_first = true) {
    if (try_first && line_.empty() && !turn_raised() && ready()) return Waited::Passed;
    if (room) {
      place.seat_.emplace(take_wait_seat(*room));
      if (!*place.seat_) return Waited::NoSeat;
    }
    place.line_ = this;
    place.id_ = next_++;
    line_.push_back(place.id_);
    const std::uint64_t me = place.id_;
    const bool passed =
        wait_until_clear(lock, deadline, [&] { return line_.front() == me && !turn_raised() && ready(); });
    if (!passed) place.left();
    return passed ? Waited::Passed : Waited::Late;
  }
  // Under the owner's lock: a duty that must have the thing waits with no
  // bound, ahead of the line (a duty's turn raised meanwhile), until
  // `ready()`.
  template <class Ready>
  void wait_as_duty(std::unique_lock<std::mutex>& lock, Ready ready) {
    ++turns_;
    changed_.wait(lock, ready);
    lower_turn();
  }
  // Under the owner's lock: a duty's turn raised while it waits elsewhere
  // (for a lock of its own, for the holds to end); lower_turn() when done.
  void raise_turn() { ++turns_; }
  void lower_turn() {
    --turns_;
    changed_.notify_all();
  }
  // Under the owner's lock: a duty's turn that stands until `expires`, or
  // until lower_expiring_turn() comes first, for a duty that may be kept
  // from lowering it in time (the log's cap, store/log_cap.hpp: its restart
  // may wait behind a busy disk); the waiters look again at that moment by
  // themselves. One at a time: raised again, it stands until the new moment.
  void raise_turn_until(WaitClock::time_point expires) {
    expires_ = expires;
    changed_.notify_all();  // those asleep wake by the new moment
  }
  void lower_expiring_turn() {
    expires_ = {};
    changed_.notify_all();
  }
  // Under the owner's lock: a duty's wait of its own, at most until
  // `deadline`, for `ready()` (the owner's state), whoever waits in line.
  template <class Ready>
  bool wait_beside(std::unique_lock<std::mutex>& lock, WaitClock::time_point deadline, Ready ready) {
    return wait_until_clear(lock, deadline, ready);
  }
  // wait_beside() with no bound (a duty that must have the thing).
  template <class Ready>
  void wait_beside(std::unique_lock<std::mutex>& lock, Ready ready) {
    (void)wait_until_clear(lock, std::nullopt, ready);
  }
  // Wakes the waiters to look again (the owner changed what they wait for).
  void changed() { changed_.notify_all(); }
  // Under the owner's lock: true while a duty's turn is raised; busy() also
  // while someone waits in line (a newcomer would not pass at once).
  bool turn_raised() const {
    return turns_ > 0 || (expires_ != WaitClock::time_point{} && WaitClock::now() < expires_);
  }
  bool busy() const { return turn_raised() || !line_.empty(); }

 private:
  // Under the owner's lock: waits until `clear()`, at most until `deadline`
  // (none: no bound), waking at an expiring turn's moment too, which no
  // notification marks. Gives clear().
  template <class Clear>
  bool wait_until_clear(std::unique_lock<std::mutex>& lock, std::optional<WaitClock::time_point> deadline,
                        Clear clear) {
    while (!clear()) {
      const auto now = WaitClock::now();
      if (deadline && now >= *deadline) return false;
      if (expires_ > now) changed_.wait_until(lock, deadline && *deadline < expires_ ? *deadline : expires_);
      else if (deadline) changed_.wait_until(lock, *deadline);
      else changed_.wait(lock);
    }
    return true;
  }

  void leave(std::uint64_t id) {
    std::erase(line_, id);
    changed_.notify_all();  // the next waiter may be first now
  }

  std::condition_variable changed_;
  std::deque<std::uint64_t> line_;
  std::uint64_t next_ = 0;
  int turns_ = 0;
  // The expiring turn's moment; past (the clock's epoch) when none stands.
  WaitClock::time_point expires_{};
};

// A duty's turn raised over `line` (whose owner's mutex is `mutex`) for the
// RaisedTurn's lifetime (step 4), while the duty waits elsewhere.
class RaisedTurn {
 public:
  RaisedTurn(std::mutex& mutex, WaitLine& line) : mutex_(mutex), line_(line) {
    std::lock_guard lock(mutex_);
    line_.raise_turn();
  }
  ~RaisedTurn() {
    std::lock_guard lock(mutex_);
    line_.lower_turn();
  }
  RaisedTurn(const RaisedTurn&) = delete;
  RaisedTurn& operator=(const RaisedTurn&) = delete;

 private:
  std::mutex& mutex_;
  WaitLine& line_;
};

// The busy answer of step 6: SQLITE_BUSY with SQLite's own text.
ApiError store_busy_error();
// True for store_busy_error() (its connection closes after the answer).
bool is_store_busy(const ApiError& error);
// Passed: nothing; any other end of a wait: store_busy_error().
Status busy_unless_passed(Waited waited);

}  // namespace mirel
