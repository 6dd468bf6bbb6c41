#pragma once
// Where snapshot reads give way. Two holds, each with one rule:
//
// SwapFirstMutex, the data files' hold (AppState::data_files_mutex): shared
// by every user of a second connection to the file or of the image folder,
// owned by a swap of the data (a restore, a reset). Unlike std::shared_mutex
// (glibc lets a new reader pass a waiting writer, so a swap waited for ever
// behind reads back to back), a waiting owner is never passed: once a swap
// asks, new shared holds wait until it is done, and then see the new files.
// Its users never take it twice on one thread (a second shared hold behind
// a waiting swap would wait for itself).
//
// ReaderGate, the log's gate (AppState::reader_gate): SQLite starts the
// write-ahead log over only when no reader holds a snapshot in it, so with
// reads back to back on a few clients the log would grow without bound. A
// read on a side reader passes the gate for as long as it holds its
// snapshot (SideReaderLease); the checkpointer, once a restart was held back
// by reads, closes it: new reads wait, the reads in flight end, the log
// starts over, the gate opens. A backup's copy does not pass it (its long
// read holds the log by design, under a LogRestartHold), and the gate is
// never closed while such a hold lives.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace mirel {

// A shared/exclusive mutex whose waiting owner goes before new sharers.
// Satisfies SharedMutex, so std::shared_lock and std::unique_lock take it.
class SwapFirstMutex {
 public:
  void lock();
  bool try_lock();
  void unlock();
  void lock_shared();
  bool try_lock_shared();
  void unlock_shared();

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t sharers_ = 0;
  std::size_t owners_waiting_ = 0;
  bool owned_ = false;
};

// The longest a read waits at a closed gate: past it, it passes anyway (a
// checkpointer that never opens again must not stop every read).
inline constexpr std::chrono::seconds kGateLongestWait{30};

class ReaderGate {
 public:
  // One read's passage: made, it waits while the gate is closed (at most
  // kGateLongestWait), then counts as a read in flight until it is gone.
  class Pass {
   public:
    explicit Pass(ReaderGate& gate);
    ~Pass();
    Pass(Pass&& o) noexcept : gate_(o.gate_) { o.gate_ = nullptr; }
    Pass& operator=(Pass&&) = delete;
    Pass(const Pass&) = delete;

   private:
    ReaderGate* gate_;
  };

  // The gate closed for as long as it lives: new passes wait. drain() waits
  // until no read is in flight, at most `most`; true when none is left.
  class Closed {
   public:
    explicit Closed(ReaderGate& gate);
    ~Closed();
    Closed(const Closed&) = delete;
    Closed& operator=(const Closed&) = delete;
    bool drain(std::chrono::milliseconds most);

   private:
    ReaderGate& gate_;
  };

  // The reads that passed and still hold their snapshots.
  std::size_t in_flight() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t in_flight_ = 0;
  bool closed_ = false;
};

}  // namespace mirel
