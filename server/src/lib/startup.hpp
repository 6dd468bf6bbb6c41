#pragma once
// Start-up of the store: the single-instance lock, a pending restore, the
// removal of what interrupted jobs left, the key from the credential store,
// conversion of a plain database, the encrypted open and the schema sync.
#include <expected>
#include <filesystem>
#include <string>

#include "platform/file_lock.hpp"
#include "store/app_state.hpp"

namespace mirel {

// Why the data folder's lock was not taken: `busy` when another process
// holds it; `text` is the message for the user.
struct DataLockRefusal {
  std::string text;
  bool busy = false;
};

// The single-instance lock of the data: "{db_path}.lock", created when
// missing, taken without waiting. A lock another process holds is refused
// (busy) with "Dữ liệu đang được một phiên Mirel khác sử dụng. Hãy đóng
// phiên đó rồi mở lại."; a lock file that cannot be opened with the
// system's text.
std::expected<platform::FileLock, DataLockRefusal> lock_data_folder(const std::filesystem::path& db_path);

// The open under the data folder's `lock` (kept in the state): pending
// restore, the files interrupted backup and restore jobs left
// (remove_interrupted_job_files), the configuration folders made private
// (a failure is logged, not fatal), key, conversion, open, sync. The error
// is a text for the user.
std::expected<AppStatePtr, std::string> store_open(const std::filesystem::path& db_path, platform::FileLock lock);
// lock_data_folder, then the open above.
std::expected<AppStatePtr, std::string> store_open(const std::filesystem::path& db_path);

// The open above in its two steps (store_open runs both): the state once
// the schema sync's tables stand (sync_schema_tables, store/schema_sync.hpp),
// then the derived structures after them, built on a connection of its own
// (build_after_tables: at a first open after an upgrade, seconds of kept
// tables), and the new indexes measured for the planner. Between the two
// the live connection reads the shop's own rows (the unlock) but nothing
// may write nor read the data: the server holds every other route at its
// opening gate until the second step ends (lib/router_assembly.hpp).
std::expected<AppStatePtr, std::string> store_open_tables(const std::filesystem::path& db_path,
                                                          platform::FileLock lock);
std::expected<void, std::string> finish_store_open(const AppState& state);

}  // namespace mirel
