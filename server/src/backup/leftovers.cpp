/*
 * Builds the temporary names jobs write under and, at start, finds and deletes entries that still
 * carry them. The name makers and the name tests are two halves of one contract: a changed prefix,
 * digit count or suffix on one side must be changed on the other, or leftovers stay for good. The
 * cleanup first collects paths from three folders and deletes only afterwards.
 */
#include "backup/leftovers.hpp"

#include <cctype>
#include <string>
#include <vector>

#include "backup/backup_file.hpp"
#include "backup/restore_marker.hpp"
#include "backup/snapshot.hpp"
#include "platform/file_io.hpp"
#include "store/open.hpp"

namespace mirel {
namespace fs = std::filesystem;

namespace {
constexpr std::string_view kPartialSuffix = ".partial";
constexpr std::string_view kPartialPrefix = "partial-";

// `name` is `prefix`, `digits` hex digits and `suffix`.
bool is_hex_name(std::string_view name, std::string_view prefix, std::size_t digits, std::string_view suffix) {
  // The exact length comes first, so prefix and suffix cannot overlap and the digits sit right
  // between them: "snapshot-", 12 digits and ".db" make 24 characters.
  if (name.size() != prefix.size() + digits + suffix.size()) return false;
  if (!name.starts_with(prefix) || !name.ends_with(suffix)) return false;
  for (char c : name.substr(prefix.size(), digits))
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

// The backup's database copy, or a journal or log file the database
// library left beside it.
bool is_backup_copy_name(std::string_view name) {
  // The empty ending fits every name, so a plain copy matches on the first pass; a 28-character
  // "-wal" name fails there on length and matches once its ending is cut.
  for (std::string_view extra : {"", "-journal", "-wal", "-shm"}) {
    if (!name.ends_with(extra)) continue;
    if (is_hex_name(name.substr(0, name.size() - extra.size()), "snapshot-", 12, ".db")) return true;
  }
  return false;
}

bool is_exports_leftover(const fs::directory_entry& entry) {
  const std::string name = entry.path().filename().string();
  std::error_code ec;
  // A folder is decided here whatever its name, so one named like an upload is never picked.
  if (entry.is_directory(ec)) return is_staging_folder_name(name) && !holds_replaced_data(entry.path());
  if (name.ends_with(kPartialSuffix))
    return is_backup_file_name(std::string_view(name).substr(0, name.size() - kPartialSuffix.size()));
  return is_backup_copy_name(name) || is_hex_name(name, "upload-", 16, ".part");
}

// The entries of `folder` that `leftover` picks; none when it cannot be listed.
template <class Pick>
std::vector<fs::path> pick_entries(const fs::path& folder, Pick leftover) {
  std::vector<fs::path> picked;
  std::error_code ec;
  // A listing error part way ends the walk and keeps what was picked so far.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (leftover(*it)) picked.push_back(it->path());
  return picked;
}
}  // namespace

fs::path partial_backup_file(const fs::path& backup_file) { return path_with_suffix(backup_file, kPartialSuffix); }

fs::path new_backup_copy_path(const fs::path& exports_dir) {
  return exports_dir / ("snapshot-" + random_hex(6) + ".db");
}

fs::path new_upload_spool_path(const fs::path& exports_dir) {
  return exports_dir / ("upload-" + random_hex(8) + ".part");
}

fs::path partial_snapshot_path(const fs::path& snapshot) {
  return snapshot.parent_path() / (std::string(kPartialPrefix) + snapshot.filename().string());
}

bool is_staging_folder_name(std::string_view name) { return is_hex_name(name, "restore-", 16, ""); }

bool holds_replaced_data(const fs::path& staging) {
  return path_exists(staging / "previous.db") || path_exists(staging / "previous-images");
}

void remove_interrupted_job_files(const fs::path& db_path) {
  const fs::path marker = restore_marker_path(db_path);
  if (path_exists(marker)) return;
  std::vector<fs::path> leftovers = pick_entries(get_data_folders(db_path).exports, is_exports_leftover);
  // A bare file name has an empty parent path, which cannot be listed, so "." stands in; the
  // marker is rebuilt on the same folder so that it and the listed entries share one prefix.
  const fs::path data_folder = db_path.parent_path().empty() ? fs::path(".") : db_path.parent_path();
  for (auto& p : pick_entries(data_folder, [marker = data_folder / marker.filename()](const fs::directory_entry& entry) {
         return platform::is_temporary_file_of(entry.path(), marker);
       }))
    leftovers.push_back(std::move(p));
  for (auto& p : pick_entries(get_backup_folder(db_path), [](const fs::directory_entry& entry) {
         return entry.path().filename().string().starts_with(kPartialPrefix);
       }))
    leftovers.push_back(std::move(p));
  for (const auto& path : leftovers) {
    // Each path has its own error code, so one failed removal does not stop the rest.
    std::error_code ec;
    fs::remove_all(path, ec);
  }
}

}  // namespace mirel
