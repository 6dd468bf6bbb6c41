#pragma once
// The swap of prepared data into place while the server runs, and its
// roll-back. Restore, reset and the undoing of a reset prepare a database
// ("ready.db") and an image folder in a staging folder of the exports
// folder; apply_restore takes a safety snapshot of the live data and moves
// the prepared data in by renames guarded by a marker file beside the
// database, which names the staging folder while a swap runs
// (backup/restore_marker.hpp). finish_pending_restore puts the replaced data
// back when a marker is found (at start, or at once after a failed swap).
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>

#include "backup/restore_marker.hpp"
#include "base/api_error.hpp"
#include "store/app_state.hpp"

namespace mirel {

struct RestoreStaging {
  std::filesystem::path folder;    // "restore-" and 16 lower-case hex digits
  std::filesystem::path images;    // "images", made empty with the folder
  std::filesystem::path ready_db;  // "ready.db", written by the caller
};

// INVALID_DATA with the system's text of the error.
ApiError invalid_data_from_io_error(const std::error_code& ec);

// Makes a new staging folder (and its "images") in the exports folder,
// missing parents included; a failure gives invalid_data_from_io_error.
Result<RestoreStaging> create_restore_staging(const std::filesystem::path& exports_dir);

// Puts the staged database (which opens with the live key) and image folder
// in place of the live ones and gives the path of the safety snapshot of the
// replaced data ("{label}-{local time}-{12 hex}.db" in the backups folder).
// One swap at a time: a second call waits for the first to end. The staged
// database is synced, given its planner statistics and mode 0600 (so the
// live files are private after the swap, whatever the umask), the snapshot copied
// (on a side reader, reads and sales going on, the data files held shared
// as by any read), the staged file read into the system's cache and the
// live one checkpointed and synced and its log's file let be cut back
// (bounded), before the data files are held alone: the swap waits beside a
// backup's copy until it ends, then until the reads in flight end (new
// reads wait from then on, and see the new data), then takes the database
// mutex before the requests (lock_database_before_requests) for the swap
// itself (the staged file reopened, not synced again, the checkpointer's
// hooks put on it), after which every request works on the new data; a
// swap that took ends every session (revoke_all_session_tokens) before it
// lets the files go, and then the replaced file is linked as the snapshot.
// When anything was committed after the copy's moment, the replaced database file itself becomes the snapshot, so
// the snapshot holds everything committed before the swap.
// Refusals: the staged database's open or schema sync error (nothing
// touched), a snapshot or marker failure (nothing moved), a failed swap
// (rolled back at once, its error given), a failed roll-back (the marker
// stays for the next start; an empty in-memory database serves meanwhile).
Result<std::filesystem::path> apply_restore(AppState& state, const std::filesystem::path& db_path,
                                            const std::filesystem::path& staging_folder,
                                            const std::filesystem::path& staged_db,
                                            const std::filesystem::path& staged_images, std::string_view label);

// Removes a staging folder after its job, unless the job failed and the
// folder holds "previous.db" (the replaced data the next start may need).
void clean_up_staging(const std::filesystem::path& folder, bool job_failed);

#ifdef MIREL_TEST_HOOKS
// Tests only: the swap step (1 to 7, in apply_restore's order of renames,
// reopen, return to the write-ahead log and marker removal) that fails as
// if the system refused it; 0 for none. Only a build with the test hooks
// has it.
void fail_swap_step_for_test(int step);
#endif

}  // namespace mirel
