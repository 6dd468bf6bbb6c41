#include "store/checkpointer.hpp"

#include <openssl/crypto.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "base/test_hook.hpp"
#include "store/open.hpp"
#include "store/side_reader.hpp"

namespace mirel {

namespace {

// How often, while commits come, a round looks at the log's frames for a
// restart that is due (its pass comes once a kSideCheckpointPeriod).
constexpr std::chrono::milliseconds kBusyCheckpointPeriod{100};

// How long a commit waits for the database file's sync before the log
// starts over (store/commit_hold.hpp): briefly while the log's frames are
// under kLogHardBytes (a slow sync then only delays the restart to a later
// round, the log growing meanwhile), up to a second past it.
constexpr std::chrono::milliseconds kCommitHoldShort{50};
constexpr std::chrono::milliseconds kCommitHoldLong{1000};

// The most frames left to copy under the database lock, between two
// requests (2 MiB of 4 KiB pages: about what one sale writes): the next
// request waits for their copy and for the sync of what the log took since
// the pass before; its commit, for what is left of the database file's.
constexpr int kQuietCopyFrames = 512;

// After kPatientPasses passes, or past kLogHardBytes, the frames left (and
// those copied since the database file's last sync) may be four times as
// many: one client can commit frames about as fast as a pass copies them
// (a sale's 240 frames in 10-30 ms on a loaded machine), and passes alone
// would never catch up. The sale that waits for the lock then waits for the
// copy of up to 8 MiB of frames, and the commit after it for their sync
// (kCommitHoldLong).
constexpr int kHardCopyFrames = 4 * kQuietCopyFrames;
constexpr int kPatientPasses = 4;

// The least time from one restart of the log to the next while its frames
// stay under twice the bound (log_soon_bytes(), see round()).
constexpr std::chrono::milliseconds kRestartSpacing{2000};

// How long the lock may stay busy, asked every kLockPoll, before its holder
// counts as a long one (an import) whose own commits finish the restart.
constexpr std::chrono::milliseconds kLongHold{500};
constexpr std::chrono::microseconds kLockPoll{50};

// The most frames the commit hook copies inside a long holder's commit
// (8 MiB of 4 KiB pages: what a few sales write).
constexpr int kRestartCatchUpFrames = 2048;

// Passive checkpoints a round runs to catch up with the commits before a
// restart (and as many waits for the hook's copy); it stops early when a pass gets no further (a long reader holds
// the log back) and once the log has started over.
constexpr int kCatchUpPasses = 16;

// How long a pass that left the restart to the commit hook waits for the
// hook's copy (a few hundred ms on a busy disk) before the next pass, which
// would find the copy running.
constexpr std::chrono::milliseconds kHookWait{500};

// How long the checkpointer waits, the readers' gate closed, for the reads in
// flight to end before a restart that reads held back (store/reader_gate.hpp);
// a drain that does not end in time opens the gate for as long again.
constexpr std::chrono::milliseconds kGateDrainMost{20000};

MIREL_TEST_SETTING(std::uintmax_t, log_restart_bytes, kLogRestartBytes);

// The frames of the log and how many of them are in the database file after
// one checkpoint of `mode` on `conn`; none when the checkpoint failed. A
// checkpoint that finds readers it may not wait for is no failure: it gives
// what it got to. One that finds another checkpoint running gets no figures
// at all (both -1, which would read as a log copied to its end): `ran` is
// false then.
struct LogFrames {
  int log = 0;
  int copied = 0;
  bool ran() const { return log >= 0; }
  bool at_end() const { return ran() && copied == log; }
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

// The bytes the log's frames take in its file (the file itself is kept at
// up to journal_size_limit when the log starts over, and written over).
std::uintmax_t log_bytes(const LogFrames& frames, int page_size) {
  constexpr std::uintmax_t kHeader = 32, kFrameHeader = 24;
  return frames.log <= 0 ? 0 : kHeader + std::uintmax_t(frames.log) * (std::uintmax_t(page_size) + kFrameHeader);
}

}  // namespace

#ifdef MIREL_TEST_HOOKS
void set_log_restart_bytes(std::uintmax_t bytes) { log_restart_bytes.store(bytes); }
#endif

namespace {
// Past twice the bound (32 MiB by default) a restart no longer waits for
// kRestartSpacing.
std::uintmax_t log_soon_bytes() { return 2 * log_restart_bytes.load(); }
}  // namespace

LogRestartHold::LogRestartHold(AppState& state) : state_(state) { ++state_.log_restart_holds; }
LogRestartHold::~LogRestartHold() { --state_.log_restart_holds; }
bool log_restarts_held(const AppState& state) { return state.log_restart_holds.load() > 0; }

SideCheckpointer::SideCheckpointer(AppState& state) : state_(state) {
  read_key();
  auto db = lock_database(state_);
  put_hooks(*db);
}

void SideCheckpointer::put_hooks(DbConn& live) {
  if (!live.is_open()) return;
  sqlite3_wal_hook(live.raw(), &SideCheckpointer::after_live_commit, this);
  state_.commit_hold.install(live);
}

void SideCheckpointer::read_key() {
  std::optional<std::string> key = copy_db_key(state_);
  key_ = SecretText(key.value_or(""));
  if (key) OPENSSL_cleanse(key->data(), key->size());
}

SideCheckpointer::~SideCheckpointer() {
  auto db = lock_database(state_);
  if (!db->is_open()) return;
  // Only our own hook is taken off; SQLite's automatic checkpoint (its hook
  // keeps the page count as its argument) is put back as it was.
  CommitHold::remove(*db);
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
  if (!lock.owns_lock()) return;
  put_hooks(state_.db);
}

void SideCheckpointer::put_back_auto_checkpoint() {
  restart_from_.store(-1);
  auto db = lock_database(state_);
  if (!db->is_open()) return;
  sqlite3_wal_autocheckpoint(db->raw(), kLiveAutoCheckpointPages);
}

int SideCheckpointer::after_live_commit(void* self, sqlite3* db, const char* schema, int frames) {
  auto* me = static_cast<SideCheckpointer*>(self);
  me->last_commit_.store(std::chrono::steady_clock::now().time_since_epoch().count());
  // A commit that leaves fewer frames than the one before started the log over.
  if (frames < me->live_frames_.exchange(frames)) me->restarts_.fetch_add(1);
  std::int64_t from = me->restart_from_.load();
  if (from < 0) return SQLITE_OK;
  // Only while the lock is held for long (an import): the holder's own
  // commits then copy the few frames a pass left.
  // A log that started over since (fewer frames), or that ran on too far
  // for a short copy, waits for the next pass's figures.
  // Either way the figure is spent: the checkpointer, waiting for this
  // hook, passes again at once.
  if (frames < from || frames - from > kRestartCatchUpFrames || log_restarts_held(me->state_)) {
    me->restart_from_.compare_exchange_strong(from, -1);
    return SQLITE_OK;
  }
  // Passive: it copies the few frames left and waits for no reader; the log
  // then starts over at this connection's next commit (when no reader still
  // reads it) and journal_size_limit cuts the file back.
  // Done only when it reached the end (not when another checkpoint ran).
  if (auto done = checkpoint(db, schema, SQLITE_CHECKPOINT_PASSIVE); done && done->at_end())
    me->restart_from_.compare_exchange_strong(from, -1);
  return SQLITE_OK;
}

namespace {

enum class StoreFile { Database, Log };

// Syncs the database file or its -wal through `conn`'s own handle of it;
// false when the connection has none open or the sync fails. Never through
// a descriptor opened for the purpose: closing any descriptor of a file
// drops every POSIX lock the process holds on it, and another process's
// connection would then take itself for the file's last user and delete
// the log the live connection is still writing.
bool sync_file(DbConn& conn, StoreFile which) {
  sqlite3_file* file = nullptr;
  const int op = which == StoreFile::Log ? SQLITE_FCNTL_JOURNAL_POINTER : SQLITE_FCNTL_FILE_POINTER;
  if (sqlite3_file_control(conn.raw(), "main", op, &file) != SQLITE_OK || !file || !file->pMethods) return false;
  return file->pMethods->xSync(file, SQLITE_SYNC_NORMAL) == SQLITE_OK;
}

// A read transaction begun on the log as it is: while it lasts, no writer
// starts the log over (SQLite restarts it only when no reader holds one of
// the log's read marks).
bool begin_log_read(DbConn& conn) {
  if (!conn.exec("BEGIN")) return false;
  if (conn.query_int("SELECT count(*) FROM sqlite_master")) return true;
  (void)conn.exec("ROLLBACK");
  return false;
}

}  // namespace

int SideCheckpointer::unsynced_frames(int copied) const {
  // A log started over since the last sync holds none of the frames synced then.
  const int synced = restarts_.load() == restarts_at_sync_ ? synced_frames_ : 0;
  return copied - std::max(synced, 0);
}

void SideCheckpointer::sync_copied_pages(DbConn& reader, int copied) {
  // SQLite syncs the database file only after a pass that ends at the log's
  // end, which never comes while commits follow each other: the pages the
  // passes copy would pile up unsynced, and the restart's sync, which a
  // commit waits for, would write them all at once.
  if (copied <= 0 || unsynced_frames(copied) <= 0) return;
  const std::uint64_t restarts = restarts_.load();
  if (!sync_file(reader, StoreFile::Database)) return;
  synced_frames_ = copied;
  restarts_at_sync_ = restarts;
  last_sync_ = std::chrono::steady_clock::now();
}

bool SideCheckpointer::pressed(int passes, int frames) const {
  return passes > kPatientPasses || log_bytes(LogFrames{frames, 0}, page_size_) > kLogHardBytes;
}

bool SideCheckpointer::end_held_log_read() {
  if (!held_log_read_) return true;
  // The database file first: the log's frames copied into it without a
  // sync are their only lasting copy until it is synced.
  if (!sync_file(*held_log_read_, StoreFile::Database)) return false;
  (void)held_log_read_->exec("ROLLBACK");
  held_log_read_.reset();
  return true;
}

bool SideCheckpointer::quiet() const {
  const auto last = last_commit_.load();
  if (last == 0) return true;
  const auto since =
      std::chrono::steady_clock::now().time_since_epoch() - std::chrono::steady_clock::duration(last);
  return since >= kSideCheckpointPeriod;
}

bool SideCheckpointer::copy_rest_under_lock(DbConn& reader, bool hold_long) {
  const bool idle = quiet();
  // The read that will hold the log, opened before the lock is asked for
  // (an idle store needs none: its log is cut at once).
  Result<std::optional<DbConn>> holder = std::optional<DbConn>();
  if (!idle) holder = open_reader();
  // The lock is let go between two requests for a moment only (a client
  // that sells back to back sends its next sale within a millisecond or
  // two): asked often, it is had at one of those moments.
  std::unique_lock lock(state_.db_mutex, std::defer_lock);
  const auto until = std::chrono::steady_clock::now() + kLongHold;
  while (!lock.try_lock()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(kLockPoll);
  }
  // No commit runs while the lock is held: the pass reaches the end of the
  // log unless a reader's snapshot holds it back (it waits for no reader;
  // the reader is this round's alone, so its busy timeout stays off). Then
  // the live connection's next write transaction begins on a log wholly in
  // the database file and starts it over, at the cost of a sync of the
  // log's header. A store without commits of late has the file cut to
  // nothing at once: restarting the log from here would make the live
  // connection drop its page cache, harmless only when it is idle.
  sqlite3_busy_timeout(reader.raw(), 0);
  if (idle || !holder || !*holder || !begin_log_read(**holder)) {
    (void)checkpoint(reader.raw(), "main", idle ? SQLITE_CHECKPOINT_TRUNCATE : SQLITE_CHECKPOINT_PASSIVE);
    return true;
  }
  // Else the sync of the database file, the costly part (tens to hundreds
  // of ms on a busy disk), is taken after the lock is let go. The frames
  // are copied unsynced, while a read begun before the copy holds the log
  // back from starting over; the log's own frames are synced first (only
  // those of the commits since the sync before the lock), as SQLite's checkpoint
  // would. Commits wait for the database file's sync (commit_hold.hpp),
  // and the log starts over at the first of them, once the read has ended.
  // The first commit after the lock is let go overlaps its own work with
  // that sync.
  held_log_read_ = std::move(**holder);
  if (!sync_file(reader, StoreFile::Log)) {
    (void)held_log_read_->exec("ROLLBACK");
    held_log_read_.reset();
    return true;
  }
  const auto synchronous = reader.query_int("PRAGMA synchronous");
  const bool unsynced = synchronous && *synchronous && reader.exec("PRAGMA synchronous=OFF").has_value();
  const auto frames = checkpoint(reader.raw(), "main", SQLITE_CHECKPOINT_PASSIVE);
  if (unsynced) (void)reader.exec("PRAGMA synchronous=" + std::to_string(**synchronous));
  // Only a copy that reached the log's end lets the log start over.
  const bool restarts = frames && frames->at_end();
  if (restarts) last_restart_ = std::chrono::steady_clock::now();
  if (restarts)
    state_.commit_hold.hold(hold_long || log_bytes(*frames, page_size_) > kLogHardBytes ? kCommitHoldLong
                                                                                         : kCommitHoldShort);
  lock.unlock();
  // A failed sync keeps the read (and with it the log) until a later round's
  // sync succeeds.
  (void)end_held_log_read();
  if (restarts) state_.commit_hold.release();
  return true;
}

void SideCheckpointer::wait_for_hook() {
  // The next pass would hold the checkpoint lock, and the hook's copy would
  // find it taken; the hook spends the figure at the next commit (a commit
  // of an import comes every few milliseconds), copying or declining.
  const auto until = std::chrono::steady_clock::now() + kHookWait;
  while (restart_from_.load() >= 0 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

bool SideCheckpointer::restart_log(DbConn& reader) {
  // Passes back to back off the lock, each copying what was committed
  // during the one before (the database file synced as said below), until
  // what is left is about a sale's frames; those are copied between two
  // requests. While the lock stays
  // busy (an import's hold) the live connection's commit hook finishes the
  // restart instead; each pass hands it the frame it copied to, so the
  // hook's share stays the few frames of one pass, however long the lock is
  // held (figures from the round's start would go stale within a second of
  // an import's commits).
  std::optional<LogFrames> last;
  bool long_hold = false;
  for (int passes = 0, busy = 0; passes < kCatchUpPasses && busy < kCatchUpPasses;) {
    const auto frames = checkpoint(reader.raw(), "main", SQLITE_CHECKPOINT_PASSIVE);
    if (!frames) return false;
    if (!frames->ran()) {  // another copy (most often the hook's) runs just now: let it end
      ++busy;
      wait_for_hook();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      continue;
    }
    ++passes;
    // While the lock is held for long the hook's copy ends the log, and
    // SQLite syncs the database file inside that commit: each pass syncs
    // what it copied, so that sync stays a pass's.
    if (long_hold) sync_copied_pages(reader, frames->copied);
    // The log started over (the hook's copy, then the next commit).
    if (last && frames->log < last->log) break;
    // A pass copies up to the end the log had when it began: what was
    // committed meanwhile is left too, as the hook last saw the log.
    const std::int64_t live = live_frames_.load();
    // (The hook's figure counts once it has seen a commit.)
    if (live < frames->copied && last && last_commit_.load() != 0) break;  // the log started over since the pass
    const int left = static_cast<int>(std::max<std::int64_t>(frames->log, live) - frames->copied);
    const bool press = pressed(passes, frames->log);
    const int most = press ? kHardCopyFrames : kQuietCopyFrames;
    if (left <= most && !long_hold) {
      // Passes copy into the file's cache alone, so that they catch up as
      // fast as they can; the database file is synced once they have (again
      // after a pass, while more than kHardCopyFrames were copied since):
      // the sync after the lock, which the next commit waits for (up to
      // kCommitHoldLong past a sale's frames), then writes no more than a
      // few sales' pages. Each sync writes every file page dirtied since the
      // one before, so a restart syncs as seldom as that allows: mostly once
      // before the lock and once after it.
      // Past kLogHardBytes the log has run away from the passes: the sync
      // comes after the lock alone, and the commit waits for it (up to
      // kCommitHoldLong), so that no frame is appended meanwhile.
      const bool hard = log_bytes(*frames, page_size_) > kLogHardBytes;
      const int unsynced = unsynced_frames(frames->copied);
      if (unsynced > kHardCopyFrames && !hard) {
        sync_copied_pages(reader, frames->copied);
        last = frames;
        continue;
      }
      (void)sync_file(reader, StoreFile::Log);  // the frames left are then written by the time the lock is had
      if (copy_rest_under_lock(reader, press || unsynced > kQuietCopyFrames)) break;
      long_hold = true;
    }
    if (long_hold && left <= kRestartCatchUpFrames) {
      restart_from_.store(frames->copied);
      wait_for_hook();
    }
    // No further than the pass before: no commit ran (the hook's copy now
    // waits for the next one), or a reader holds the log back.
    if (last && frames->copied == last->copied && frames->log == last->log) break;
    last = frames;
  }
  return true;
}

bool SideCheckpointer::restart_held_back() {
  const std::uint64_t restarts = restarts_.load();
  const bool held_back = restart_tried_ && restarts == restarts_at_try_ && state_.reader_gate.in_flight() > 0 &&
                         std::chrono::steady_clock::now() >= next_gate_;
  restart_tried_ = true;
  restarts_at_try_ = restarts;
  return held_back;
}

bool SideCheckpointer::restart_behind_gate(DbConn& reader) {
  // New reads wait at the gate while the reads in flight end; then nothing
  // but this round's own read holds the log, and the restart goes as on a
  // store without readers. Reads begun after its copy reached the log's end
  // read the database file alone, so the gate opens as soon as it is done.
  ReaderGate::Closed closed(state_.reader_gate);
  if (!closed.drain(kGateDrainMost)) {
    // A read longer than that: the gate opens for a while, the log waits.
    next_gate_ = std::chrono::steady_clock::now() + kGateDrainMost;
    return true;
  }
  return restart_log(reader);
}

Status SideCheckpointer::round() {
  // Between its passes (every kSideCheckpointPeriod) a round only looks at
  // the log's frames after the last commit, as the hook saw them, for a
  // restart that is due. A pass copies each page once however many commits
  // rewrote it since the pass before (a sale's upper index pages and kept
  // rows): passes ten times a second copied three pages where one a second
  // copies two, and every copy is a file page written to the disk.
  const auto now = std::chrono::steady_clock::now();
  const std::uintmax_t live_bytes = log_bytes(LogFrames{static_cast<int>(live_frames_.load()), 0}, page_size_);
  const bool restart_due = live_bytes > log_restart_bytes.load() && !log_restarts_held(state_) &&
                           (now - last_restart_ >= kRestartSpacing || live_bytes > log_soon_bytes());
  if (now - last_pass_ < kSideCheckpointPeriod && !restart_due) return {};
  last_pass_ = now;
  auto files = share_data_files(state_);
  // A read left holding the log by a failed sync: no restart until the
  // database file is synced.
  if (!end_held_log_read()) return {};
  auto reader = open_reader();
  if (!reader || !*reader) {
    if (state_.db_path) put_back_auto_checkpoint();
    return reader ? Status() : fail(reader.error());
  }
  use_commit_hook();
  restart_from_.store(-1);
  // Passive: copies what no reader still needs and never waits for a lock;
  // a long reader (a backup's copy) only holds it back to that reader's
  // moment. More passes only when the log is to be restarted.
  page_size_ = static_cast<int>((*reader)->query_int("PRAGMA page_size").value_or(std::nullopt).value_or(4096));
  const auto frames = checkpoint((*reader)->raw(), "main", SQLITE_CHECKPOINT_PASSIVE);
  bool copied = frames.has_value();
  if (copied && frames->ran()) {
    // The log is brought back when its frames pass the bound; its file, once
    // the store is quiet (written over meanwhile, it is then cut to nothing).
    const auto bound = log_restart_bytes.load();
    const std::uintmax_t bytes = log_bytes(*frames, page_size_);
    // A restart costs two syncs of the database file (before and after the
    // lock), each writing every file page dirtied since the sync before; a
    // client selling back to back passes the bound several times a second,
    // so a restart waits for kRestartSpacing after the one before while the
    // log's frames stay under twice the bound.
    const bool due = std::chrono::steady_clock::now() - last_restart_ >= kRestartSpacing || bytes > log_soon_bytes();
    const bool past = (bytes > bound && due) || (quiet() && log_file_size(state_) > bound);
    if (past && !log_restarts_held(state_)) {
      copied = restart_held_back() ? restart_behind_gate(**reader) : restart_log(**reader);
    } else {
      restart_tried_ = false;
      // Each sync writes every file page the passes dirtied since the one
      // before, the pages every sale rewrites (its tables' upper index pages,
      // the kept rows) among them: a sync every round while commits come
      // wrote each of those pages ten times a second. Between restarts the
      // file is synced once a kRestartSpacing, so that a slow trickle of
      // commits leaves the restart's sync no more than that to write.
      if (std::chrono::steady_clock::now() - last_sync_ >= kRestartSpacing)
        sync_copied_pages(**reader, frames->copied);
    }
  }
  // Until a round succeeds again the live connection checkpoints as it would.
  if (!copied) {
    put_back_auto_checkpoint();
    return fail(ApiError::db((*reader)->last_error(sqlite3_errcode((*reader)->raw()))));
  }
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

bool SideCheckpointer::committed_since(std::chrono::steady_clock::time_point moment) const {
  return last_commit_.load() > moment.time_since_epoch().count();
}

void side_checkpoint_loop(const AppStatePtr& state, std::stop_token stop) {
  SideCheckpointer checkpointer(*state);
  std::mutex mutex;
  std::condition_variable_any woken;
  auto last_round = std::chrono::steady_clock::now();
  for (;;) {
    {
      std::unique_lock lock(mutex);
      woken.wait_for(lock, stop, kBusyCheckpointPeriod, [] { return false; });
      if (stop.stop_requested()) return;
    }
    const auto now = std::chrono::steady_clock::now();
    if (!checkpointer.committed_since(last_round) && now - last_round < kSideCheckpointPeriod) continue;
    last_round = now;
    (void)checkpointer.round();
  }
}

}  // namespace mirel
