#pragma once
// Copies of the live database and the files beside it.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "store/db.hpp"

namespace mirel {

// "{stem}-backups" beside the database ("mirel" when the path has no name).
std::filesystem::path get_backup_folder(const std::filesystem::path& db_path);
// The backups folder made (with any missing folder above it) and given mode
// 0700, also when it existed: the automatic and pre-restore copies in it open
// with the database key, kept private as the other secrets are. Gives the
// folder, or the system's text.
std::expected<std::filesystem::path, std::string> make_backup_folder(const std::filesystem::path& db_path);
// Gives a finished copy mode 0600 (before it is renamed into place, so no
// copy under its final name was ever readable by others); or the system's
// text.
std::expected<void, std::string> make_copy_private(const std::filesystem::path& copy);
// The data folders beside the database ("." when the path has no folder):
// "{stem}-images", and the exports folder named from it with every "-images"
// of the name turned to "-exports" ("mirel" when the path has no stem). The
// start creates them; the roll-back of a restore finds its staging folder in
// the exports one, so both ask here.
struct DataFolders {
  std::filesystem::path images;
  std::filesystem::path exports;
};
DataFolders get_data_folders(const std::filesystem::path& db_path);
// One step over a listing of the backups folder: the next entry (of any kind)
// whose name begins with "auto-"; unreadable entries are skipped; none when
// the listing is exhausted.
std::optional<std::filesystem::path> next_auto_backup_entry(std::filesystem::directory_iterator& it);

}  // namespace mirel
