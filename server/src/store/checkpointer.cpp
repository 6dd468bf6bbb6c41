// The checkpointer's rounds (store/checkpointer.hpp, "The passes"): its
// hooks on the live connection, its side connection, its pass and the
// database file's sync between restarts, and its loop. The restart itself
// is in store/log_restart.cpp.
#include "store/checkpointer.hpp"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "store/checkpoint_pass.hpp"
#include "store/frozen_view.hpp"
#include "store/open.hpp"
#include "store/side_reader.hpp"

namespace mirel {

namespace {

using Clock = std::chrono::steady_clock;

// How often, while commits come, a round looks at the log's frames for a
// restart that is due (its pass comes once a kSideCheckpointPeriod).
constexpr std::chrono::milliseconds kRestartLookPeriod{100};

// How often the database file is synced after the passes between restarts:
// each sync writes every file page the passes dirtied since the one before,
// the pages every sale rewrites (its tables' upper index pages, the kept
// rows) among them, so a slow trickle of commits leaves the restart's sync
// no more than this much to write without writing those pages each round.
// (A pass that copies more than kSyncPaceBytes syncs as it goes besides,
// store/sync_pace.hpp: this sync then writes the rest.)
constexpr std::chrono::milliseconds kPassSyncPeriod{2000};

// The log's file, grown while something held the log back (a backup's or a
// restore's copy), is cut back to kLogSizeLimitBytes by this much at a
// time, each cut a moment under the lock, and after each the lock is left
// to the requests at least as long as the cut took (kLogCutPause at
// least). Cut in one piece inside the commit that starts the log over (as
// journal_size_limit would), the whole grown file's cut would hold that
// commit, and every sale queued behind it; in steps each request waits for
// one step at most (a restore's swap waits for the whole cut,
// backup/restore_swap.cpp; docs/PERFORMANCE.md, "Readers that give way",
// has the figures). The pause is the cut's own time, not the wait for the
// lock before it.
constexpr std::uintmax_t kLogCutStep = 16u << 20;
constexpr std::chrono::milliseconds kLogCutPause{5};

// The live connection's journal_size_limit: lifted while the checkpointer's
// hook is on (its rounds cut the log's file, not the commits), SQLite's
// kLogSizeLimitBytes otherwise.
void let_commits_cut_log(DbConn& live, bool cut) {
  (void)live.exec("PRAGMA journal_size_limit=" + std::to_string(cut ? kLogSizeLimitBytes : -1));
}

}  // namespace

SideCheckpointer::SideCheckpointer(AppState& state) : state_(state) {
  auto db = lock_database(state_);
  put_hooks(*db);
}

void SideCheckpointer::put_hooks(DbConn& live) {
  if (!live.is_open()) return;
  // Put on again every round: the limit is lifted only when the hook was
  // not ours yet (a new connection, or SQLite's automatic checkpoint put back).
  const bool ours = sqlite3_wal_hook(live.raw(), &SideCheckpointer::after_live_commit, this) == this;
  state_.commit_hold.install(live);
  if (!ours) let_commits_cut_log(live, false);
}

int SideCheckpointer::after_live_commit(void* self, sqlite3* db, const char* schema, int frames) {
  auto* me = static_cast<SideCheckpointer*>(self);
  me->live_.committed(frames);
  return me->restart_.in_live_commit(db, schema, frames);
}

void SideCheckpointer::cut_log_back() {
  for (std::uintmax_t size; (size = log_file_size(state_)) > static_cast<std::uintmax_t>(kLogSizeLimitBytes);) {
    // The hook's figure first, off the lock: a log whose own frames reach
    // that far has not started over (the cut's own look decides).
    if (log_bytes(static_cast<int>(live_.frames.load()), page_size_) + kLogCutStep >= size) return;
    LogCut cut = LogCut::Failed;
    Clock::duration took{};
    {
      std::unique_lock lock = LogRestart::lock_between_requests(state_);
      if (!lock.owns_lock()) return;
      const auto begun = Clock::now();
      cut = cut_log_file(state_.db, kLogSizeLimitBytes, kLogCutStep);
      took = Clock::now() - begun;
    }
    if (cut != LogCut::Cut) return;
    std::this_thread::sleep_for(std::max<Clock::duration>(took, kLogCutPause));
  }
}

SideCheckpointer::~SideCheckpointer() {
  restart_.give_turn(false);
  auto db = lock_database(state_);
  if (!db->is_open()) return;
  // Only our own hook is taken off; SQLite's automatic checkpoint (its hook
  // keeps the page count as its argument) is put back as it was.
  CommitHold::remove(*db);
  let_commits_cut_log(*db, true);
  void* previous = sqlite3_wal_hook(db->raw(), nullptr, nullptr);
  if (previous != nullptr && previous != this)
    sqlite3_wal_autocheckpoint(db->raw(), static_cast<int>(reinterpret_cast<std::intptr_t>(previous)));
}

void SideCheckpointer::use_commit_hook() {
  // Not worth a wait: a round that finds the lock taken leaves the live
  // connection as it is (its hook stays on but for a fresh connection).
  std::unique_lock lock(state_.db_mutex, std::try_to_lock);
  if (!lock.owns_lock()) return;
  put_hooks(state_.db);
}

void SideCheckpointer::put_back_auto_checkpoint() {
  restart_.forget_hook_copy();
  auto db = lock_database(state_);
  if (!db->is_open()) return;
  sqlite3_wal_autocheckpoint(db->raw(), kLiveAutoCheckpointPages);
  let_commits_cut_log(*db, true);
}

bool SideCheckpointer::pass_due() {
  // Between its passes (every kSideCheckpointPeriod) a round only looks at
  // the log's frames after the last commit, as the hook saw them, for a
  // restart that is due. A pass copies each page once however many commits
  // rewrote it since the pass before, so fewer passes write fewer pages
  // (docs/PERFORMANCE.md, "The sale against 9b26a45").
  const auto now = Clock::now();
  const std::uintmax_t live_bytes = log_bytes(static_cast<int>(live_.frames.load()), page_size_);
  const bool due = restart_.due(live_bytes) || frozen_views_wanted(*state_.db_path);
  if (now - last_pass_ < kSideCheckpointPeriod && (!due || log_restarts_held(state_))) return false;
  last_pass_ = now;
  return true;
}

bool SideCheckpointer::after_pass(DbConn& reader, const LogFrames& frames) {
  // The log is brought back when its frames pass the bound; its file, once
  // the store is quiet (written over meanwhile, it is then cut to nothing).
  // A long read waiting for a frozen view wants the restart's moment too.
  const bool past = restart_.due(log_bytes(frames.log, page_size_)) ||
                    (live_.quiet() && log_file_size(state_) > log_restart_bound()) ||
                    frozen_views_wanted(*state_.db_path);
  const bool held = log_restarts_held(state_);
  // Step 1 of the restart: held back, it has the next turn, and keeps it
  // while it runs (a copy begun meanwhile would hold it back again).
  restart_.give_turn(past);
  if (past && !held) {
    reader_spent_ = true;
    return restart_.run(reader, page_size_);
  }
  restart_.skip();
  sync_held_log(reader, frames);
  if (Clock::now() - syncs_.last_sync() >= kPassSyncPeriod) syncs_.sync_copied_pages(reader, frames.copied);
  return true;
}

void SideCheckpointer::sync_held_log(DbConn& reader, const LogFrames& frames) {
  const std::uint64_t generation = live_.generation.load();
  const bool same_log = generation == generation_at_pass_;
  // A pass that copied frames was preceded by SQLite's sync of the whole
  // file; after a restart the figures of the pass before say nothing.
  const bool copied = same_log && frames.copied > copied_at_pass_;
  generation_at_pass_ = generation;
  copied_at_pass_ = frames.copied;
  if (copied) {
    log_at_log_sync_ = frames.log;
    return;
  }
  const bool unsynced = frames.copied < frames.log && (!same_log || frames.log > log_at_log_sync_);
  if (!unsynced || !sync_store_file(reader, StoreFile::Log)) return;
  log_at_log_sync_ = frames.log;
}

Status SideCheckpointer::round() {
  cut_log_back();
  if (!pass_due()) return {};
  auto files = share_data_files(state_);
  // A read left holding the log by a failed sync: no restart until the
  // database file is synced.
  if (!restart_.end_held_log_read()) return {};
  if (!reader_) {
    auto opened = open_side_reader(state_);
    if (!opened || !*opened) {
      if (state_.db_path) put_back_auto_checkpoint();
      return opened ? Status() : fail(opened.error());
    }
    reader_ = std::move(**opened);
  }
  DbConn& reader = *reader_;
  reader_spent_ = false;
  use_commit_hook();
  restart_.forget_hook_copy();
  // Passive: copies what no reader still needs and never waits for a lock;
  // a long reader (a backup's copy) only holds it back to that reader's
  // moment. More passes only when the log is to be restarted. Off the lock,
  // the pass syncs what it copies in pieces.
  page_size_ = static_cast<int>(reader.query_int("PRAGMA page_size").value_or(std::nullopt).value_or(4096));
  const auto frames = paced_pass(reader);
  const bool copied = frames && (!frames->ran() || after_pass(reader, *frames));
  Status outcome;
  // Until a round succeeds again the live connection checkpoints as it would.
  if (!copied) {
    put_back_auto_checkpoint();
    outcome = fail(ApiError::db(reader.last_error(sqlite3_errcode(reader.raw()))));
  }
  // A connection left in a transaction would hold the log from starting over.
  if (!copied || reader_spent_ || sqlite3_get_autocommit(reader.raw()) == 0) reader_.reset();
  return outcome;
}

void SideCheckpointer::drop_reader() { reader_.reset(); }

Status checkpoint_beside_requests(AppState& state) {
  Status outcome;
  {
    SideCheckpointer checkpointer(state);
    outcome = checkpointer.round();
  }
  return outcome;
}

void drop_checkpointer_reader(AppState& state) {
  if (state.checkpointer != nullptr) state.checkpointer->drop_reader();
}

void put_checkpointer_hooks(AppState& state, DbConn& live) {
  if (state.checkpointer != nullptr) state.checkpointer->put_hooks(live);
}

void side_checkpoint_loop(const AppStatePtr& state, std::stop_token stop) {
  SideCheckpointer checkpointer(*state);
  // The store's checkpointer while the loop runs (under the lock, as a swap reads it).
  struct Registered {
    AppState& state;
    explicit Registered(AppState& s, SideCheckpointer* c) : state(s) {
      auto db = lock_database(state);
      state.checkpointer = c;
    }
    ~Registered() {
      auto db = lock_database(state);
      state.checkpointer = nullptr;
    }
  } registered(*state, &checkpointer);
  std::mutex mutex;
  std::condition_variable_any woken;
  auto last_round = Clock::now();
  for (;;) {
    {
      std::unique_lock lock(mutex);
      woken.wait_for(lock, stop, kRestartLookPeriod, [] { return false; });
      if (stop.stop_requested()) return;
    }
    const auto now = Clock::now();
    if (!checkpointer.committed_since(last_round) && now - last_round < kSideCheckpointPeriod) continue;
    last_round = now;
    (void)checkpointer.round();
  }
}

}  // namespace mirel
