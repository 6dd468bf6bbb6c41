#pragma once
// An application state over a fresh encrypted database in a temporary folder,
// as the start-up duties get it from the store, for unit tests of the duties.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <string_view>

#include "store/app_state.hpp"
#include "store/open.hpp"
#include "test_server.hpp"

namespace mirel::test {

class StateTest : public ::testing::Test {
 protected:
  // Opens the database with a new key and runs `sql` on it.
  void open_state(std::string_view sql) {
    key = random_hex_key();
    state = std::make_shared<AppState>();
    state->db_path = dir.path / "mirel.db";
    state->images_dir = dir.path / "mirel-images";
    state->db_key = SecretText(key);
    auto conn = open_encrypted(*state->db_path, key);
    ASSERT_TRUE(conn) << conn.error().text();
    state->db = std::move(*conn);
    ASSERT_TRUE(state->db.exec(sql));
  }
  std::filesystem::path backups() const { return dir.path / "mirel-backups"; }
  // The live connection's automatic checkpoint (pages; 0 when off), read under the lock.
  std::int64_t live_autocheckpoint() {
    auto db = lock_database(*state);
    return db->query_int("PRAGMA wal_autocheckpoint").value().value_or(-1);
  }

  TempDir dir;
  std::string key;
  AppStatePtr state;
};

// The entry names of a folder (none when it cannot be listed).
inline std::set<std::string> folder_names(const std::filesystem::path& folder) {
  std::set<std::string> out;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    out.insert(it->path().filename().string());
  return out;
}

}  // namespace mirel::test
