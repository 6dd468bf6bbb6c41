#pragma once
// The write-ahead log's checkpointer: one per store, on a thread of its own
// (side_checkpoint_loop), keeping the log small beside the requests. Its
// rounds are in checkpointer.cpp, its restart (LogRestart) in
// log_restart.{hpp,cpp}, the pass, the syncs and the hook's figures they are
// built from in checkpoint_pass.hpp.
//
// THE PASSES
// SQLite's own automatic checkpoint runs inside the commit that passes 1,000
// pages, under the database lock, and syncs both files there; while a
// backup or a workbook streams GBs to the disk those syncs queue behind
// them, and that commit and every request behind the lock wait with them
// (docs/PERFORMANCE.md, "Backup and start-up"). So the live connection's
// automatic checkpoint is off while the checkpointer works, and a round, on
// a side connection of its own and off the lock, runs a passive checkpoint
// (it never waits for a reader or the writer). A round passes once a
// kSideCheckpointPeriod: a pass copies each page once however many commits
// rewrote it since the pass before, and each copy is written to the disk.
// A pass off the lock syncs the database file every kSyncPaceBytes it
// writes (store/sync_pace.hpp), so no sync of its pages holds the disk long.
// Between restarts the database file is synced after a pass at most once a
// kPassSyncPeriod (SQLite syncs it only after a pass that reached the
// log's end, which never comes while commits follow each other). SQLite
// syncs the log only before a pass copies: a pass that copies none of the
// log's new frames (a long-running read holds them back) syncs the log's file
// itself, so a sale committed beside a backup's copy is on the disk within
// about a pass, as beside brief reads (sync_held_log). While
// commits come the rounds look every kRestartLookPeriod, from the
// hook's count of the log's frames alone, for a restart that is due
// (LogRestart::due(): past the bound, kLogRestartBytes, and at least a
// kRestartSpacing after the last restart unless past twice the bound). If
// no side connection can be had, or a round fails, the live connection's
// automatic checkpoint comes back (kLiveAutoCheckpointPages).
//
// THE RESTART
// The log starts over from its beginning only when a write transaction
// begins on a log copied to its end and no reader holds a snapshot in it.
// 1. A round whose pass finds the restart due while a LogRestartHold lives
//    gives the restart the next turn: new holds wait (at most
//    kRestartTurnMost) while the holds that live end; the turn stays the
//    restart's until its run below has ended.
// 2. With no hold, and reads in flight having held back the restart the
//    round before tried (the hook counts restarts: a commit that leaves
//    fewer frames than the one before), the round closes the readers' gate
//    (store/reader_gate.hpp) to row reads: new ones wait and those in
//    flight end (at most kGateDrainMost; past it the gate opens for as long
//    again) while brief reads go on passing.
// 3. Catch-up: passes back to back off the lock, synced only in pieces,
//    each copying what was committed during the one before, until about a
//    sale's frames are left (kQuietCopyFrames; after kPatientPasses passes
//    or past kLogHardBytes four times as many, kHardCopyFrames), at most
//    kCatchUpPasses. Behind the gate the first passes run beside the brief
//    reads (their snapshots hold back only what was committed while they
//    ran), the database file synced after each while more than
//    kHardCopyFrames were copied since its last sync (under kLogHardBytes),
//    until a pass leaves at most kCaughtUpFrames (or after kPatientPasses
//    passes); then the log's frames are synced, the read that will hold
//    the log (step 5) is opened and the gate is shut to brief reads too:
//    new ones wait and those in flight end, at most the brief reads' bound
//    (kBriefReadsDrain, doubled after each restart they outlasted, up to
//    kGateDrainMost; past it the gate opens to them and the next round
//    tries again), a pass running each time one of them ends while others
//    are left (it copies what that read alone held back). The passes after
//    it copy what came meanwhile (the database file synced in pieces
//    alone: step 4); if they have not come to step 5 within that
//    bound after the drain, the gate opens to brief reads again (the bound
//    doubled from the next round on), and step 3 goes on as behind a gate
//    closed to row reads alone. A commit during the catch-up that leaves
//    the log's frames past kLogCapTimes the bound raises the database
//    lock's turn (LogCap, store/log_cap.hpp, in the wal hook): new requests
//    wait in the lock's line (against their deadlines) and commit nothing
//    while the passes catch up, until step 5 has asked for the lock, the
//    catch-up ends or the turn has stood for LogCap::kTurnMost (once a
//    catch-up). However slow a busy disk makes a restart, the log grows past
//    the cap by the commits in flight alone.
// 4. While more than kHardCopyFrames were copied since the database file's
//    last sync (the log under kLogHardBytes, the gate not shut to brief
//    reads), the file is synced and step 3 goes on; else the log's own
//    frames are synced.
// 5. Between two requests (the lock asked every kLockPoll for at most
//    kLockBusyAfter) a read is begun on the log (held_log_read_) and the rest is
//    copied under the lock, the database file left unsynced. A quiet store
//    instead has its file cut to nothing (a truncating checkpoint).
// 6. Still under the lock, a copy that reached the log's end sets the
//    store's CommitHold (store/commit_hold.hpp): the next commits wait for
//    at most kCommitHoldQuiet, or kCommitHoldHard past kLogHardBytes or when
//    more than a sale's frames were copied since the last sync; their
//    requests' own work overlaps step 7. The readers' gate opens: reads
//    begun from here read the database file alone.
// 7. The lock let go, the database file is synced, the held read ends and
//    the CommitHold is released. The first commit after it starts the log
//    over; its file is written over from its beginning. A file past
//    kLogSizeLimitBytes (store/open.hpp) is cut back by the next rounds, a
//    step at a time between two requests (cut_log_back), never inside a
//    commit.
// 8. When the lock stayed busy past kLockBusyAfter (an import holds it for its
//    whole file), the passes go on and each hands the frame it reached to
//    the live connection's wal hook (LogRestart::from_), which copies the few
//    frames left inside the holder's next commit (at most
//    kRestartCatchUpFrames); the round waits for that copy (kHookWait)
//    before its next pass.
// Reads begun after the copy reached the log's end read the database file
// alone and hold nothing.
// A read of rows waiting for a frozen view (store/frozen_view.hpp: an
// export's rows read off the log) makes the restart due whatever the log's
// size; under the lock, once the copy has reached the log's end (step 6, or
// the cut of a quiet store in step 5), the view begins, before any frame is
// copied into the file again.
//
// WHO TOUCHES WHAT
// - The checkpointer's thread alone: its rounds' figures (SideCheckpointer:
//   last_pass_, page_size_, the marks of sync_held_log), the database file's
//   syncs (DatabaseSyncs), and the restart's own (LogRestart: held_log_read_,
//   last_restart_, tried_, generation_at_try_, next_gate_,
//   brief_drains_outlasted_).
// - The live connection's wal hook (the committing request's thread, under
//   the database lock) and the checkpointer: the hook's figures (LiveLog:
//   last_commit, frames, generation) and LogRestart::from_ (atomics).
// - AppState::restart_holds (its mutex): the holds' count, and the
//   restart's turn (step 1, its line's turn) raised and lowered by the
//   checkpointer alone (LogRestart::turn_raised_, its thread alone).
// - The store's CommitHold: set and released by the checkpointer, waited on
//   in the live connection's commit hook.
// - AppState::db_key: set once before the checkpointer starts, read without
//   a lock when a round opens its side connection.
//
// THE LOCKS
// The holds the checkpointer takes, and their one order, stand in the table
// of store/request_waits.hpp ("THE HOLDS"): a round shares the data files
// (3), closes the readers' gate holding them (4), takes no slot of the pool
// (5), raises the database lock's turn past the cap (step 3) and takes the
// lock in steps 5-6 and to put its hooks on (6),
// raises the restart's turn over the LogRestartHolds (7), and sets the
// CommitHold under the lock (9).
//
// THE INVARIANTS
// - No commit copies or syncs the database file.
// - The log starts over only after every frame copied into the database file
//   without a sync has been synced (the held read, the CommitHold).
// - The log's bound holds whatever reads run; a LogRestartHold holds it
//   back only until the restart's turn has come (step 1).
// - A frozen view begins only under the lock with the log copied to its
//   end: the database file then holds every commit.
#include <chrono>
#include <cstdint>
#include <optional>
#include <stop_token>

#include "store/app_state.hpp"
#include "store/checkpoint_pass.hpp"
#include "store/db.hpp"
#include "store/log_restart.hpp"

namespace mirel {
// The live connection's automatic checkpoint (pages) when no side
// checkpoint can run: SQLite's own default.
inline constexpr int kLiveAutoCheckpointPages = 1000;

// The checkpointer of one store, kept from round to round: the hook's
// figures of the log, which the live connection's commit hook writes, the
// database file's syncs, and its restart (LogRestart). Made, it puts that
// hook on the live connection (under the lock) in place of the automatic
// checkpoint; the hook is taken off again when it goes.
class SideCheckpointer {
 public:
  explicit SideCheckpointer(AppState& state);
  ~SideCheckpointer();
  SideCheckpointer(const SideCheckpointer&) = delete;
  SideCheckpointer& operator=(const SideCheckpointer&) = delete;

  // One round: on a side reader (open_side_reader's connection, kept for
  // the next round, its own share_data_files held) runs a passive checkpoint and syncs the database
  // file, and when the log's frames are past the bound (or, the store
  // quiet, its file is) and no LogRestartHold lives, restarts the log (see
  // the top of this file). When the database lock is free it also puts the
  // commit hook on the live connection, in place of the live connection's
  // automatic checkpoint (again after a round that put that back; a swap
  // of the data hooks the connection it opens itself,
  // put_checkpointer_hooks). When no side reader can be had (no database path, no
  // write-ahead log) or it or its checkpoint fails, the live connection's
  // automatic checkpoint is put back to kLiveAutoCheckpointPages (waiting
  // for the lock), so the log never grows unchecked. Gives the side
  // connection's failure, if any.
  Status round();
  // True when the live connection committed after `moment`.
  bool committed_since(std::chrono::steady_clock::time_point moment) const { return live_.committed_since(moment); }
  // Puts the wal hook and the CommitHold's commit hook on the live
  // connection (the caller holds the database lock), and lifts its
  // journal_size_limit: while the hook is on, the rounds cut the log's file
  // back (cut_log_back), and the commit that starts the log over cuts
  // nothing.
  void put_hooks(DbConn& live);
  // Closes the side connection kept between rounds; the caller holds the
  // data files alone (a swap, whose switch of the journal wants the file to
  // itself), so no round runs meanwhile.
  void drop_reader();

 private:
  void use_commit_hook();
  void put_back_auto_checkpoint();
  // True when this round is to pass: a kSideCheckpointPeriod after the last
  // pass, or a restart due by the hook's figures and no hold living.
  bool pass_due();
  // After the round's pass: the restart (steps 1-8) when it is due, else the
  // database file's sync once a kPassSyncPeriod; false when a pass failed.
  bool after_pass(DbConn& reader, const LogFrames& frames);
  // While the log's file is past kLogSizeLimitBytes, cuts it back a step
  // at a time between two requests (cut_log_file), the lock let go between
  // two cuts; ends when the lock stays busy or a cut finds the log's own
  // frames where it would end.
  void cut_log_back();
  // Syncs the log's file after a pass that copied none of its new frames
  // (a long-running read, a backup's copy or an export, holds them back), once per
  // pass while it has grown. SQLite syncs the log only before a pass copies:
  // the sales committed beside such a read would otherwise stay unsynced for
  // the read's whole length, lost to a power cut, and the first pass after
  // it would hand the disk all of them in one sync.
  void sync_held_log(DbConn& reader, const LogFrames& frames);

  AppState& state_;
  // The hook's figures (the live connection's wal hook writes them).
  LiveLog live_;
  // The checkpointer's thread alone from here on: the database file's
  // syncs after the passes, and the page size of the round.
  DatabaseSyncs syncs_{live_};
  int page_size_ = 4096;
  // The log's generation and the frames copied at the last pass, and the
  // frames of the log when it was last synced (by SQLite in a pass that
  // copied, or sync_held_log).
  std::uint64_t generation_at_pass_ = 0;
  int copied_at_pass_ = 0;
  int log_at_log_sync_ = 0;
  // When a round last ran its pass.
  std::chrono::steady_clock::time_point last_pass_{};

  // The round's side connection, kept from a plain round to the next (a
  // connection reads and parses the whole schema when it opens); used only
  // under the round's share of the data files. Closed after a round that
  // tried a restart (its busy timeout off), failed or left a transaction
  // open, and by a swap (drop_reader).
  std::optional<DbConn> reader_;
  bool reader_spent_ = false;

  // Steps 1-8 of the restart, kept from round to round (its held read
  // closes before reader_).
  LogRestart restart_{state_, live_, syncs_};

  static int after_live_commit(void* self, sqlite3* db, const char* schema, int frames);
};

// One round of a checkpointer of its own (SideCheckpointer::round), for
// tools and tests; the live connection is left without the commit hook and
// with its automatic checkpoint as the round left it (off after a good one).
Status checkpoint_beside_requests(AppState& state);

// SideCheckpointer::round every kSideCheckpointPeriod until `stop` is asked
// (never, for the server's loop); a failed round is retried a period later.
// Its checkpointer is the store's (AppState::checkpointer) while it runs.
void side_checkpoint_loop(const AppStatePtr& state, std::stop_token stop = {});

// Closes the store's checkpointer's kept side connection (AppState::
// checkpointer, when one runs). The caller holds the database lock and the
// data files alone.
void drop_checkpointer_reader(AppState& state);

// Puts the store's checkpointer's hooks (AppState::checkpointer, when one
// runs) on `live`, a live connection just opened in place of the one that
// had them (a swap of the data): its commits never run SQLite's automatic
// checkpoint, which would copy and sync the log inside a commit under the
// lock, and the checkpointer's restart sees them from the first. The
// caller holds the database lock.
void put_checkpointer_hooks(AppState& state, DbConn& live);

}  // namespace mirel
