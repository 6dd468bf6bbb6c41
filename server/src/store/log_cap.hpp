#pragma once
// The write-ahead log's cap during a restart (store/checkpointer.hpp, step
// 3): while the restart catches up, a commit that leaves the log's frames
// past the cap raises the database lock's turn (store/request_waits.hpp,
// step 4), so new requests wait in the lock's line and commit nothing until
// the restart lowers it (its copy under the lock asks for the lock, or its
// catch-up ends) or it has stood for kTurnMost. A disk kept busy by other
// files (backups at once) makes a restart take seconds, and the log would
// otherwise grow by every commit meanwhile. Raised at most once a catch-up;
// each waiter is bounded by its own deadline as well.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>

#include "store/app_state.hpp"
#include "store/request_waits.hpp"

namespace mirel {

class LogCap {
 public:
  // The longest the turn stands: it expires by itself then (an expiring
  // turn of the lock's line, WaitLine::raise_turn_until), whatever the
  // restart waits for (a pass behind a busy disk's queue may take longer).
  static constexpr std::chrono::milliseconds kTurnMost{5000};

  explicit LogCap(LockLine& line) : line_(line) {}
  ~LogCap();
  LogCap(const LogCap&) = delete;
  LogCap& operator=(const LogCap&) = delete;

  // A catch-up begins (the restart's thread): until end(), a commit past
  // `cap_frames` frames raises the turn.
  void begin(std::int64_t cap_frames);
  // A commit left `frames` frames in the log (the live connection's wal
  // hook: the committing thread, under the database lock).
  void committed(int frames);
  // Lowers the turn, if it stands (the copy under the lock has asked for
  // the lock: the requests behind it do their own work meanwhile).
  void let_go();
  // The catch-up ends: the turn lowered, and how long it stood during this
  // catch-up (ns).
  std::int64_t end();

 private:
  // Under mutex_.
  void lower();

  LockLine& line_;
  // Taken under the database lock by the hook, and before the lock line's
  // mutex; held for a moment only.
  std::mutex mutex_;
  // Under mutex_ (the frames read without it first): the cap in frames (-1:
  // no catch-up runs), whether this catch-up raised the turn already and
  // whether it is still to be lowered (it may have expired meanwhile), since
  // when, and how long it stood.
  std::atomic<std::int64_t> cap_frames_{-1};
  bool spent_ = false;
  bool raised_ = false;
  std::chrono::steady_clock::time_point raised_at_{};
  std::int64_t held_ns_ = 0;
};

}  // namespace mirel
