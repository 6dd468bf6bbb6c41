#pragma once
// The temporary names of the backup, restore and safety-copy jobs, and the
// removal at start of what a job left when the process was killed under it.
// A job writes each file under one of these names and moves it to its final
// name only once it is complete and on the disk, so a final name never
// holds a part of a file, and a temporary name never holds anything a user
// keeps.
#include <filesystem>
#include <string_view>

namespace mirel {

// The name a backup file is written under until it is complete: its own
// name followed by ".partial" (never served: not a backup file name).
std::filesystem::path partial_backup_file(const std::filesystem::path& backup_file);
// A new path for the copy of the database a backup file is made from:
// "snapshot-{12 hex}.db" in the exports folder.
std::filesystem::path new_backup_copy_path(const std::filesystem::path& exports_dir);
// A new path for a restore's upload: "upload-{16 hex}.part" in the exports
// folder.
std::filesystem::path new_upload_spool_path(const std::filesystem::path& exports_dir);
// The name a copy in the backups folder (a safety snapshot) is written under
// until it is complete: "partial-" and its own name, in the same folder.
std::filesystem::path partial_snapshot_path(const std::filesystem::path& snapshot);
// Whether `name` is a restore staging folder's: "restore-" and 16 hex digits.
bool is_staging_folder_name(std::string_view name);
// Whether the staging folder holds "previous.db" or "previous-images", the
// replaced data of a swap.
bool holds_replaced_data(const std::filesystem::path& staging);

// Removes, for the database at `db_path`, what interrupted jobs left: in
// the exports folder the backup files under their partial names, the
// backup's database copies (with their journal and log files), restore
// uploads, and staging folders of restores that never reached their swap
// (none holds "previous.db" or "previous-images", the replaced data of a
// swap); in the backups folder every entry whose name begins with
// "partial-"; beside the database the temporary files of a restore marker's
// write that was stopped (write_restore_marker). Finished backups, safety and reset snapshots, automatic
// copies and anything else keep their place. Does nothing while a restore
// marker exists (finish_pending_restore decides first). Runs at start,
// holding the data folder's lock, before any job can run; a file that
// cannot be removed stays for the next start.
void remove_interrupted_job_files(const std::filesystem::path& db_path);

}  // namespace mirel
