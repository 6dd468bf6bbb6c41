// The restart of the log (store/checkpointer.hpp, "The restart"): its
// catch-up passes, its copy under the database lock, the busy holder's
// share in the live connection's wal hook, the readers' gate, and the holds
// that keep it back.
#include "store/log_restart.hpp"

#include <algorithm>
#include <string>
#include <thread>

#include "base/phase_clock.hpp"
#include "base/test_hook.hpp"
#include "store/checkpoint_pass.hpp"
#include "store/frozen_view.hpp"
#include "store/side_reader.hpp"

namespace mirel {

namespace {

using Clock = std::chrono::steady_clock;

// The most a new LogRestartHold waits while the restart has its turn.
constexpr std::chrono::milliseconds kRestartTurnMost{5000};

MIREL_TEST_SETTING(std::uintmax_t, log_restart_bytes, kLogRestartBytes);

}  // namespace

const char* restart_outcome_name(RestartOutcome outcome) {
  switch (outcome) {
    case RestartOutcome::Left: return "left";
    case RestartOutcome::LockBusy: return "lock_busy";
    case RestartOutcome::Cut: return "cut";
    case RestartOutcome::NoHeldRead: return "no_held_read";
    case RestartOutcome::LogSyncFailed: return "log_sync_failed";
    case RestartOutcome::Restarted: return "restarted";
    case RestartOutcome::CopyShort: return "copy_short";
    case RestartOutcome::BriefReadsLeft: return "brief_reads_left";
    case RestartOutcome::StartedOver: return "started_over";
    case RestartOutcome::RowReadsLeft: return "row_reads_left";
  }
  return "left";
}

void LogRestart::Trace::write() const {
  if (!phase_clock_on()) return;
  const auto field = [](const char* name, std::int64_t value) { return std::string(" ") + name + "=" + std::to_string(value); };
  std::string line = std::string("restart outcome=") + restart_outcome_name(outcome) + field("took", (Clock::now() - begun).count()) +
                     field("rows_drain", rows_drain) + field("brief_drain", brief_drain) + field("shut", shut) + field("shut_longest", shut_longest) +
                     field("passes", passes) + field("pass_count", pass_count) + field("syncs", syncs) +
                     field("sync_count", sync_count) + field("shut_count", shut_count) + field("log_syncs", log_syncs) + field("lock_wait", lock_wait) + field("held_sync", held_sync) +
                     field("commits_held", commits_held) + "\n";
  write_phase_line(line);
}

#ifdef MIREL_TEST_HOOKS
void set_log_restart_bytes(std::uintmax_t bytes) { log_restart_bytes.store(bytes); }
#endif
std::uintmax_t log_restart_bound() { return log_restart_bytes.load(); }

LogRestartHold::LogRestartHold(AppState& state) : state_(state) {
  // In the holds' line behind the restart's turn, at most kRestartTurnMost
  // whatever the request's deadline (the restart's gap between two holds of
  // one backup, its copy's and its file's, comes after a copy of minutes);
  // past it the hold is taken anyway: a backup is never refused for it.
  LogRestartHolds& holds = state_.restart_holds;
  std::unique_lock lock(holds.mutex);
  (void)holds.line.wait(lock, std::nullopt, Clock::now() + kRestartTurnMost, [] { return true; });
  ++holds.count;
}
LogRestartHold::~LogRestartHold() {
  std::lock_guard lock(state_.restart_holds.mutex);
  --state_.restart_holds.count;
}
bool log_restarts_held(AppState& state) {
  std::lock_guard lock(state.restart_holds.mutex);
  return state.restart_holds.count > 0;
}

void LogRestart::give_turn(bool turn) {
  // Raised once per run (a round that finds it raised leaves it so).
  std::lock_guard lock(state_.restart_holds.mutex);
  if (turn == turn_raised_) return;
  turn_raised_ = turn;
  if (turn)
    state_.restart_holds.line.raise_turn();
  else
    state_.restart_holds.line.lower_turn();
}

bool LogRestart::due(std::uintmax_t bytes) const {
  const auto bound = log_restart_bytes.load();
  return bytes > bound && (Clock::now() - last_restart_ >= kRestartSpacing || bytes > 2 * bound);
}

bool LogRestart::run(DbConn& reader, int page_size) {
  page_size_ = page_size;
  CatchUp run;
  const bool passed = (held_back() ? restart_behind_gate(reader, run) : restart_log(reader, run)).has_value();
  run.trace.write();
  give_turn(false);
  return passed;
}

int LogRestart::in_live_commit(sqlite3* db, const char* schema, int frames) {
  cap_.committed(frames);
  std::int64_t from = from_.load();
  if (from < 0) return SQLITE_OK;
  // Only while the lock stays busy (an import holds it): the holder's own
  // commits then copy the few frames a pass left (step 8 of the restart).
  // A log that started over since (fewer frames), or that ran on too far
  // for a short copy, waits for the next pass's figures. Either way the
  // figure is spent: the checkpointer, waiting for this hook, passes again.
  if (frames < from || frames - from > kRestartCatchUpFrames || log_restarts_held(state_)) {
    from_.compare_exchange_strong(from, -1);
    return SQLITE_OK;
  }
  // Passive: it copies the few frames left and waits for no reader; the log
  // then starts over at this connection's next commit (when no reader still
  // reads it), and the rounds cut the file back (cut_log_back).
  // Done only when it reached the end (not when another checkpoint ran).
  if (auto done = checkpoint_pass(db, schema, SQLITE_CHECKPOINT_PASSIVE); done && done->at_end())
    from_.compare_exchange_strong(from, -1);
  return SQLITE_OK;
}

bool LogRestart::pressed(int passes, int frames) const {
  return passes > kPatientPasses || log_bytes(frames, page_size_) > kLogHardBytes;
}

bool LogRestart::end_held_log_read() {
  if (!held_log_read_) return true;
  // The database file first: the log's frames copied into it without a
  // sync are their only lasting copy until it is synced.
  if (!sync_store_file(*held_log_read_, StoreFile::Database)) return false;
  (void)held_log_read_->exec("ROLLBACK");
  held_log_read_.reset();
  return true;
}

std::unique_lock<std::timed_mutex> LogRestart::lock_between_requests(AppState& state) {
  // The lock is let go between two requests for a moment only (a client
  // that sells back to back sends its next sale within a millisecond or
  // two): asked often, it is had at one of those moments.
  std::unique_lock lock(state.db_mutex, std::defer_lock);
  const auto until = Clock::now() + kLockBusyAfter;
  while (!lock.try_lock()) {
    if (Clock::now() >= until) return lock;
    std::this_thread::sleep_for(kLockPoll);
  }
  return lock;
}

bool LogRestart::copy_rest_under_lock(DbConn& reader, bool hold_hard, CatchUp& run) {
  Trace& trace = run.trace;
  const bool idle = live_.quiet();
  // The read that will hold the log, opened before the lock is asked for
  // (behind the gate, before it was shut to brief reads; an idle store
  // needs none: its log is cut at once).
  Result<std::optional<DbConn>> holder = std::move(run.holder);
  run.holder.reset();
  if (!idle && !*holder) holder = open_side_reader(state_);
  std::unique_lock lock = timed(trace.lock_wait, [&] { return lock_between_requests(state_); });
  // Had (or not), the lock's line goes on: the requests waiting behind a
  // raised turn do their own work while the copy and the sync below run.
  cap_.let_go();
  if (!lock.owns_lock()) {
    trace.outcome = RestartOutcome::LockBusy;
    return false;
  }
  // No commit runs while the lock is held: the pass reaches the end of the
  // log unless a reader's snapshot holds it back (it waits for no reader;
  // the reader is this round's alone, so its busy timeout stays off). A
  // store without commits of late has the file cut to nothing at once:
  // restarting the log from here would make the live connection drop its
  // page cache, harmless only when it is idle.
  sqlite3_busy_timeout(reader.raw(), 0);
  if (idle || !holder || !*holder || !begin_log_read(**holder)) {
    // An empty log is left as it is: a cut would give it a new header,
    // which every other connection takes for a commit (PRAGMA data_version)
    // and which drops their page caches.
    const bool cut_file = idle && log_file_size(state_) > 0;
    const auto cut = checkpoint_pass(reader.raw(), "main", cut_file ? SQLITE_CHECKPOINT_TRUNCATE : SQLITE_CHECKPOINT_PASSIVE);
    if (idle && cut && cut->at_end()) begin_wanted_frozen_views(*state_.db_path, page_size_);
    trace.outcome = idle ? RestartOutcome::Cut : RestartOutcome::NoHeldRead;
    return true;
  }
  // Else steps 5-7 of the restart: the log's own frames synced, the rest
  // copied unsynced under the held read, the database file synced after
  // the lock is let go while commits wait on the CommitHold.
  held_log_read_ = std::move(**holder);
  if (!timed(trace.log_syncs, [&] { return sync_store_file(reader, StoreFile::Log); })) {
    trace.outcome = RestartOutcome::LogSyncFailed;
    (void)held_log_read_->exec("ROLLBACK");
    held_log_read_.reset();
    return true;
  }
  const auto synchronous = reader.query_int("PRAGMA synchronous");
  const bool unsynced = synchronous && *synchronous && reader.exec("PRAGMA synchronous=OFF").has_value();
  const auto frames = checkpoint_pass(reader.raw(), "main", SQLITE_CHECKPOINT_PASSIVE);
  if (unsynced) (void)reader.exec("PRAGMA synchronous=" + std::to_string(**synchronous));
  // Only a copy that reached the log's end lets the log start over.
  const bool restarts = frames && frames->at_end();
  trace.outcome = restarts ? RestartOutcome::Restarted : RestartOutcome::CopyShort;
  if (restarts) {
    last_restart_ = Clock::now();
    const bool hard = hold_hard || log_bytes(frames->log, page_size_) > kLogHardBytes;
    state_.commit_hold.hold(hard ? kCommitHoldHard : kCommitHoldQuiet);
    // The file holds every commit, and none runs: the moment of the views
    // long reads wait for (store/frozen_view.hpp).
    begin_wanted_frozen_views(*state_.db_path, page_size_);
    // Reads begun from here read the database file alone (the log copied to
    // its end) and hold nothing: the gate need not wait for the syncs below.
    open_gate(run, true);
  }
  lock.unlock();
  // A failed sync keeps the read (and with it the log) until a later round's
  // sync succeeds.
  (void)timed(trace.held_sync, [&] { return end_held_log_read(); });
  trace.syncs += trace.held_sync;
  if (restarts) state_.commit_hold.release();
  return true;
}

void LogRestart::wait_for_hook() {
  // The next pass would hold the checkpoint lock, and the hook's copy would
  // find it taken; the hook spends the figure at the next commit (a commit
  // of an import comes every few milliseconds), copying or declining.
  const auto until = Clock::now() + kHookWait;
  while (from_.load() >= 0 && Clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

LogRestart::Finish LogRestart::finish_restart(DbConn& reader, const LogFrames& frames, bool press, CatchUp& run) {
  // Step 4 of the restart: while more than kHardCopyFrames were copied
  // since the database file's last sync, a sync and another pass; else the
  // log's own frames synced and the copy under the lock. Past kLogHardBytes
  // the log has run away from the passes: the sync comes after the lock
  // alone, and the commit waits for it (kCommitHoldHard). So does it behind
  // a gate shut to brief reads: their wait is not to include a sync of the
  // database file.
  const bool hard = log_bytes(frames.log, page_size_) > kLogHardBytes;
  const int unsynced = syncs_.unsynced_frames(frames.copied);
  if (unsynced > kHardCopyFrames && !hard && !run.shut_at) {
    ++run.trace.sync_count;
    timed(run.trace.syncs, [&] { syncs_.sync_copied_pages(reader, frames.copied); });
    return Finish::Synced;
  }
  // The frames left are then written by the time the lock is had.
  (void)timed(run.trace.log_syncs, [&] { return sync_store_file(reader, StoreFile::Log); });
  return copy_rest_under_lock(reader, press || unsynced > kQuietCopyFrames, run) ? Finish::Restarted
                                                                                  : Finish::LockBusy;
}

void LogRestart::open_gate(CatchUp& run, bool all) {
  if (!run.gate) return;
  if (all) run.gate->open();
  else run.gate->open_to_brief();
  if (run.shut_at) {
    const std::int64_t shut = (Clock::now() - *run.shut_at).count();
    run.trace.shut += shut;
    run.trace.shut_longest = std::max(run.trace.shut_longest, shut);
  }
  run.shut_at.reset();
  run.drained_at.reset();
  if (all) run.gate = nullptr;
}

bool LogRestart::catch_up_beside_brief_reads(DbConn& reader, const LogFrames& frames, int left, CatchUp& run) {
  // The first passes copy what the row reads held back (all that was
  // committed during an export's read) and the syncs write it: brief reads pass meanwhile, their
  // snapshots holding back only what was committed while they ran.
  const int unsynced = syncs_.unsynced_frames(frames.copied);
  if (unsynced > kHardCopyFrames && log_bytes(frames.log, page_size_) <= kLogHardBytes) {
    ++run.trace.sync_count;
    timed(run.trace.syncs, [&] { syncs_.sync_copied_pages(reader, frames.copied); });
    return true;
  }
  // A pass that a brief read held far back (its snapshot older than the
  // row reads' end) leaves the copy to the next one, not to the passes
  // behind a shut gate; after kPatientPasses it is theirs all the same.
  if (left > kCaughtUpFrames && run.passes <= kPatientPasses) return true;
  // Caught up: the log's frames synced (the sync under the lock is then of
  // the last passes' alone) and the log's holder opened, then the gate shut
  // to brief reads for those.
  (void)timed(run.trace.log_syncs, [&] { return sync_store_file(reader, StoreFile::Log); });
  if (!run.holder) {
    if (auto holder = open_side_reader(state_); holder && *holder) run.holder = std::move(**holder);
  }
  ++run.trace.shut_count;
  run.shut_at = Clock::now();
  // Each brief read that ends lets a pass copy what it alone held back, so
  // the passes after the drain have only what the last ones held.
  const auto pass_as_reads_end = [&] { (void)timed(run.trace.passes, [&] { return paced_pass(reader); }); };
  if (!timed(run.trace.brief_drain, [&] { return run.gate->shut_brief(run.brief_most, pass_as_reads_end); })) {
    // Brief reads outlasted their bound (a loaded machine): the next round
    // tries again with twice the bound.
    open_gate(run, false);
    ++brief_drains_outlasted_;
    run.trace.outcome = RestartOutcome::BriefReadsLeft;
    return false;
  }
  run.drained_at = Clock::now();
  return true;
}

bool LogRestart::after_catch_up_pass(DbConn& reader, const LogFrames& frames, CatchUp& run) {
  // While the lock stays busy the hook's copy ends the log, and
  // SQLite syncs the database file inside that commit: each pass syncs
  // what it copied, so that sync stays a pass's.
  if (run.lock_busy) timed(run.trace.syncs, [&] { syncs_.sync_copied_pages(reader, frames.copied); });
  // The log started over (the hook's copy, then the next commit).
  if (run.last && frames.log < run.last->log) {
    run.trace.outcome = RestartOutcome::StartedOver;
    return false;
  }
  // A pass copies up to the end the log had when it began: what was
  // committed meanwhile is left too, as the hook last saw the log (its
  // figure counts once it has seen a commit).
  const std::int64_t live = live_.frames.load();
  if (live < frames.copied && run.last && live_.last_commit.load() != 0) {  // started over since the pass
    run.trace.outcome = RestartOutcome::StartedOver;
    return false;
  }
  const int left = static_cast<int>(std::max<std::int64_t>(frames.log, live) - frames.copied);
  if (run.gate && !run.shut_at && !run.lock_busy) {
    if (!catch_up_beside_brief_reads(reader, frames, left, run)) return false;
    run.last = frames;
    return true;
  }
  const bool press = pressed(run.passes, frames.log);
  if (left <= (press ? kHardCopyFrames : kQuietCopyFrames) && !run.lock_busy) {
    const Finish finish = finish_restart(reader, frames, press, run);
    if (finish == Finish::Restarted) return false;
    if (finish == Finish::Synced) {
      run.last = frames;
      return true;
    }
    run.lock_busy = true;
  }
  if (run.lock_busy && left <= kRestartCatchUpFrames) {
    from_.store(frames.copied);
    wait_for_hook();
  }
  // Shut to brief reads for longer than their bound after their drain: they
  // pass again while the passes go on, and the gate is shut again once
  // these have caught up (twice as long from the next round on).
  if (run.drained_at && Clock::now() - *run.drained_at > run.brief_most) {
    open_gate(run, false);
    ++brief_drains_outlasted_;
  }
  // No further than the pass before: no commit ran (the hook's copy now
  // waits for the next one), or a reader holds the log back.
  if (run.last && frames.copied == run.last->copied && frames.log == run.last->log) return false;
  run.last = frames;
  return true;
}

std::optional<RestartOutcome> LogRestart::restart_log(DbConn& reader, CatchUp& run) {
  // Steps 3-8 of the restart: passes back to back off the lock, each
  // copying what was committed during the one before, until what is left
  // is about a sale's frames; those are copied between two requests. While
  // the lock stays busy (an import's hold) the live connection's commit
  // hook finishes the restart instead; each pass hands it the frame it
  // copied to, so the hook's share stays the few frames of one pass.
  cap_.begin(static_cast<std::int64_t>(kLogCapTimes * log_restart_bound() / static_cast<std::uintmax_t>(page_size_)));
  struct CaughtUp {
    LogCap& cap;
    Trace& trace;
    ~CaughtUp() { trace.commits_held += cap.end(); }
  } caught_up{cap_, run.trace};
  for (int busy = 0; run.passes < kCatchUpPasses && busy < kCatchUpPasses;) {
    const auto frames = timed(run.trace.passes, [&] { return paced_pass(reader); });
    ++run.trace.pass_count;
    if (!frames) return std::nullopt;
    if (!frames->ran()) {  // another copy (most often the hook's) runs just now: let it end
      ++busy;
      wait_for_hook();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      continue;
    }
    ++run.passes;
    run_test_hook(TestHook::RestartCatchUpPass);
    if (!after_catch_up_pass(reader, *frames, run)) break;
  }
  return run.trace.outcome;
}

bool LogRestart::held_back() {
  const std::uint64_t generation = live_.generation.load();
  const bool held = tried_ && generation == generation_at_try_ && state_.reader_gate.in_flight() > 0 &&
                    Clock::now() >= next_gate_;
  tried_ = true;
  generation_at_try_ = generation;
  return held;
}

std::optional<RestartOutcome> LogRestart::restart_behind_gate(DbConn& reader, CatchUp& run) {
  // New row reads wait at the gate while those in flight end; the passes
  // then catch up beside the brief reads, and the gate is shut to those too
  // only for the last passes and the copy under the lock: then nothing but
  // this round's own read holds the log, and the restart goes as on a store
  // without readers. Reads begun after its copy reached the log's end read
  // the database file alone, so the gate opens as soon as it is done.
  ReaderGate::Closed closed(state_.reader_gate);
  run.brief_most = std::min(kGateDrainMost, kBriefReadsDrain * (1 << std::min(brief_drains_outlasted_, 6)));
  if (!timed(run.trace.rows_drain, [&] { return closed.drain_rows(kGateDrainMost); })) {
    // A read longer than that: the gate opens for a while, the log waits.
    next_gate_ = Clock::now() + kGateDrainMost;
    run.trace.outcome = RestartOutcome::RowReadsLeft;
    return run.trace.outcome;
  }
  run.gate = &closed;
  const std::optional<RestartOutcome> outcome = restart_log(reader, run);
  if (outcome == RestartOutcome::Restarted) brief_drains_outlasted_ = 0;
  open_gate(run, true);
  return outcome;
}

}  // namespace mirel
