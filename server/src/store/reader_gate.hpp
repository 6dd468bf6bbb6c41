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
//
// Short reads give way only to short reads. A read passes as Short (a list,
// a report screen) or Long (an export's rows, for tens of seconds). A drain
// has two steps: first the gate is closed to long reads alone, and the
// drain waits for the long reads in flight while short reads go on passing
// (a short read never waits for an export); then it closes to short reads
// too and waits for them at most the caller's short bound (kShortReadsDrain
// at first: a read still running by then is taken for a long one, the drain
// gives up and the gate opens to them). The checkpointer shuts the gate to
// short reads only for the restart's last step (store/checkpointer.hpp,
// steps 3-6: its catch-up runs beside them), so a short read waits at the
// gate no longer than that bound, as long again for the last passes (and
// the pass running then) and the copy under the database lock. The
// checkpointer doubles the bound after each restart that short reads
// outlasted and takes it back after one that ended, so on a machine where
// every read runs longer than kShortReadsDrain the log still starts over.
//
// Both holds bound a request's wait (store/request_waits.hpp): a seat of
// WaitRoom::Long, at most longest_request_wait(), then the busy answer.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>

#include "base/api_error.hpp"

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
  // lock_shared waiting at most `most`; false when it could not be had.
  bool try_lock_shared_for(std::chrono::milliseconds most);
  void unlock_shared();

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t sharers_ = 0;
  std::size_t owners_waiting_ = 0;
  bool owned_ = false;
};

// How long a closed gate first waits for the short reads in flight (a read
// running longer is taken for a long one: the gate opens again without it).
inline constexpr std::chrono::milliseconds kShortReadsDrain{500};

// How a drain ended: every read done, or the reads of one length still in
// flight at its bound.
enum class Drain { Done, LongReadsLeft, ShortReadsLeft };

// What a read passing the gate holds its snapshot for (see above).
enum class ReadLength { Short, Long };

class ReaderGate {
 public:
  // One read's passage: counts as a read in flight of its length until it
  // is gone.
  class Pass {
   public:
    ~Pass();
    Pass(Pass&& o) noexcept : gate_(o.gate_), length_(o.length_) { o.gate_ = nullptr; }
    Pass& operator=(Pass&&) = delete;
    Pass(const Pass&) = delete;

   private:
    friend class ReaderGate;
    Pass(ReaderGate& gate, ReadLength length) : gate_(&gate), length_(length) {}
    ReaderGate* gate_;
    ReadLength length_;
  };

  // Passes the gate: at once while it is open; while it is closed, with a
  // seat of WaitRoom::Long, waits until it opens, at most
  // longest_request_wait(). store_busy_error() when no seat was free or the
  // gate stayed closed.
  Result<Pass> pass(ReadLength length);

  // The gate closed to long reads for as long as it lives (new long passes
  // wait), and to short reads too while it is shut to them. drain() is both
  // steps: it waits until no read is in flight, at most `most` in all and at
  // most `short_most` for the short reads; Drain::Done when none is left.
  class Closed {
   public:
    explicit Closed(ReaderGate& gate);
    ~Closed();
    Closed(const Closed&) = delete;
    Closed& operator=(const Closed&) = delete;
    Drain drain(std::chrono::milliseconds most, std::chrono::milliseconds short_most = kShortReadsDrain);
    // Step one: waits at most `most` for the long reads in flight to end
    // (short reads go on passing); false when some are left.
    bool drain_long(std::chrono::milliseconds most);
    // Step two: shuts the gate to short reads too and waits at most `most`
    // for those in flight to end; false, the gate open to them again, when
    // some are left.
    bool shut_short(std::chrono::milliseconds most);
    // Opens the gate to short reads again (long reads still wait).
    void open_to_short();
    // Opens the gate to every read before the Closed goes.
    void open();

   private:
    ReaderGate& gate_;
  };

  // The reads that passed and still hold their snapshots, of both lengths.
  std::size_t in_flight() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t in_flight_ = 0;       // short reads
  std::size_t long_in_flight_ = 0;  // long reads
  bool closed_ = false;          // to every read
  bool closed_to_long_ = false;  // to long reads
};

}  // namespace mirel
