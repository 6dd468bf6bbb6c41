#pragma once
// The database template of the tests: an encrypted database with the whole
// schema synced, and its key, in one folder. The build makes it once
// (mirel-db-template); the database fixture copies it per case, which is far
// cheaper than a sync per case.
#include <expected>
#include <filesystem>
#include <fstream>
#include <string>

#include "store/schema_sync.hpp"
#include "store/db.hpp"
#include "store/open.hpp"

namespace mirel::test {

inline std::filesystem::path template_db_file(const std::filesystem::path& folder) { return folder / "mirel.db"; }
inline std::filesystem::path template_key_file(const std::filesystem::path& folder) { return folder / "key"; }

// Writes the template into `folder` (replacing one made before). The
// database is left as one file: its log is folded in when it closes.
inline std::expected<void, std::string> make_db_template(const std::filesystem::path& folder) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return std::unexpected(ec.message());
  const fs::path db = template_db_file(folder), fresh = folder / "mirel.db.new";
  for (const fs::path& old : {fresh, path_with_suffix(fresh, "-wal"), path_with_suffix(fresh, "-shm")})
    fs::remove(old, ec);
  const std::string key = random_hex_key();
  {
    auto conn = open_encrypted(fresh, key);
    if (!conn) return std::unexpected(conn.error().text());
    if (auto synced = sync_schema(*conn, key); !synced) return std::unexpected(synced.error().text());
  }
  if (fs::exists(path_with_suffix(fresh, "-wal"))) return std::unexpected(std::string("the log outlived the close"));
  std::ofstream(template_key_file(folder), std::ios::trunc) << key;
  fs::permissions(template_key_file(folder), fs::perms::owner_read | fs::perms::owner_write, ec);
  fs::rename(fresh, db, ec);
  if (ec) return std::unexpected(ec.message());
  return {};
}

}  // namespace mirel::test
