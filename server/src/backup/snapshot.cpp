/*
 * Derives the folders that go with a database from its path alone, and prepares the one for
 * backups. The two get_ functions touch no disk, while the make_ functions change the file system
 * and return the system's error as text. The listing step works on an iterator that the caller
 * opened and keeps between calls.
 */
#include "backup/snapshot.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "platform/private_folder.hpp"
#include "store/open.hpp"

namespace mirel {
namespace fs = std::filesystem;

fs::path get_backup_folder(const fs::path& db_path) {
  std::string stem = db_path.filename().empty() ? std::string() : db_path.stem().string();
  if (stem.empty()) stem = "mirel";
  return db_path.parent_path() / (stem + "-backups");
}

std::expected<fs::path, std::string> make_backup_folder(const fs::path& db_path) {
  fs::path folder = get_backup_folder(db_path);
  if (auto made = platform::make_private_folder(folder); !made) return std::unexpected(made.error());
  if (auto tight = platform::tighten_folder(folder); !tight) return std::unexpected(tight.error());
  return folder;
}

std::expected<void, std::string> make_copy_private(const fs::path& copy) {
  if (::chmod(copy.c_str(), 0600) != 0) return std::unexpected(std::string(std::strerror(errno)));
  return {};
}

DataFolders get_data_folders(const fs::path& db_path) {
  fs::path parent = db_path.parent_path();
  if (parent.empty()) parent = ".";
  std::string stem = db_path.stem().string();
  if (stem.empty()) stem = "mirel";
  std::string images = stem + "-images";
  std::string exports = images;
  // Stepping by 8, the length of "-exports", resumes after the text just put in. A stem
  // "my-images" gives "my-images-images" and "my-exports-exports".
  for (std::size_t pos = 0; (pos = exports.find("-images", pos)) != std::string::npos; pos += 8)
    exports.replace(pos, 7, "-exports");
  return {parent / images, parent / exports};
}

std::optional<fs::path> next_auto_backup_entry(fs::directory_iterator& it) {
  const fs::directory_iterator end;
  while (it != end) {
    // Copied before the step, because advancing the iterator replaces the entry. A matching path
    // is still returned when the step fails; the next call then gives none.
    fs::path path = it->path();
    std::error_code ec;
    it.increment(ec);
    if (ec) it = end;  // the listing cannot go on
    if (path.filename().string().starts_with("auto-")) return path;
  }
  return std::nullopt;
}

}  // namespace mirel
