#pragma once
// Reset to an empty store, and the undoing of a reset: the data a reset
// replaces stays as one reset snapshot ("truoc-reset-...db" in the backups
// folder) with its images in "anh-truoc-reset"; it comes back only with the
// PIN of that data.
#include <filesystem>
#include <optional>
#include <string_view>

#include "base/api_error.hpp"
#include "store/app_state.hpp"

namespace mirel {

// The reset snapshot whose name sorts last among the files of the backups
// folder named "truoc-reset..." (at least 11 bytes); none when the folder
// cannot be listed or holds none.
std::optional<std::filesystem::path> find_latest_reset_snapshot(const std::filesystem::path& db_path);

// Swaps in a new empty store (same key, current schema, no images). When
// the replaced data held a shop, its snapshot becomes the only reset
// snapshot and its images "anh-truoc-reset"; when it held none (a second
// reset, a repeated click), the older reset snapshot and images are kept and
// the new snapshot is dropped. Takes the database lock only inside
// apply_restore.
Status reset_job(AppState& state, const std::filesystem::path& db_path);

// Brings the reset snapshot back when `pin` is the PIN of its own data: a
// wrong PIN counts in the unlock throttle and is refused with
// PASSWORD_NOT_MATCH "Mã PIN của dữ liệu cũ không đúng"; a snapshot that does
// not open with the live key: INVALID_DATA "Không đọc được dữ liệu trước khi
// reset". On success the snapshot file is deleted, its images are the live
// image folder and "anh-truoc-reset" is gone; until the swap is done that
// folder stays whole (its files are linked into the staging folder).
Status reset_snapshot_restore_job(AppState& state, const std::filesystem::path& snapshot,
                                  const std::filesystem::path& db_path, std::string_view pin);


}  // namespace mirel
