/*
 * Replaces the live data with an empty database, or puts back the data an earlier reset set aside.
 * Both jobs prepare a database and an image folder in a new staging folder, hand them to
 * apply_restore for the swap, and touch the older reset snapshots and images only after it
 * succeeds. Until then the earlier reset's data stays where it was. Both end by cleaning the
 * staging folder, telling the cleanup whether the job failed.
 */
#include "backup/reset_snapshot.hpp"

#include "backup/restore_swap.hpp"
#include "backup/snapshot.hpp"
#include "lock/pin.hpp"
#include "lock/throttle.hpp"
#include "platform/file_removal.hpp"
#include "store/kv.hpp"
#include "store/open.hpp"
#include "store/schema_sync.hpp"
#include "store/database_copy.hpp"

namespace mirel {
namespace fs = std::filesystem;

namespace {
constexpr std::string_view kResetLabel = "truoc-reset";
constexpr std::string_view kResetImages = "anh-truoc-reset";

// Goes by the start of the name and needs a regular file, so the image folder "anh-truoc-reset" is
// never taken for a snapshot.
bool is_reset_snapshot_entry(const fs::directory_entry& entry) {
  std::error_code ec;
  const std::string name = entry.path().filename().string();
  return name.size() >= kResetLabel.size() && name.starts_with(kResetLabel) && entry.is_regular_file(ec) && !ec;
}

// Whether a snapshot of the replaced data holds a shop.
bool snapshot_holds_shop(const fs::path& snapshot, const std::string& key) {
  auto conn = open_encrypted(snapshot, key);
  if (!conn) return true;  // unreadable: keep it, as the safer choice
  auto shop = kv_get(*conn, "shopId");
  // A failed read also counts as a shop; only a successful read that finds no "shopId" gives false
  // and lets the caller delete the snapshot.
  return !shop || shop->has_value();
}

// Steps after the swap: the new snapshot replaces the older ones, and the
// replaced images become "anh-truoc-reset".
Status keep_only_new_snapshot(const fs::path& backups, const fs::path& snapshot, const fs::path& staging) {
  std::error_code ec;
  fs::directory_iterator it(backups, ec);
  for (const fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
    if (it->path() == snapshot || !is_reset_snapshot_entry(*it)) continue;
    std::error_code ignored;
    (void)platform::remove_file_in_steps(it->path(), ignored);
  }
  const fs::path images = backups / kResetImages;
  // The comma runs the removal and then tests its error. The old folder must go first, because a
  // rename cannot replace a folder that has files in it.
  if (path_exists(images) && (fs::remove_all(images, ec), ec)) return fail(invalid_data_from_io_error(ec));
  fs::rename(staging / "previous-images", images, ec);
  if (ec) return fail(invalid_data_from_io_error(ec));
  return {};
}
// The reset's images, linked (else copied) into the staging folder's empty
// image folder: "anh-truoc-reset" itself stays whole until the swap is
// done, so a job that fails or is killed before it loses none of them.
Status stage_reset_images(const fs::path& images, const fs::path& staged) {
  if (!path_exists(images)) return {};
  std::error_code ec;
  // Hard links cost no second copy of the image data but work only within one file system, so a
  // failure here leads to a plain copy.
  fs::copy(images, staged, fs::copy_options::recursive | fs::copy_options::create_hard_links, ec);
  if (ec) {
    std::error_code ignored;
    // The failed attempt may have linked some files, and the plain copy would stop at the first
    // one that already exists, so it starts from an empty folder.
    fs::remove_all(staged, ignored);
    fs::create_directories(staged, ignored);
    ec.clear();
    fs::copy(images, staged, fs::copy_options::recursive, ec);
  }
  if (ec) return fail(invalid_data_from_io_error(ec));
  return {};
}
}  // namespace

std::optional<fs::path> find_latest_reset_snapshot(const fs::path& db_path) {
  std::optional<fs::path> latest;
  std::error_code ec;
  fs::directory_iterator it(get_backup_folder(db_path), ec);
  // The latest is the greatest path in byte order, not the newest by file time: "truoc-reset-b"
  // wins over "truoc-reset-a".
  for (const fs::directory_iterator end; !ec && it != end; it.increment(ec))
    if (is_reset_snapshot_entry(*it) && (!latest || latest->native() < it->path().native())) latest = it->path();
  return latest;
}

Status reset_job(AppState& state, const fs::path& db_path) {
  auto staging = create_restore_staging(state.exports_dir);
  if (!staging) return fail(staging.error());
  const std::string& key = state.db_key.value();
  // The work sits in a lambda so that each early return inside it still reaches clean_up_staging.
  Status outcome = [&]() -> Status {
    {
      // The inner block closes this connection before apply_restore takes the file.
      auto empty = open_encrypted(staging->ready_db, key);
      if (!empty) return fail(empty.error());
      if (auto r = sync_schema(*empty, key); !r) return r;
    }
    auto snapshot = apply_restore(state, db_path, staging->folder, staging->ready_db, staging->images, kResetLabel);
    if (!snapshot) return fail(snapshot.error());
    if (!snapshot_holds_shop(*snapshot, key)) {
      // An empty store replaced by an empty store: the real shop's snapshot stays.
      std::error_code ignored;
      (void)platform::remove_file_in_steps(*snapshot, ignored);
      // Returning here skips keep_only_new_snapshot, so "anh-truoc-reset" and the older snapshots
      // stay as they were, while the swap itself stands.
      return {};
    }
    return keep_only_new_snapshot(get_backup_folder(db_path), *snapshot, staging->folder);
  }();
  clean_up_staging(staging->folder, !outcome);
  return outcome;
}

Status reset_snapshot_restore_job(AppState& state, const fs::path& snapshot, const fs::path& db_path,
                                  std::string_view pin) {
  const std::string& key = state.db_key.value();
  auto conn = open_encrypted(snapshot, key);
  if (!conn) return fail(make_invalid_data_error("Không đọc được dữ liệu trước khi reset"));
  // The PIN is checked against the one stored in the snapshot, before any staging folder is made,
  // so a wrong PIN changes no shop data. A check that could not be carried out returns its own
  // error and is not recorded as a wrong PIN.
  auto matches = verify_pin(*conn, pin);
  if (!matches) return fail(matches.error());
  if (!*matches) {
    record_pin_result(state, false);
    return fail(ApiError::code_message("PASSWORD_NOT_MATCH", "Mã PIN của dữ liệu cũ không đúng"));
  }
  auto staging = create_restore_staging(state.exports_dir);
  if (!staging) return fail(staging.error());
  Status outcome = [&]() -> Status {
    auto exported = snapshot_export(*conn, staging->ready_db, key);
    // Closed before the export's result is looked at, so neither path holds the snapshot open; on
    // success the file is deleted further down.
    conn->close();
    if (!exported) return exported;
    const fs::path images = get_backup_folder(db_path) / kResetImages;
    if (auto r = stage_reset_images(images, staging->images); !r) return r;
    // This label does not begin with kResetLabel, so a snapshot named after it is not offered as
    // reset data, nor removed by a later reset.
    auto applied = apply_restore(state, db_path, staging->folder, staging->ready_db, staging->images, "truoc-khoi-phuc");
    if (!applied) return fail(applied.error());
    // The restored data is live by now, so a failure to remove the old snapshot or its images does
    // not fail the job.
    std::error_code ignored;
    (void)platform::remove_file_in_steps(snapshot, ignored);
    fs::remove_all(images, ignored);
    return {};
  }();
  clean_up_staging(staging->folder, !outcome);
  return outcome;
}

}  // namespace mirel
