#pragma once
// Backup files: "MIREL-BACKUP/1" and a line feed, then an age file for the
// installation's backup key whose plaintext is a zip of "mirel.db" (a
// checked copy of the live database, encrypted with the live key), the
// images under "images/" and "database-key" (the live key), in that order.
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "store/app_state.hpp"

namespace mirel {

inline constexpr std::string_view kBackupHeaderLine = "MIREL-BACKUP/1\n";

// "mirel-backup-{local time %Y%m%d-%H%M%S-%f}-{32 hex}.mirel".
std::string make_backup_file_name();
// A name GET /local/files/{name} serves: at least 13 bytes, "mirel-backup-"
// first, ".mirel" or ".zip.age" last, only ASCII letters, digits, "-", ".".
bool is_backup_file_name(std::string_view name);

// Why a backup job ended without its file: `stopped` when the installation's
// backup key did not parse (the job stops; `text` is the whole message),
// else `text` is the reason a backup could not be made.
struct BackupFailure {
  std::string text;
  bool stopped = false;
  std::optional<ApiError> busy = std::nullopt;  // a wait that passed the request's deadline
};

// Writes the backup file `name` into the exports folder. The copy of the
// database is made inside one read transaction on a side reader, so
// requests go on meanwhile (under the database lock only when the database
// has no write-ahead log); the copy, the images and the key then stream
// through the zip writer and the age writer into the file in blocks, so the
// job holds a few blocks of memory whatever the shop's size. The file is
// written under its partial name (partial_backup_file), flushed to the
// disk and only then renamed to `name`, so the name never holds a part of
// a backup. Holds the data files shared throughout (share_data_files_for_request,
// no restore swaps the data under it); its waits for them and for the lock
// are the request's (store/request_waits.hpp), one that gives up the
// failure's `busy`. On every path the temporary copy goes, and a failed job leaves
// neither the file nor its partial one.
std::expected<void, BackupFailure> backup_job(AppState& state, const std::string& name);

}  // namespace mirel
