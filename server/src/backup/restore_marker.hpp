#pragma once
// The restore marker: "{database}.restore-pending", beside the database,
// holding exactly the 24-byte name of the staging folder of a swap that
// runs ("restore-" and 16 hex digits). It is written before the swap moves
// its first file and removed as the swap's (or its roll-back's) last step,
// so a marker found at start names the swap to roll back.
#include <expected>
#include <filesystem>
#include <string>
#include <system_error>

namespace mirel {

// The database path with ".restore-pending" appended.
std::filesystem::path restore_marker_path(const std::filesystem::path& db_path);

// Writes the marker naming `staging_name`, as the keys are written
// (platform::create_file_once: a flushed temporary file linked to the
// marker's name, then the folder flushed), so that a kill or a power cut
// leaves no marker or a whole one, and at most a temporary file beside it
// (remove_interrupted_job_files takes it at the next start). An existing
// marker refuses with EEXIST and is left as it is; any other error is the
// failed call's.
std::error_code write_restore_marker(const std::filesystem::path& db_path, const std::string& staging_name);

// Rolls an interrupted swap back; nothing when there is no marker. A marker
// holding a staging folder's whole name (hex digits of either case):
// "previous.db" and "previous-images" of that folder replace the live
// database (its "-wal" and "-shm" removed) and image folder; then the
// marker and the staging folder go. A marker no swap of this server left
// whole but an older one, written in place, could leave cut by a power cut
// (empty, zeros, a part of a staging folder's name, that part followed by
// zeros) was cut before it was on the disk, so before any file moved: when
// the files show that too (the database there, and no staging folder it
// may name holding "previous.db" or "previous-images"), the marker goes and
// the live data stays (the staging folders of swaps that moved nothing go
// with the start's other leftovers, remove_interrupted_job_files).
// Refuses, touching nothing, any other marker, and a cut one beside files
// that show a move, with "Dấu phục hồi dữ liệu không hợp lệ; giữ nguyên dữ
// liệu và liên hệ hỗ trợ."; and (after the renames) a missing database;
// every file-system failure gives its text. Runs before the store opens, or
// under the database mutex of a failed swap.
std::expected<void, std::string> finish_pending_restore(const std::filesystem::path& db_path);

}  // namespace mirel
