#include "store/snapshot_checkpoint.hpp"

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>

#include "store/open.hpp"
#include "store/snapshot.hpp"

namespace mirel {

namespace {

std::atomic<int> log_restart_holds{0};

// The frames of the log and how many of them are in the database file after
// one checkpoint of `mode` on `conn`; none when the checkpoint failed. A
// checkpoint that finds another one running, or readers it may not wait
// for, is no failure: it gives what it got to.
struct LogFrames {
  int log = 0;
  int copied = 0;
};
std::optional<LogFrames> checkpoint(sqlite3* conn, const char* schema, int mode) {
  LogFrames frames;
  const int rc = sqlite3_wal_checkpoint_v2(conn, schema, mode, &frames.log, &frames.copied);
  if (rc != SQLITE_OK && rc != SQLITE_BUSY) return std::nullopt;
  return frames;
}

std::uintmax_t log_file_size(const AppState& state) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path_with_suffix(*state.db_path, "-wal"), ec);
  return ec ? 0 : size;
}

}  // namespace

LogRestartHold::LogRestartHold() { ++log_restart_holds; }
LogRestartHold::~LogRestartHold() { --log_restart_holds; }
bool log_restarts_held() { return log_restart_holds.load() > 0; }

SideCheckpointer::SideCheckpointer(AppState& state) : state_(state) {
  read_key();
  auto db = lock_database(state_);
  if (db->is_open()) sqlite3_wal_hook(db->raw(), &SideCheckpointer::after_live_commit, this);
}

void SideCheckpointer::read_key() {
  auto db = lock_database(state_);
  key_ = SecretText(std::string(state_.db_key.value()));
}

SideCheckpointer::~SideCheckpointer() {
  auto db = lock_database(state_);
  if (!db->is_open()) return;
  // Only our own hook is taken off; SQLite's automatic checkpoint (its hook
  // keeps the page count as its argument) is put back as it was.
  void* previous = sqlite3_wal_hook(db->raw(), nullptr, nullptr);
  if (previous != nullptr && previous != this)
    sqlite3_wal_autocheckpoint(db->raw(), static_cast<int>(reinterpret_cast<std::intptr_t>(previous)));
}

Result<std::optional<DbConn>> SideCheckpointer::open_reader() {
  const auto open = [&] {
    return open_side_reader_with_key(state_, key_.empty() ? std::nullopt : std::optional(key_.value()));
  };
  if (auto reader = open()) return reader;
  // The key kept no longer opens the file (a swapped store): read it again.
  read_key();
  return open();
}

void SideCheckpointer::use_commit_hook() {
  // Not worth a wait: a round that finds the lock taken leaves the live
  // connection as it is (its hook stays on but for a fresh connection).
  std::unique_lock lock(state_.db_mutex, std::try_to_lock);
  if (!lock.owns_lock() || !state_.db.is_open()) return;
  sqlite3_wal_hook(state_.db.raw(), &SideCheckpointer::after_live_commit, this);
}

void SideCheckpointer::put_back_auto_checkpoint() {
  restart_from_.store(-1);
  auto db = lock_database(state_);
  if (!db->is_open()) return;
  sqlite3_wal_autocheckpoint(db->raw(), kLiveAutoCheckpointPages);
}

int SideCheckpointer::after_live_commit(void* self, sqlite3* db, const char* schema, int frames) {
  auto* me = static_cast<SideCheckpointer*>(self);
  std::int64_t from = me->restart_from_.load();
  if (from < 0) return SQLITE_OK;
  // A log that started over since (fewer frames), or that ran on too far
  // for a short copy, waits for the next round's figures.
  if (frames < from || frames - from > kRestartCatchUpFrames || log_restarts_held()) return SQLITE_OK;
  // Passive: it copies the few frames left and waits for no reader; the log
  // then starts over at this connection's next commit (when no reader still
  // reads it) and journal_size_limit cuts the file back.
  // Done only when it reached the end (not when another checkpoint ran).
  if (auto done = checkpoint(db, schema, SQLITE_CHECKPOINT_PASSIVE); done && done->copied == done->log)
    me->restart_from_.compare_exchange_strong(from, -1);
  return SQLITE_OK;
}

void SideCheckpointer::restart_log(DbConn& reader, int log_frames, int copied_frames) {
  restart_from_.store(-1);
  if (log_frames - copied_frames > kRestartCatchUpFrames) return;  // a reader holds it back, or commits outran us
  std::unique_lock lock(state_.db_mutex, std::try_to_lock);
  if (!lock.owns_lock()) {
    // The lock is busy (back-to-back sales, an import's long hold): the
    // live connection finishes the restart right after its next commit.
    restart_from_.store(copied_frames);
    return;
  }
  // No commit runs while the lock is held: the checkpoint reaches the end
  // of the log and cuts it to nothing. It waits for no reader (a reader's
  // snapshot leaves the log as it is, to the next round); the reader is
  // this round's alone, so its busy timeout stays off.
  sqlite3_busy_timeout(reader.raw(), 0);
  (void)checkpoint(reader.raw(), "main", SQLITE_CHECKPOINT_TRUNCATE);
}

Status SideCheckpointer::round() {
  auto files = share_data_files(state_);
  auto reader = open_reader();
  if (!reader || !*reader) {
    if (state_.db_path) put_back_auto_checkpoint();
    return reader ? Status() : fail(reader.error());
  }
  use_commit_hook();
  // Passive: copies what no reader still needs and never waits for a lock;
  // a long reader (a backup's copy) only holds it back to that reader's
  // moment. More passes only when the log is to be restarted, each copying
  // what was committed during the one before.
  const bool restart = log_file_size(state_) > kLogRestartBytes && !log_restarts_held();
  std::optional<LogFrames> frames;
  for (int pass = 0; pass < (restart ? kCatchUpPasses : 1); ++pass) {
    const int before = frames ? frames->copied : -1;
    frames = checkpoint((*reader)->raw(), "main", SQLITE_CHECKPOINT_PASSIVE);
    if (!frames) break;
    if (frames->log - frames->copied <= kRestartCatchUpFrames || frames->copied == before) break;
  }
  // Until a round succeeds again the live connection checkpoints as it would.
  if (!frames) {
    put_back_auto_checkpoint();
    return fail(ApiError::db((*reader)->last_error(sqlite3_errcode((*reader)->raw()))));
  }
  if (restart) restart_log(**reader, frames->log, frames->copied);
  return {};
}

Status checkpoint_beside_requests(AppState& state) {
  Status outcome;
  {
    SideCheckpointer checkpointer(state);
    outcome = checkpointer.round();
  }
  return outcome;
}

void side_checkpoint_loop(const AppStatePtr& state, std::stop_token stop) {
  SideCheckpointer checkpointer(*state);
  std::mutex mutex;
  std::condition_variable_any woken;
  for (;;) {
    {
      std::unique_lock lock(mutex);
      woken.wait_for(lock, stop, kSideCheckpointPeriod, [] { return false; });
      if (stop.stop_requested()) return;
    }
    (void)checkpointer.round();
  }
}

}  // namespace mirel
