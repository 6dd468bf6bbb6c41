#include "backup/restore_swap.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <mutex>
#include <thread>
#include <vector>

#include "backup/leftovers.hpp"
#include "backup/restore_marker.hpp"
#include "backup/snapshot.hpp"
#include "base/log_line.hpp"
#include "base/phase_clock.hpp"
#include "base/test_hook.hpp"
#include "lock/pin.hpp"
#include "platform/file_io.hpp"
#include "platform/file_removal.hpp"
#include "platform/private_folder.hpp"
#include "store/checkpoint_pass.hpp"
#include "store/checkpointer.hpp"
#include "store/open.hpp"
#include "store/planner_stats.hpp"
#include "store/schema_sync.hpp"
#include "store/database_copy.hpp"
#include "store/decrypted_pages.hpp"
#include "store/side_reader.hpp"

namespace mirel {
namespace fs = std::filesystem;

namespace {
constexpr std::string_view kJournalToDelete = "PRAGMA wal_checkpoint(TRUNCATE); PRAGMA journal_mode=DELETE;";

// One swap of the data at a time: a second waits here until the first is
// done, so that its safety copy is of the data it replaces.
std::mutex swap_turn;

// How often a swap that waits beside a backup's copy looks again.
constexpr std::chrono::milliseconds kBackupJobPoll{10};

// How long a swap waits for the log's file to be cut back before it asks
// for the data files, and how often it looks (wait_for_log_cut).
constexpr std::chrono::milliseconds kLogCutWait{30000};
constexpr std::chrono::milliseconds kLogCutPoll{20};

// The swap step a test makes fail (fail_swap_step_for_test); 0 for none.
MIREL_TEST_SETTING(int, failing_swap_step, 0);

std::string local_stamp() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tm);
  return buf;
}

// Where a swap's time went, for the phase log (base/phase_clock.hpp): one
// line "restore begun=<steady clock, ns> <step>=<ns from begun to its end>
// ...", written when the swap ends or fails.
class SwapSteps {
 public:
  ~SwapSteps() { write_phase_line(line_ + "\n"); }
  void ended(const char* step) {
    if (phase_clock_on())
      line_ += std::string(" ") + step + "=" + std::to_string((std::chrono::steady_clock::now() - begun_).count());
  }

 private:
  std::chrono::steady_clock::time_point begun_ = std::chrono::steady_clock::now();
  std::string line_ = "restore begun=" + std::to_string(begun_.time_since_epoch().count());
};

std::error_code injected_error() { return std::make_error_code(std::errc::io_error); }

// Steps 1 to 7 of the swap, the first failure given back.
Status swap_files(AppState& state, const fs::path& db_path, const fs::path& staging_folder,
                  const fs::path& staged_db, const fs::path& staged_images, const fs::path& marker,
                  DbConn& reopened) {
  const int failing = failing_swap_step.load();
  const std::string& key = state.db_key.value();
  std::error_code ec;
  auto injected = [&](int step) { return failing == step; };
  auto rename_step = [&](int step, const fs::path& from, const fs::path& to) -> Status {
    if (injected(step)) return fail(invalid_data_from_io_error(injected_error()));
    fs::rename(from, to, ec);
    if (ec) return fail(invalid_data_from_io_error(ec));
    return {};
  };
  if (auto r = rename_step(1, db_path, staging_folder / "previous.db"); !r) return r;
  if (auto r = rename_step(2, state.images_dir, staging_folder / "previous-images"); !r) return r;
  if (auto r = rename_step(3, staged_db, db_path); !r) return r;
  if (auto r = rename_step(4, staged_images, state.images_dir); !r) return r;
  if (injected(5)) return fail(invalid_data_from_io_error(injected_error()));
  auto conn = open_encrypted(db_path, key);
  if (!conn) return fail(conn.error());
  if (injected(6)) return fail(invalid_data_from_io_error(injected_error()));
  // prepare_staged synced its schema: only its journal goes back to the log.
  if (auto r = use_live_journal(*conn); !r) return r;
  if (injected(7)) return fail(invalid_data_from_io_error(injected_error()));
  fs::remove(marker, ec);
  if (ec) return fail(invalid_data_from_io_error(ec));
  reopened = std::move(*conn);
  return {};
}

// Syncs the staged database's schema, gives it the planner statistics a
// start gives (every table without or with outdated ones, the indexes the
// sync made included), and leaves it in rollback-journal mode, a single file
// the swap can rename, of mode 0600. It is the caller's own file, so no
// lock: the first request after the swap plans with the statistics of the
// data it reads.
Status prepare_staged(const fs::path& staged_db, const std::string& key) {
  auto staged = open_encrypted(staged_db, key);
  if (!staged) return fail(staged.error());
  if (auto r = use_copy_page_cache(*staged); !r) return r;
  if (auto r = sync_schema(*staged, key); !r) return r;
  if (auto r = measure_unmeasured_indexes(*staged); !r) return r;
  if (auto r = refresh_planner_statistics_after_open(*staged); !r) return r;
  if (auto r = staged->exec(kJournalToDelete); !r) return r;
  // SQLite made the file with its own mode (0644, whatever the umask): it
  // becomes the live database, whose log and shared-memory files SQLite
  // makes with the database's mode.
  if (auto made_private = make_copy_private(staged_db); !made_private)
    return fail(make_invalid_data_error(made_private.error()));
  return {};
}

struct SafetyCopy {
  std::optional<DbConn> reader;   // the side reader it was read on, kept open
  std::int64_t data_version = 0;  // its PRAGMA data_version before the copy
};

// The copy written under the snapshot's partial name and, once complete and
// flushed, renamed to it; a failure removes the partial file.
Status copy_to_snapshot(DbConn& conn, const fs::path& snapshot, const std::string& key) {
  const fs::path partial = partial_snapshot_path(snapshot);
  Status copied = snapshot_export(conn, partial, key);
  if (copied)
    if (auto made_private = make_copy_private(partial); !made_private)
      copied = fail(make_invalid_data_error(made_private.error()));
  std::error_code ec;
  if (copied) fs::rename(partial, snapshot, ec);
  if (ec) copied = fail(invalid_data_from_io_error(ec));
  if (!copied) {
    std::error_code ignored;
    fs::remove(partial, ignored);
    fs::remove(path_with_suffix(partial, "-journal"), ignored);
    return copied;
  }
  if (auto flushed = platform::flush_folder(snapshot.parent_path()); !flushed)
    return fail(invalid_data_from_io_error(flushed.error()));
  return {};
}

// The safety snapshot of the live data, written before the swap: on a side
// reader when there is one (reads and sales go on meanwhile; what is
// committed after the copy's moment shows in the reader's data_version),
// else on the live connection under the database lock. The data files are
// held shared for the copy, as by any read off the lock, and the log is not
// restarted while it reads (a CopyRestartHold keeps the readers' gate open:
// reads do not wait for a restart that the copy holds back; the hold ends
// with the copy's read, before its check).
Result<SafetyCopy> write_safety_copy(AppState& state, const fs::path& snapshot, const std::string& key) {
  SafetyCopy copy;
  auto files = share_data_files(state);
  if (auto reader = open_side_reader(state); reader && *reader) {
    CopyRestartHold log_held(state);
    auto version = (*reader)->query_int("PRAGMA data_version");
    if (!version) return fail(version.error());
    if (!*version) return fail(ApiError::db(DbError{SQLITE_ERROR, "PRAGMA data_version returned no row"}));
    copy.data_version = **version;
    if (auto r = copy_to_snapshot(**reader, snapshot, key); !r) return fail(r.error());
    // The log written during the copy goes back to the file now, off the
    // lock; the swap's own checkpoint then has only what came after.
    (void)(*reader)->exec("PRAGMA wal_checkpoint(PASSIVE)");
    copy.reader = std::move(*reader);
    return copy;
  }
  auto db = lock_database(state);
  if (auto r = copy_to_snapshot(db.conn(), snapshot, key); !r) return fail(r.error());
  return copy;
}

// The log the sales wrote beside the safety copy (which kept it from
// starting over) is started over by the checkpointer's next round, and its
// file is then cut back to kLogSizeLimitBytes by the rounds after, a step
// at a time between two requests. The swap's switch of the journal would
// otherwise delete the whole grown file under the database lock, its
// blocks freed inside that call (long for a large file), with
// every new read held behind the swap. So the swap lets the cut come
// first, off the files: until the file is within the limit (at most
// kLogCutWait; a store busy past it is swapped all the same), then once
// through the lock, since the file shows its new size as soon as a cut
// begins, and the cut holds the lock until its end.
void wait_for_log_cut(AppState& state) {
  const auto until = std::chrono::steady_clock::now() + kLogCutWait;
  while (log_file_size(state) > static_cast<std::uintmax_t>(kLogSizeLimitBytes) &&
         std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(kLogCutPoll);
  (void)lock_database_before_requests(state);
}

// The data files held alone for the swap. While a backup copies or writes
// its file (it holds them shared for the whole job, under a LogRestartHold
// while it copies on the log and a BackupJobShare throughout), asking for them would
// keep every new read out until that backup ends: the swap waits beside
// it, taking them only once they are free, and asks in earnest (new reads
// then wait) once no such backup runs, so that reads wait for the reads in
// flight and the swap itself. The swap turn keeps any other swap out.
std::unique_lock<SwapFirstMutex> own_for_swap(AppState& state) {
  std::unique_lock files(state.data_files_mutex, std::defer_lock);
  while ((log_restarts_held(state) || backup_job_shares_live(state)) && !files.try_lock())
    std::this_thread::sleep_for(kBackupJobPoll);
  if (!files.owns_lock()) return own_data_files(state);
  state.side_readers.close_idle();
  return files;
}

// Under the database lock: the live file closed, the prepared data moved in
// and opened; a failed swap rolled back at once.
Status swap_in(AppState& state, DbLock& db, const fs::path& db_path, const fs::path& staging_folder,
               const fs::path& staged_db, const fs::path& staged_images, SwapSteps& steps) {
  const std::string& key = state.db_key.value();
  // The checkpointer's kept connection too: the journal's switch wants the
  // file to itself.
  drop_checkpointer_reader(state);
  if (auto r = db->exec(kJournalToDelete); !r) return r;
  steps.ended("log_emptied");
  const fs::path marker = restore_marker_path(db_path);
  if (auto e = write_restore_marker(db_path, staging_folder.filename().string()))
    return fail(invalid_data_from_io_error(e));
  auto placeholder = DbConn::open(":memory:");
  if (!placeholder) return fail(placeholder.error());
  state.db = std::move(*placeholder);  // the live file is closed from here on
  forget_decrypted_pages();            // and nothing reads it: none of its pages stays deciphered

  DbConn reopened;
  auto swapped = swap_files(state, db_path, staging_folder, staged_db, staged_images, marker, reopened);
  if (swapped) {
    steps.ended("reopened");
    state.db = std::move(reopened);
    put_checkpointer_hooks(state, state.db);
    return {};
  }
  if (auto r = finish_pending_restore(db_path); !r) return fail(make_invalid_data_error(r.error()));
  auto old = open_encrypted(db_path, key);
  if (!old) return fail(old.error());
  // Back to the write-ahead log the swap's journal switch left.
  if (auto r = sync_schema(*old, key); !r) return fail(r.error());
  state.db = std::move(*old);
  put_checkpointer_hooks(state, state.db);
  return fail(swapped.error());
}

// Reads the prepared database through once, so that its pages are in the
// system's cache when the swap opens it: its copy was written at the disk's
// pace with the pages dropped from the cache behind the writes
// (PacedWrites), and the first requests on the new file (the live
// connection's, each new side reader's schema) would wait for the disk with
// the reads queued behind the swap. Off every lock, before the data files
// are asked for; a file larger than half the memory is left to the disk (it
// would push itself out), and a failed read only leaves the cache colder.
void warm_system_cache(const fs::path& file) {
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(file, ec);
  const long pages = ::sysconf(_SC_PHYS_PAGES), page = ::sysconf(_SC_PAGE_SIZE);
  if (ec || pages <= 0 || page <= 0 || size > static_cast<std::uintmax_t>(pages) * page / 2) return;
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  std::vector<char> block(std::size_t{1} << 20);
  while (::read(fd, block.data(), block.size()) > 0) {
  }
  ::close(fd);
}

// After a swap whose safety copy may miss commits made after its moment: the
// replaced database itself (closed, checkpointed, one file) takes the copy's
// place, so nothing committed before the swap is lost. It is linked, not
// moved: "previous.db" stays for the staging folder's own clean-up; the
// link is given mode 0600, as the copy it stands for. Should
// that fail, the copy stays and the failure is logged. The copy's blocks
// (as many as the shop's) are not freed inside the rename: it is held open
// across it and let go in steps (platform/file_removal.hpp).
void keep_replaced_as_snapshot(const fs::path& replaced, const fs::path& snapshot) {
  const fs::path linked = partial_snapshot_path(snapshot);
  const int copy = ::open(snapshot.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
  std::error_code ec;
  fs::create_hard_link(replaced, linked, ec);
  // Private as the copy it replaces (the folder is 0700 whatever comes of it).
  if (!ec) (void)make_copy_private(linked);
  if (!ec) fs::rename(linked, snapshot, ec);
  platform::release_in_steps(copy);  // frees nothing while the copy keeps its name
  if (!ec) return;
  std::error_code ignored;
  fs::remove(linked, ignored);
  write_log_line(stderr, "Không giữ được dữ liệu trước khi khôi phục: " + ec.message());
}
void end_sessions_of_replaced_data(AppState& state) {
  revoke_all_session_tokens(state);
  std::lock_guard lock(state.tx_mutex);
  state.tx_cache.clear();
}
}  // namespace

ApiError invalid_data_from_io_error(const std::error_code& ec) { return make_invalid_data_error(ec.message()); }

#ifdef MIREL_TEST_HOOKS
void fail_swap_step_for_test(int step) { failing_swap_step.store(step); }
#endif

Result<RestoreStaging> create_restore_staging(const fs::path& exports_dir) {
  RestoreStaging staging;
  staging.folder = exports_dir / ("restore-" + random_hex(8));
  staging.images = staging.folder / "images";
  staging.ready_db = staging.folder / "ready.db";
  if (auto made = platform::make_private_folder(staging.images); !made)
    return fail(make_invalid_data_error(made.error()));
  return staging;
}

Result<fs::path> apply_restore(AppState& state, const fs::path& db_path, const fs::path& staging_folder,
                               const fs::path& staged_db, const fs::path& staged_images, std::string_view label) {
  const std::string& key = state.db_key.value();
  SwapSteps steps;
  if (auto r = prepare_staged(staged_db, key); !r) return fail(r.error());
  steps.ended("prepared");
  auto backups = make_backup_folder(db_path);
  if (!backups) return fail(make_invalid_data_error(backups.error()));
  const fs::path snapshot = *backups / (std::string(label) + "-" + local_stamp() + "-" + random_hex(6) + ".db");
  std::lock_guard turn(swap_turn);
  auto copy = write_safety_copy(state, snapshot, key);
  if (!copy) return fail(copy.error());
  steps.ended("safety_copy");
  run_test_hook(TestHook::RestoreCopy);
  warm_system_cache(staged_db);
  steps.ended("warmed");
  // What the sales wrote meanwhile goes back to the file, and the file to
  // the disk, off the lock too: the swap's own checkpoint under it then
  // copies and syncs only what comes from here on.
  if (copy->reader) {
    (void)copy->reader->exec("PRAGMA wal_checkpoint(PASSIVE)");
    (void)sync_store_file(*copy->reader, StoreFile::Database);
  }
  steps.ended("log_copied");
  if (copy->reader) wait_for_log_cut(state);
  steps.ended("log_cut");
  // No second connection to the file and no image clean-up until the swap ends.
  auto files = own_for_swap(state);
  steps.ended("files_owned");
  run_test_hook(TestHook::RestoreSwap);
  bool late_commits = true;
  Status swapped;
  {
    // Before the requests: the reads wait for the files the swap holds, and
    // a lock lost to every new sale would keep them waiting.
    auto db = lock_database_before_requests(state);
    steps.ended("locked");
    if (copy->reader) {
      auto version = copy->reader->query_int("PRAGMA data_version");
      late_commits = !version || !*version || **version != copy->data_version;
      copy->reader.reset();  // the journal switch below wants the file to itself
    }
    swapped = swap_in(state, db, db_path, staging_folder, staged_db, staged_images, steps);
  }
  // Every session ends with the data it was opened on, before a request
  // held behind the swap reads the new data: its tokens, and the answers
  // kept for its retried writes.
  if (swapped) end_sessions_of_replaced_data(state);
  // The reads waiting go on from here: the replaced file is the staging
  // folder's now, and its link below renames over the safety copy, whose
  // blocks (as many as the shop's) are then freed.
  files.unlock();
  steps.ended("swapped");
  if (!swapped) return fail(swapped.error());
  if (late_commits) keep_replaced_as_snapshot(staging_folder / "previous.db", snapshot);
  steps.ended("kept");
  return snapshot;
}

void clean_up_staging(const fs::path& folder, bool job_failed) {
  if (job_failed && path_exists(folder / "previous.db")) return;
  std::error_code ec;
  platform::remove_all_in_steps(folder, ec);
}

}  // namespace mirel
