#include "backup/snapshot.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <openssl/crypto.h>

#include <system_error>

#include "store/open.hpp"

namespace mirel {
namespace fs = std::filesystem;

fs::path get_backup_folder(const fs::path& db_path) {
  std::string stem = db_path.filename().empty() ? std::string() : db_path.stem().string();
  if (stem.empty()) stem = "mirel";
  return db_path.parent_path() / (stem + "-backups");
}

std::optional<fs::path> next_auto_backup_entry(fs::directory_iterator& it) {
  const fs::directory_iterator end;
  while (it != end) {
    fs::path path = it->path();
    std::error_code ec;
    it.increment(ec);
    if (ec) it = end;  // the listing cannot go on
    if (path.filename().string().starts_with("auto-")) return path;
  }
  return std::nullopt;
}

std::expected<void, std::string> finish_pending_restore(const fs::path& db_path) {
  fs::path marker = db_path;
  marker += ".restore-pending";
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(marker, ec))) return {};
  // Staged restores are written by the backup module's restore handler; until
  // it exists no marker can be valid, and the files are left as they are.
  return std::unexpected(std::string("Dấu phục hồi dữ liệu không hợp lệ; giữ nguyên dữ liệu và liên hệ hỗ trợ."));
}

}  // namespace mirel
