#pragma once
// Checked copies of the open database: a backup's, a restore's safety copy,
// the template's. A copy runs on a side reader (store/side_reader.hpp)
// when there is one, so requests go on writing while it reads.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "store/app_state.hpp"
#include "store/checkpointer.hpp"
#include "store/db.hpp"

namespace mirel {

// Runs `work` on the connection a copy of the database should use,
// with the database key (none when the store has none), the first of:
// - a frozen view of the database (store/frozen_view.hpp) when one comes
//   in time (half of what is left of the request's deadline, 4-20 s): the
//   copy reads the database file as of the checkpointer's next restart of
//   the log and holds nothing on the log, which starts over beside it
//   however long the copy reads (a backup of a shop of gigabytes beside
//   sales); the connection writes only what it attaches (the copy's
//   target);
// - a side reader (requests go on writing; a copy made inside one
//   transaction is one consistent moment of the shop): no database lock is
//   taken (the checkpointer keeps the live connection's automatic
//   checkpoint off, so none runs under the lock behind the copy), the log
//   is not restarted while the copy reads (a CopyRestartHold: its read ends
//   with the copy's transaction, before the copy's check) and the side
//   reader checkpoints (passive) after it: the log written meanwhile goes
//   back to the file off the lock;
// - else the live connection under the database lock (also when the side
//   reader does not open), waited for as `waits` says: a duty's wait, or a
//   request's (lock_database_for_request, its store_busy_error() given
//   back).
// Either way the copy shows one moment at or after the call. Gives what
// `work` gives. The caller holds share_data_files.
enum class CopyWaits { Duty, Request };

// The log's restart held back (a LogRestartHold, store/checkpointer.hpp:
// made while a restart has its turn, it waits for that restart first, so
// copies that follow each other or overlap leave the log its restarts)
// while this thread's copy reads the live database, and no longer: a
// snapshot_export run on this thread inside it lets the hold go as soon as
// the copy's read transaction has ended, so the copy's check (a read of the
// copy alone) and whatever the caller writes from it run while the log
// starts over beside them. One per thread at a time.
class CopyRestartHold {
 public:
  explicit CopyRestartHold(AppState& state);
  ~CopyRestartHold();
  CopyRestartHold(const CopyRestartHold&) = delete;
  CopyRestartHold& operator=(const CopyRestartHold&) = delete;

  // Lets the hold go (again: nothing).
  void end();

 private:
  std::optional<LogRestartHold> hold_;
  CopyRestartHold* outer_;
};

// While it lives, a swap of the data waits beside the caller's share of the
// data files for a whole backup job (its copy, then its file written from
// the copy, minutes on a large shop) instead of asking for them at once, which would keep every
// new read out until the share ends (backup/restore_swap.cpp). The caller
// holds share_data_files for at least as long.
class BackupJobShare {
 public:
  explicit BackupJobShare(AppState& state);
  ~BackupJobShare();
  BackupJobShare(const BackupJobShare&) = delete;
  BackupJobShare& operator=(const BackupJobShare&) = delete;

 private:
  AppState& state_;
};

// True while a BackupJobShare of the store lives.
bool backup_job_shares_live(const AppState& state);
Status with_copy_connection(AppState& state,
                            const std::function<Status(DbConn&, const std::optional<std::string>& key)>& work,
                            CopyWaits waits = CopyWaits::Duty);

// Writes a checked copy of the open database to `target` (which must not
// exist), encrypted with `key` when given. The connection stays usable. The
// connection must not be inside a transaction (refused, nothing written).
// Gives the connection the small page cache of a connection that only
// copies or checks a database (each page read once): 2 MiB (kCopyCacheKib)
// instead of the live connection's large cache.
Status use_copy_page_cache(DbConn& conn);

// The copy and its check use a small page cache of their own, so a copy of a
// database of any size adds only that cache to the process.
Status snapshot_export(DbConn& conn, const std::filesystem::path& target, const std::optional<std::string>& key);

// snapshot_export with `at_moment` (when set) called inside the copy's read
// transaction, once the moment it copies is fixed and before any row is
// copied (with a key only; VACUUM INTO gives no such point). Commits made
// from other connections from then on are not in the copy.
Status snapshot_export_at(DbConn& conn, const std::filesystem::path& target, const std::optional<std::string>& key,
                          const std::function<void()>& at_moment);

}  // namespace mirel
