#pragma once
// Background duties of a running store.
#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "store/app_state.hpp"
#include "store/database_copy.hpp"
#include "store/side_reader.hpp"

namespace mirel {

// Number of automatic copies kept in the backups folder.
inline constexpr std::size_t kAutoBackupsKept = 7;

// LocalKV key of the last image clean-up's start (epoch ms, decimal).
inline constexpr std::string_view kMediaCleanupAtKey = "mediaCleanupAt";
// The clean-up runs at most once in this period.
inline constexpr std::chrono::milliseconds kMediaCleanupPeriod{86400000};

// Deletes stored images that no record names any more and that are older than
// a day (runs at start, unless the last run began less than
// kMediaCleanupPeriod ago; the start of a run is noted under
// kMediaCleanupAtKey first). Only the columns whose names say they can hold
// an image link (images, avatars, logos, photos, pictures, banners,
// descriptions) are read, one statement per table. Prints the count when it
// deleted any. The scan reads from a connection of its own
// (open_side_reader), so requests go on meanwhile; without one it holds the
// database lock.
void media_cleanup_job(const AppStatePtr& state);

// Writes a checked copy of the connection's database to a target that does
// not exist yet (snapshot_export, or a stand-in in tests).
using BackupCopy =
    std::function<Status(DbConn& conn, const std::filesystem::path& target, const std::optional<std::string>& key)>;

// Prefix of a copy being written; never counted among the automatic copies.
inline constexpr std::string_view kPartialBackupPrefix = "partial-auto-";

// One automatic backup: a copy of the whole database, with the live key, into
// the backups folder as "auto-<local time>.db", then the oldest "auto-"
// entries are deleted so that seven remain. The copy is written under the
// name "partial-auto-<local time>.db", flushed, and renamed into place only
// when complete; a failed copy is removed with its journal, and copies left
// by an earlier run that stopped part way (partial names, and "auto-" copies
// with a journal beside them) are removed first. The copy reads a committed
// snapshot on a connection of its own (open_side_reader), so requests go on
// while it is written; without one it holds the database lock. Gives the new
// copy's path; none when the state has no database path or the database holds
// no shop (no Shops row: an empty store never pushes real copies out); or the
// error's text.
std::expected<std::optional<std::filesystem::path>, std::string> auto_backup_job(
    const AppStatePtr& state, const BackupCopy& copy = snapshot_export);

// Takes an automatic backup at once and then a day after each run ends, for
// the whole run of the process; never returns.
[[noreturn]] void daily_backup_loop(const AppStatePtr& state, BackupCopy copy = snapshot_export);

// How often a running server refreshes the query planner's statistics.
inline constexpr std::chrono::hours kPlannerStatsPeriod{1};

// The first refresh waits this long after the start, so the first requests
// (the unlock, the first screens) find the lock free.
inline constexpr std::chrono::seconds kPlannerStatsFirstDelay{2};
// The shortest pause between two steps of a refresh (see
// refresh_planner_statistics_after_start).
inline constexpr std::chrono::milliseconds kPlannerStepPause{5};

// Refreshes the planner's statistics kPlannerStatsFirstDelay after the start
// (refresh_planner_statistics_after_start), then every kPlannerStatsPeriod
// the tables whose size moved a lot (PlannerRefresh::Periodic), so plans
// follow a shop whose history grows while the server runs; never returns.
// A failed run is logged and the next one comes a period later.
[[noreturn]] void planner_stats_loop(const AppStatePtr& state);

// The start's analysis (PlannerRefresh::AfterOpen) on the live connection,
// one index per step (planner_statistics_steps), each step under the
// database lock and the lock let go between steps (for as long as the step
// held it, kPlannerStepPause at least): a request waits for one index's
// analysis at most, however large the shop. Not on a side
// connection: a write committed from another connection would make a
// request's open transaction fail at its first write. A failure is logged.
void refresh_planner_statistics_after_start(const AppStatePtr& state);

}  // namespace mirel
