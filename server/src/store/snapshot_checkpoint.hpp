#pragma once
// The write-ahead log's checkpoints, taken beside the requests rather than
// inside them. By default the connection that commits runs a checkpoint
// once the log passes 1,000 pages: it copies those pages into the database
// file and syncs both files, inside the committing request and under the
// database lock. While a backup or a workbook streams GBs to the same disk
// those syncs queue behind that data (the block layer throttles a sync's
// writes while the disk is busy, then they wait in its queue): one sale in
// a few hundred then took 0.4-1.6 s. Here a connection of
// its own checkpoints instead, off the lock (a passive checkpoint never
// stops the live connection from writing), and the live connection's own
// automatic checkpoint stays off while it does.
//
// A passive checkpoint that runs while commits go on appending never
// reaches the end of the log, and the log only starts over from its
// beginning once a checkpoint has reached its end: left so, the -wal file
// of a shop that sells all day grows without bound. So once the log's
// frames pass kLogRestartBytes the checkpointer catches up off the lock,
// pass after pass, each copying and syncing what was committed during the
// one before, until about a sale's frames are left (kQuietCopyFrames). The
// database file is synced after every pass, as SQLite syncs it only after
// a pass that ends at the log's end; while commits come the rounds run every
// kBusyCheckpointPeriod, so that no sync writes more than a tenth of a
// second's commits and the restart's own sync only the last few. It then
// takes the database lock between two requests and copies those, so that
// the whole log is in the database file: the live connection's next write
// transaction begins on that log and starts it over (SQLite does so when a
// checkpoint has copied every frame and no reader uses the log), paying
// the sync of the log's new header. The file is written over from its
// beginning; journal_size_limit (kLogSizeLimitBytes of store/open.hpp) cuts
// it back at that commit only when it grew past the limit, and a quiet
// store has it cut to nothing.
// Under the lock only the log's newest frames are synced and copied, the
// database file left unsynced (a few ms); a read begun just before keeps
// the log from starting over until the file's sync, taken after the lock
// is let go, has ended, and the next commit waits for that sync
// (store/commit_hold.hpp, at most kCommitHoldShort or kCommitHoldLong)
// while its request's own work overlaps it.
// No commit copies or syncs the database file. A store with no commit of
// late has the file cut to nothing instead (a truncating checkpoint,
// under the lock). While the lock stays busy for long (an import holds it
// for its whole file) the checkpointer goes on passing and hands the frame
// each pass reached to the live connection's commit hook, which copies the
// few frames left inside the holder's next commit; it pauses between
// passes for the hook's copy to run.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <stop_token>

#include "store/app_state.hpp"
#include "store/db.hpp"

namespace mirel {

// How often the log is checkpointed beside the requests; while commits come,
// every kBusyCheckpointPeriod, so that each pass copies, and each sync of the
// database file writes, a tenth of a second of commits. One sync of a
// second's commits (thousands of scattered pages) held up every read of the
// file for up to 150 ms.
inline constexpr std::chrono::milliseconds kSideCheckpointPeriod{1000};
inline constexpr std::chrono::milliseconds kBusyCheckpointPeriod{100};

// The live connection's automatic checkpoint (pages) when no side
// checkpoint can run: SQLite's own default.
inline constexpr int kLiveAutoCheckpointPages = 1000;

// Past this size of its frames the log is brought back (see the top of this file).
inline constexpr std::uintmax_t kLogRestartBytes = 16u << 20;

// Puts another size in place of kLogRestartBytes for the whole process (the
// benchmarks' log without a bound); meant for before the checkpoints start.
void set_log_restart_bytes(std::uintmax_t bytes);

// How long a commit waits for the database file's sync before the log
// starts over (store/commit_hold.hpp): briefly while the log's frames are
// under kLogHardBytes (a slow sync then only delays the restart to a later
// round, the log growing meanwhile), up to a second past it.
inline constexpr std::uintmax_t kLogHardBytes = 64u << 20;
inline constexpr std::chrono::milliseconds kCommitHoldShort{50};
inline constexpr std::chrono::milliseconds kCommitHoldLong{1000};

// The most frames left to copy under the database lock, between two
// requests (2 MiB of 4 KiB pages: about what one sale writes): the next
// request waits for their copy and for the sync of what the log took since
// the pass before; its commit, for what is left of the database file's.
inline constexpr int kQuietCopyFrames = 512;

// How long the lock may stay busy, asked every kLockPoll, before its holder
// counts as a long one (an import) whose own commits finish the restart.
inline constexpr std::chrono::milliseconds kLongHold{500};
inline constexpr std::chrono::microseconds kLockPoll{50};

// The most frames the commit hook copies inside a long holder's commit
// (8 MiB of 4 KiB pages: what a few sales write).
inline constexpr int kRestartCatchUpFrames = 2048;

// Passive checkpoints a round runs to catch up with the commits before a
// restart (and as many waits for the hook's copy); it stops early when a pass gets no further (a long reader holds
// the log back) and once the log has started over.
inline constexpr int kCatchUpPasses = 16;

// How long a pass that left the restart to the commit hook waits for the
// hook's copy (a few hundred ms on a busy disk) before the next pass, which
// would find the copy running.
inline constexpr std::chrono::milliseconds kHookWait{500};

// How long the checkpointer waits, the readers' gate closed, for the reads in
// flight to end before a restart that reads held back (store/reader_gate.hpp);
// a drain that does not end in time opens the gate for as long again.
inline constexpr std::chrono::milliseconds kGateDrainMost{20000};

// While any hold lives, the log is not restarted (it is still checkpointed
// as far as the readers let it): a backup holds one for its whole job, its
// long read holding the log back and its file keeping the disk busy, so a
// sync taken then would queue behind that file. When the last hold goes,
// the next round (within kSideCheckpointPeriod) brings the log back.
// Process-wide: the disk is the process's, whichever store writes it.
class LogRestartHold {
 public:
  LogRestartHold();
  ~LogRestartHold();
  LogRestartHold(const LogRestartHold&) = delete;
  LogRestartHold& operator=(const LogRestartHold&) = delete;
};

// True while a LogRestartHold lives.
bool log_restarts_held();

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
  bool copy_rest_under_lock(DbConn& reader);
  // True when the hook saw no commit for a kSideCheckpointPeriod (or none yet).
  bool quiet() const;
  // Syncs the database file after a pass that copied the log up to frame
  // `copied`, unless it is synced up to there already.
  void sync_copied_pages(DbConn& reader, int copied);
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
