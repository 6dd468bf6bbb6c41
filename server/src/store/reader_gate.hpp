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
// starts over, the gate opens. A backup's copy does not pass it (its
// read holds the log by design, under a LogRestartHold), and the gate is
// never closed while such a hold lives.
//
// Brief reads give way only to brief reads. A read passes as
// ReadHold::Brief (it holds its snapshot for a moment: a list, a report
// screen) or ReadHold::Rows (for an export's whole rows, tens of seconds).
// A drain has two steps: first the gate is closed to row reads alone, and
// the drain waits for the row reads in flight while brief reads go on
// passing (a brief read never waits for an export); then it shuts to brief
// reads too and waits for them at most the caller's bound (kBriefReadsDrain
// at first: a read still running by then is taken for a row read, the drain
// gives up and the gate opens to them). The checkpointer shuts the gate to
// brief reads only for the restart's last step (store/checkpointer.hpp,
// steps 3-6: its catch-up runs beside them), so a brief read waits at the
// gate no longer than that bound, as long again for the last passes (and
// the pass running then) and the copy under the database lock. The
// checkpointer doubles the bound after each restart that brief reads
// outlasted and takes it back after one that ended, so on a machine where
// every read runs longer than kBriefReadsDrain the log still starts over.
//
// Both holds wait in a WaitLine against the request's deadline
// (store/request_waits.hpp): the data files and a row read at the gate in
// WaitRoom::Duty, a brief read at the gate in WaitRoom::Reader.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>

#include "base/api_error.hpp"
#include "store/request_waits.hpp"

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
  // lock_shared for a request, in the line of sharers (WaitRoom::Duty,
  // against its RequestDeadline); Passed: it is held.
  Waited lock_shared_for_request();
  void unlock_shared();

  // True from the moment an owner asks until it lets go: a request's share
  // would wait now. Cheap, for the front door's every head of a route that
  // takes a share.
  bool owner_in() const { return owner_in_.load(std::memory_order_acquire); }
  // Called, off the mutex, each time an owner lets go (after owner_in()
  // turned false), so that the requests held for it look again; null: none.
  void on_owner_gone(std::function<void()> call);

 private:
  std::mutex mutex_;
  // The sharers' line; an owner waiting raises its turn.
  WaitLine line_;
  std::size_t sharers_ = 0;
  bool owned_ = false;
  std::size_t owners_ = 0;  // asking or holding; owner_in_ mirrors owners_ > 0
  std::atomic<bool> owner_in_{false};
  std::function<void()> owner_gone_;  // guarded by mutex_
};

// How long a closed gate first waits for the brief reads in flight (a read
// running longer is taken for a row read: the gate opens again without it).
inline constexpr std::chrono::milliseconds kBriefReadsDrain{500};

// What a read passing the gate holds its snapshot for (see above).
enum class ReadHold { Brief, Rows };

class ReaderGate {
 public:
  // One read's passage: counts as a read in flight of its length until it
  // is gone.
  class Pass {
   public:
    ~Pass();
    Pass(Pass&& o) noexcept : gate_(o.gate_), hold_(o.hold_) { o.gate_ = nullptr; }
    Pass& operator=(Pass&&) = delete;
    Pass(const Pass&) = delete;

   private:
    friend class ReaderGate;
    Pass(ReaderGate& gate, ReadHold hold) : gate_(&gate), hold_(hold) {}
    ReaderGate* gate_;
    ReadHold hold_;
  };

  // Passes the gate: at once while it is open; while it is closed to the
  // read's hold, in the line of its hold (a row read: WaitRoom::Duty; a
  // brief one: WaitRoom::Reader) until it opens, at most until the
  // request's deadline. store_busy_error() when it stayed closed, or a row
  // read found no seat; none (no error) when a brief read found no seat:
  // the read then takes the live connection (store/side_reader.hpp).
  Result<std::optional<Pass>> pass(ReadHold hold);

  // The gate closed to row reads for as long as it lives (new row passes
  // wait), and to brief reads too while it is shut to them. The
  // checkpointer's own waits, bounded by its own figures.
  class Closed {
   public:
    explicit Closed(ReaderGate& gate);
    ~Closed();
    Closed(const Closed&) = delete;
    Closed& operator=(const Closed&) = delete;
    // Step one: waits at most `most` for the row reads in flight to end
    // (brief reads go on passing); false when some are left.
    bool drain_rows(std::chrono::milliseconds most);
    // Step two: shuts the gate to brief reads too and waits at most `most`
    // for those in flight to end; false, the gate open to them again, when
    // some are left. While more than one is left, `at_each_end` (when
    // given) runs, off the gate's mutex, each time one of them ends.
    bool shut_brief(std::chrono::milliseconds most, const std::function<void()>& at_each_end = {});
    // Opens the gate to brief reads again (row reads still wait).
    void open_to_brief();
    // Opens the gate to every read before the Closed goes.
    void open();

   private:
    ReaderGate& gate_;
  };

  // The reads that passed and still hold their snapshots, of both lengths.
  std::size_t in_flight() const;

 private:
  mutable std::mutex mutex_;
  // The reads waiting to pass, one line per hold (a brief read never
  // waits behind a row read), and the checkpointer's wait for the reads in
  // flight to end.
  WaitLine brief_line_, rows_line_;
  std::condition_variable drained_;
  std::size_t brief_in_flight_ = 0;
  std::size_t rows_in_flight_ = 0;
  bool closed_ = false;          // to every read
  bool closed_to_rows_ = false;  // to row reads
};

// The gate's first drain of brief reads ends well within a request's
// deadline, so a read behind it passes before its bound.
static_assert(kBriefReadsDrain < kLongestRequestWait);

}  // namespace mirel
