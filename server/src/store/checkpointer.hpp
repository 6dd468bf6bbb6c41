#pragma once
// The write-ahead log's checkpointer: one per store, on a thread of its own
// (side_checkpoint_loop), keeping the log small beside the requests.
//
// THE PASSES
// SQLite's own automatic checkpoint runs inside the commit that passes 1,000
// pages, under the database lock, and syncs both files there; while a
// backup or a workbook streams GBs to the disk those syncs queue behind
// them (a sale in a few hundred took 0.4-1.6 s). So the live connection's
// automatic checkpoint is off while the checkpointer works, and a round, on
// a side connection of its own and off the lock, runs a passive checkpoint
// (it never waits for a reader or the writer) and syncs the database file
// through that connection's own handle (SQLite syncs it only after a pass
// that reached the log's end, which never comes while commits follow each
// other). A round passes once a kSideCheckpointPeriod and syncs at most as
// often: a pass copies each page once however many commits rewrote it
// since the pass before, and each copy and each sync is written to the
// disk, so passes and syncs ten times a second wrote a sale's shared pages
// (upper index pages, kept rows) ten times a second. While commits come the
// rounds look every kBusyCheckpointPeriod, from the hook's count of the
// log's frames alone, for a restart that is due. If no side connection can
// be had, or a round fails, the live connection's automatic checkpoint
// comes back (kLiveAutoCheckpointPages).
//
// THE RESTART UNDER THE LOCK
// The log starts over from its beginning only when a write transaction
// begins on a log copied to its end and no reader holds a snapshot in it.
// Once its frames pass the bound (kLogRestartBytes), and at most once a
// kRestartSpacing unless they pass twice the bound (each restart costs two
// syncs), a round catches up, pass after pass off the lock and unsynced,
// until about a sale's frames are left (kQuietCopyFrames); it syncs the
// database file (again after a pass while more than kHardCopyFrames were
// copied since); then it takes the database lock between two requests and
// copies the rest, the database file left unsynced. One client can commit about as
// fast as a pass copies: after kPatientPasses passes, or past
// kLogHardBytes, four times as many frames may be left (kHardCopyFrames),
// and past kLogHardBytes the database file is synced after the lock alone,
// the next commit waiting for it: the log is bounded at any pace one client
// sells. A read begun on the
// log before that copy (held_log_read_) keeps the log from starting over
// until the database file's sync, taken after the lock is let go, has
// ended; the live connection's commits meanwhile wait on the store's
// CommitHold (store/commit_hold.hpp, at most kCommitHoldShort, or
// kCommitHoldLong past kLogHardBytes or when more than a sale's frames were
// copied since the last sync) while their requests' own work
// overlaps the sync. The first commit after it starts the log over. The
// file is written over from its beginning and cut back at that commit only
// past journal_size_limit (kLogSizeLimitBytes, store/open.hpp); a quiet
// store has it cut to nothing (a truncating checkpoint under the lock).
//
// THE LONG HOLDER
// While the lock stays busy past kLongHold (an import holds it for its whole
// file), the passes go on and each hands the frame it reached to the live
// connection's wal hook (restart_from_), which copies the few frames left
// inside the holder's next commit (at most kRestartCatchUpFrames); the round
// waits for that copy (kHookWait) before its next pass.
//
// THE READERS' GATE
// Reads on side readers hold snapshots in the log; back to back on a few
// clients one always does, and the restart would never come. When a round
// finds that the restart it tried last did not happen (the wal hook counts
// restarts: a commit that leaves fewer frames than the one before) and reads
// are in flight, it closes the store's ReaderGate (store/reader_gate.hpp):
// new reads wait, the reads in flight end (at most kGateDrainMost; past it
// the gate opens for as long again), the restart runs, the gate opens.
// Reads begun after the copy reached the log's end read the database file
// alone and hold nothing. A LogRestartHold (a backup's copy, whose long read
// holds the log by design) keeps the log from restarting and the gate open.
//
// WHO TOUCHES WHAT
// - The checkpointer's thread alone: key_, held_log_read_, synced_frames_,
//   restarts_at_sync_, last_sync_, last_restart_, last_pass_, page_size_, restart_tried_, restarts_at_try_,
//   next_gate_.
// - The live connection's wal hook (the committing request's thread, under
//   the database lock) and the checkpointer: restart_from_, last_commit_,
//   live_frames_, restarts_ (atomics).
// - The store's CommitHold: set and released by the checkpointer, waited on
//   in the live connection's commit hook.
//
// THE ORDER OF THE LOCKS
// AppState::data_files_mutex (shared by a round and by every side reader),
// then the readers' gate (a read passes it holding the data files; the
// checkpointer closes it holding them), then AppState::db_mutex, then the
// side reader pool's mutex, the CommitHold's, and SQLite's own checkpoint
// lock (taken inside a checkpoint call, never held across one of ours). No
// thread takes one of these while holding a later one.
//
// THE INVARIANTS
// - No commit copies or syncs the database file.
// - The log starts over only after every frame copied into the database file
//   without a sync has been synced (the held read, the CommitHold).
// - The log's bound holds whatever reads run, except while a LogRestartHold
//   lives.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <stop_token>

#include "store/app_state.hpp"
#include "store/db.hpp"

namespace mirel {
// How often the log is checkpointed beside the requests (more often while
// commits come, in checkpointer.cpp).
inline constexpr std::chrono::milliseconds kSideCheckpointPeriod{1000};

// Past this size of the log's frames a commit waits up to kCommitHoldLong
// (not kCommitHoldShort) for the database file's sync before the restart.
inline constexpr std::uintmax_t kLogHardBytes = 64u << 20;

// The live connection's automatic checkpoint (pages) when no side
// checkpoint can run: SQLite's own default.
inline constexpr int kLiveAutoCheckpointPages = 1000;

// Past this size of its frames the log is brought back (see the top of this file).
inline constexpr std::uintmax_t kLogRestartBytes = 16u << 20;

// Puts another size in place of kLogRestartBytes for the whole process (the
// benchmarks' log without a bound, MIREL_TEST_LOG_RESTART_MIB); meant for
// before the checkpoints start. Only a build with the test hooks has it.
#ifdef MIREL_TEST_HOOKS
void set_log_restart_bytes(std::uintmax_t bytes);
#endif



// While any hold lives, the log is not restarted (it is still checkpointed
// as far as the readers let it): a backup holds one for its whole job, its
// long read holding the log back and its file keeping the disk busy, so a
// sync taken then would queue behind that file. When the last hold goes,
// the next round (within kSideCheckpointPeriod) brings the log back.
// Process-wide: the disk is the process's, whichever store writes it.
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
bool log_restarts_held(const AppState& state);

// The checkpointer of one store, kept from round to round: the database key
// (read under the lock when it is made, so that a round opens its side
// connection without waiting for the lock, which a workbook import holds
// for minutes) and the frame up to which its last round copied the log,
// which the live connection's commit hook reads. Made, it puts that hook on
// the live connection (under the lock) in place of the automatic
// checkpoint; the hook is taken off again when it goes.
class SideCheckpointer {
 public:
  explicit SideCheckpointer(AppState& state);
  ~SideCheckpointer();
  SideCheckpointer(const SideCheckpointer&) = delete;
  SideCheckpointer& operator=(const SideCheckpointer&) = delete;

  // One round: on a side reader (open_side_reader's connection, its own
  // share_data_files held) runs a passive checkpoint and syncs the database
  // file, and when the log's frames are past kLogRestartBytes (or, the store
  // quiet, its file is) and no LogRestartHold lives, catches up and restarts
  // the log (see the top of this file). When the database lock is
  // free it also puts the commit hook on the live connection, in place of
  // the live connection's automatic checkpoint (a connection opened
  // afresh, after a restore, has that on). When no side reader can be had
  // (no database path, no write-ahead log) or it or its checkpoint fails,
  // the live connection's automatic checkpoint is put back to
  // kLiveAutoCheckpointPages (waiting for the lock), so the log never
  // grows unchecked. Gives the side connection's failure, if any.
  Status round();
  // True when the live connection committed after `moment`.
  bool committed_since(std::chrono::steady_clock::time_point moment) const;

 private:
  void read_key();
  // Puts the wal hook and the CommitHold's commit hook on the live
  // connection (the caller holds the database lock).
  void put_hooks(DbConn& live);
  Result<std::optional<DbConn>> open_reader();
  void use_commit_hook();
  void put_back_auto_checkpoint();
  // The passes of a restart (see the top of this file); false when one failed.
  bool restart_log(DbConn& reader);
  // True when the round before tried a restart, the log has not started over
  // since and reads are in flight: they held it back (their snapshots pin the
  // log's frames), so this round closes the readers' gate first.
  bool restart_held_back();
  // restart_log with the readers' gate closed once the reads in flight have
  // ended (at most kGateDrainMost).
  bool restart_behind_gate(DbConn& reader);
  // The frames left copied between two requests, under the database lock
  // (asked for at most kLongHold); false when the lock stayed busy.
  // With `hold_long` the next commit waits up to kCommitHoldLong for the
  // database file's sync (else as long as the log's size says).
  bool copy_rest_under_lock(DbConn& reader, bool hold_long);
  // True when the hook saw no commit for a kSideCheckpointPeriod (or none yet).
  bool quiet() const;
  // Syncs the database file after a pass that copied the log up to frame
  // `copied`, unless it is synced up to there already.
  void sync_copied_pages(DbConn& reader, int copied);
  // The frames up to `copied` copied into the database file since its last
  // sync (all of them when the log started over since).
  int unsynced_frames(int copied) const;
  // True when a restart's catch-up has run `passes` passes past its
  // patience, or the log's `frames` are past kLogHardBytes: more frames may
  // then be left for the copy under the lock.
  bool pressed(int passes, int frames) const;
  // Until the hook has copied the log to its end, at most kHookWait.
  void wait_for_hook();
  // Syncs the database file and ends held_log_read_ (none: true); false,
  // the read kept, when the sync failed.
  bool end_held_log_read();

  AppState& state_;
  SecretText key_;
  // The frame up to which the log is copied when a restart waits for the
  // live connection's next commit; -1 when none waits. Read by the hook.
  std::atomic<std::int64_t> restart_from_{-1};
  // The steady clock at the live connection's last commit; 0 before one.
  std::atomic<std::chrono::steady_clock::rep> last_commit_{0};
  // The frames in the log after the live connection's last commit (the
  // hook's figure): a pass's own figure is the log's end when it began.
  std::atomic<std::int64_t> live_frames_{0};
  // How often the hook saw the log start over (a commit leaving fewer frames).
  std::atomic<std::uint64_t> restarts_{0};
  // The checkpointer's thread alone: whether the round before tried a
  // restart, the restarts counted then, and the moment before which no
  // round closes the readers' gate again (after a drain that did not end).
  bool restart_tried_ = false;
  std::uint64_t restarts_at_try_ = 0;
  std::chrono::steady_clock::time_point next_gate_{};
  // The checkpointer's thread alone: the frame up to which the database
  // file was last synced after a pass, and the page size of the round.
  int synced_frames_ = -1;
  int page_size_ = 4096;
  // The checkpointer's thread alone: the restarts the hook had counted and
  // the moment of the database file's last sync.
  std::uint64_t restarts_at_sync_ = 0;
  std::chrono::steady_clock::time_point last_sync_{};
  // The checkpointer's thread alone: when the last copy under the lock
  // reached the log's end (the log started over at the commit after it).
  std::chrono::steady_clock::time_point last_restart_{};
  // The checkpointer's thread alone: when a round last ran its pass.
  std::chrono::steady_clock::time_point last_pass_{};

  // The read that holds the log from starting over while frames copied
  // without a sync wait for the database file's sync (copy_rest_under_lock).
  std::optional<DbConn> held_log_read_;

  static int after_live_commit(void* self, sqlite3* db, const char* schema, int frames);
};

// One round of a checkpointer of its own (SideCheckpointer::round), for
// tools and tests; the live connection is left without the commit hook and
// with its automatic checkpoint as the round left it (off after a good one).
Status checkpoint_beside_requests(AppState& state);

// SideCheckpointer::round every kSideCheckpointPeriod until `stop` is asked
// (never, for the server's loop); a failed round is retried a period later.
void side_checkpoint_loop(const AppStatePtr& state, std::stop_token stop = {});

}  // namespace mirel
