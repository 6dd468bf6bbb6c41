#pragma once
// The restart of the write-ahead log (store/checkpointer.hpp, "THE
// RESTART", steps 1-8): the object the store's checkpointer keeps from
// round to round to bring the log back to its beginning, the holds that
// keep it back, and the log's bound. Its catch-up passes, its copy under the
// database lock, the busy holder's share in the live connection's wal hook
// and the readers' gate are in log_restart.cpp.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>

#include "store/app_state.hpp"
#include "store/checkpoint_pass.hpp"
#include "store/db.hpp"
#include "store/log_cap.hpp"
#include "store/request_waits.hpp"

namespace mirel {

// Past this size of its frames the log is brought back (see the top of
// store/checkpointer.hpp).
inline constexpr std::uintmax_t kLogRestartBytes = 16u << 20;

// Puts another size in place of kLogRestartBytes for the whole process (the
// benchmarks' log without a bound, MIREL_TEST_LOG_RESTART_MIB); meant for
// before the checkpoints start. Only a build with the test hooks has it.
#ifdef MIREL_TEST_HOOKS
void set_log_restart_bytes(std::uintmax_t bytes);
#endif
// The size in place: kLogRestartBytes or the one set_log_restart_bytes gave.
std::uintmax_t log_restart_bound();

// While any hold of a store lives, its log is not restarted (it is still
// checkpointed as far as the readers let it): a backup's copy holds one
// while it reads (CopyRestartHold, store/database_copy.hpp), its long read
// holding the log back anyway. Counted per store. Made
// while the restart has its turn (step 1 of the restart), the hold first
// waits for the restart's run to end, at most kRestartTurnMost: overlapping
// backups leave the restart a gap. A thread never makes a second hold while
// it keeps one.
class LogRestartHold {
 public:
  explicit LogRestartHold(AppState& state);
  ~LogRestartHold();
  LogRestartHold(const LogRestartHold&) = delete;
  LogRestartHold& operator=(const LogRestartHold&) = delete;

 private:
  AppState& state_;
};

// True while a LogRestartHold of the store lives.
bool log_restarts_held(AppState& state);

// How one restart's run ended: the last of these it came to, written to its
// trace line as "outcome=" (restart_outcome_name). Left: its passes ran out
// or got no further (a pass that failed leaves the outcome as it was).
enum class RestartOutcome {
  Left,            // "left"
  LockBusy,        // "lock_busy": the lock stayed busy past kLockBusyAfter (step 8)
  Cut,             // "cut": a quiet store's log cut to nothing
  NoHeldRead,      // "no_held_read": no read to hold the log, copied as far as it went
  LogSyncFailed,   // "log_sync_failed": the log's sync failed before the copy
  Restarted,       // "restarted": the copy under the lock reached the log's end
  CopyShort,       // "copy_short": it did not (a reader holds the log back)
  BriefReadsLeft,  // "brief_reads_left": brief reads outlasted their drain
  StartedOver,     // "started_over": the hook's copy ended the log
  RowReadsLeft,    // "row_reads_left": row reads outlasted their drain
};
const char* restart_outcome_name(RestartOutcome outcome);

// The restart of one store's log, kept by its checkpointer from round to
// round; everything here runs on the checkpointer's thread but in_live_commit
// (the committing request's thread, under the database lock), which reads
// only from_ and the holds. The hook's figures (`live`) and the database
// file's syncs (`syncs`) are the checkpointer's, shared with its rounds.
class LogRestart {
 public:
  LogRestart(AppState& state, const LiveLog& live, DatabaseSyncs& syncs) : state_(state), live_(live), syncs_(syncs) {}
  LogRestart(const LogRestart&) = delete;
  LogRestart& operator=(const LogRestart&) = delete;

  // The one place the restart's spacing is decided: the log's frames take
  // `bytes`, past the bound, and the last restart is a kRestartSpacing ago
  // unless they are past twice the bound.
  bool due(std::uintmax_t bytes) const;
  // Sets or clears the restart's turn (step 1).
  void give_turn(bool turn);
  // One restart (steps 2-8) after a round's pass on `reader`, the round's
  // pages of `page_size` bytes: behind the readers' gate when reads held
  // back the one the round before tried, its trace written when it ends,
  // the turn cleared. False when a pass failed.
  bool run(DbConn& reader, int page_size);
  // The round passed without trying a restart: the next round's does not
  // count as held back (step 2).
  void skip() { tried_ = false; }
  // No frame is handed to the hook any more (the round's side connection
  // passes anew, or the live connection's automatic checkpoint is back).
  void forget_hook_copy() { from_.store(-1); }
  // Step 8's share inside the live connection's commit that left `frames`
  // frames (its wal hook, under the database lock): copies the few frames
  // left when a pass handed it where to begin. Gives SQLITE_OK.
  int in_live_commit(sqlite3* db, const char* schema, int frames);
  // Syncs the database file and ends held_log_read_ (none: true); false,
  // the read kept, when the sync failed.
  bool end_held_log_read();
  // The database lock, asked every kLockPoll for at most kLockBusyAfter; not
  // owned when it stayed busy (also the rounds' cut of the log's file).
  static std::unique_lock<std::timed_mutex> lock_between_requests(AppState& state);

 private:
  // Past this size of the log's frames a commit waits up to kCommitHoldHard
  // (not kCommitHoldQuiet) for the database file's sync before the restart,
  // and the copy under the lock may take up to kHardCopyFrames.
  static constexpr std::uintmax_t kLogHardBytes = 64u << 20;

  // How long a commit waits for the database file's sync before the log
  // starts over (store/commit_hold.hpp): quiet, briefly, while the log's
  // frames are under kLogHardBytes and the copy under the lock was about a
  // sale's (a slow sync then only delays the restart to a later round, the
  // log growing meanwhile); hard, up to a second, past it or after a larger
  // copy.
  static constexpr std::chrono::milliseconds kCommitHoldQuiet{50};
  static constexpr std::chrono::milliseconds kCommitHoldHard{1000};

  // The most frames left to copy under the database lock, between two
  // requests (2 MiB of 4 KiB pages: about what one sale writes): the next
  // request waits for their copy and for the sync of what the log took since
  // the pass before; its commit, for what is left of the database file's.
  static constexpr int kQuietCopyFrames = 512;

  // After kPatientPasses passes, or past kLogHardBytes, the frames left (and
  // those copied since the database file's last sync) may be four times as
  // many: one client can commit frames about as fast as a pass copies them
  // (docs/PERFORMANCE.md, "The write-ahead log"), and passes alone would
  // never catch up. The sale that waits for the lock then waits for the
  // copy of up to 8 MiB of frames, and the commit after it for their sync
  // (kCommitHoldHard).
  static constexpr int kHardCopyFrames = 4 * kQuietCopyFrames;
  static constexpr int kPatientPasses = 4;

  // Behind the readers' gate, the most frames a pass beside the brief reads
  // may leave for the passes after the gate is shut to them (32 MiB of 4 KiB
  // pages), before kPatientPasses passes.
  static constexpr int kCaughtUpFrames = 4 * kHardCopyFrames;

  // The least time from one restart of the log to the next while its frames
  // stay under twice the bound (due()): each restart costs two syncs.
  static constexpr std::chrono::milliseconds kRestartSpacing{2000};

  // The log's cap during a catch-up (store/log_cap.hpp), this many times
  // the bound.
  static constexpr std::uintmax_t kLogCapTimes = 8;

  // How long the lock may stay busy, asked every kLockPoll, before its holder
  // counts as a busy holder (an import) whose own commits finish the restart.
  static constexpr std::chrono::milliseconds kLockBusyAfter{500};
  static constexpr std::chrono::microseconds kLockPoll{50};

  // The most frames the commit hook copies inside a busy holder's commit
  // (8 MiB of 4 KiB pages: what a few sales write).
  static constexpr int kRestartCatchUpFrames = 2048;

  // Passive checkpoints a restart runs to catch up with the commits (and as
  // many waits for the hook's copy); it stops early when a pass gets no
  // further (a reader holds the log back) and once the log has started over.
  static constexpr int kCatchUpPasses = 16;

  // How long a pass that left the restart to the commit hook waits for the
  // hook's copy (which waits for the disk) before the next pass, which would
  // find the copy running.
  static constexpr std::chrono::milliseconds kHookWait{500};

  // How long the checkpointer waits, the readers' gate closed, for the reads in
  // flight to end before a restart that reads held back (store/reader_gate.hpp);
  // a drain that does not end in time opens the gate for as long again.
  static constexpr std::chrono::milliseconds kGateDrainMost{20000};
  // A drain the checkpointer waits for ends within a request's deadline.
  static_assert(kGateDrainMost < kLongestRequestWait);

  // Runs `work`, adding its time (ns) to `into`.
  template <class Work>
  static auto timed(std::int64_t& into, Work&& work) {
    struct Adds {
      std::int64_t& into;
      std::chrono::steady_clock::time_point begun = std::chrono::steady_clock::now();
      ~Adds() { into += (std::chrono::steady_clock::now() - begun).count(); }
    } adds{into};
    return work();
  }

  // Where one restart's time went (ns), written to the phase log as one
  // "restart ..." line when it ends (base/phase_clock.hpp).
  struct Trace {
    std::chrono::steady_clock::time_point begun = std::chrono::steady_clock::now();
    std::int64_t rows_drain = 0;   // the gate closed to row reads, waiting for those in flight
    std::int64_t brief_drain = 0;  // shut to brief reads too, waiting for those in flight
    std::int64_t shut = 0;         // shut to brief reads, in all
    std::int64_t shut_longest = 0;  // the longest of those times
    std::int64_t passes = 0, syncs = 0, log_syncs = 0, lock_wait = 0;
    std::int64_t held_sync = 0;  // of syncs, the one after the lock that commits wait for (step 7)
    std::int64_t commits_held = 0;  // the lock's turn raised past the cap (LogCap)
    int pass_count = 0, sync_count = 0, shut_count = 0;
    RestartOutcome outcome = RestartOutcome::Left;
    void write() const;
  };
  // What a restart's catch-up carries from pass to pass.
  struct CatchUp {
    std::optional<LogFrames> last;
    int passes = 0;
    bool lock_busy = false;  // the lock stayed busy: the hook finishes (step 8)
    // Behind the readers' gate (step 2): the gate, closed to row reads; the
    // moments it was shut to brief reads too and their drain ended (none
    // while brief reads pass), and the bound of both that drain and the
    // passes after it.
    ReaderGate::Closed* gate = nullptr;
    std::optional<std::chrono::steady_clock::time_point> shut_at, drained_at;
    std::chrono::milliseconds brief_most{};
    // The read that will hold the log through the copy under the lock
    // (step 5), opened before the gate is shut to brief reads: an open
    // takes tens of milliseconds under load, which they need not wait for.
    std::optional<DbConn> holder;
    Trace trace;
  };
  enum class Finish { Synced, Restarted, LockBusy };

  // Steps 3-8: how the run ended, none when a pass failed.
  std::optional<RestartOutcome> restart_log(DbConn& reader, CatchUp& run);
  // One catch-up pass's figures weighed (steps 3-4, 8); false when the
  // restart is done or gets no further.
  bool after_catch_up_pass(DbConn& reader, const LogFrames& frames, CatchUp& run);
  // Step 4 and, when it is the copy's turn, steps 5-7.
  Finish finish_restart(DbConn& reader, const LogFrames& frames, bool press, CatchUp& run);
  // Behind the gate with brief reads passing (step 3): the database file's
  // sync while the passes left much of it unsynced, else the log's and the
  // gate shut to brief reads for the last passes; false when brief reads
  // outlasted their drain (the gate open to them again).
  bool catch_up_beside_brief_reads(DbConn& reader, const LogFrames& frames, int left, CatchUp& run);
  // Opens the gate to brief reads again (`all`: to every read), if shut.
  void open_gate(CatchUp& run, bool all);
  // True when the round before tried a restart, the log has not started over
  // since and reads are in flight: they held it back (their snapshots pin the
  // log's frames), so this round closes the readers' gate first (step 2).
  bool held_back();
  // restart_log with the readers' gate closed once the reads in flight have
  // ended (at most kGateDrainMost).
  std::optional<RestartOutcome> restart_behind_gate(DbConn& reader, CatchUp& run);
  // Steps 5-7; false when the lock stayed busy. With `hold_hard` the next
  // commit waits up to kCommitHoldHard for the database file's sync (else
  // as long as the log's size says).
  bool copy_rest_under_lock(DbConn& reader, bool hold_hard, CatchUp& run);
  // True when a restart's catch-up has run `passes` passes past its
  // patience, or the log's `frames` are past kLogHardBytes: more frames may
  // then be left for the copy under the lock.
  bool pressed(int passes, int frames) const;
  // Until the hook has copied the log to its end, at most kHookWait.
  void wait_for_hook();

  AppState& state_;
  const LiveLog& live_;
  DatabaseSyncs& syncs_;
  // The frame up to which the log is copied when a restart waits for the
  // live connection's next commit; -1 when none waits. Read by the hook.
  std::atomic<std::int64_t> from_{-1};
  // The checkpointer's thread alone from here on. The round's page size.
  int page_size_ = 4096;
  // Whether the round before tried a restart and the log's generation then,
  // and the moment before which no round closes the readers' gate again
  // (after a drain that row reads outlasted), and the drains in a row that
  // brief reads outlasted.
  bool tried_ = false;
  std::uint64_t generation_at_try_ = 0;
  std::chrono::steady_clock::time_point next_gate_{};
  int brief_drains_outlasted_ = 0;
  // Whether this object raised the restart's turn (step 1).
  bool turn_raised_ = false;
  // When the last copy under the lock reached the log's end (the log
  // started over at the commit after it).
  std::chrono::steady_clock::time_point last_restart_{};
  // The log's cap while a catch-up runs (its own mutex): begun
  // and ended by restart_log, let go by copy_rest_under_lock, told of each
  // commit by in_live_commit.
  LogCap cap_{state_.lock_line};
  // The read that holds the log from starting over while frames copied
  // without a sync wait for the database file's sync (steps 5-7).
  std::optional<DbConn> held_log_read_;
};

}  // namespace mirel
