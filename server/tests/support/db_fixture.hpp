#pragma once
// The shared database fixture of in-process tests: a private copy of the
// synced template (the whole schema, seeded labels included) in a temporary
// folder, optionally with one Shops row. Copying replaces a schema sync per
// case; every copy has the template's key.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "base/json.hpp"
#include "db_template.hpp"
#include "platform/credential_store.hpp"
#include "store/records.hpp"
#include "test_server.hpp"

namespace mirel::test {

struct DbTemplate {
  std::filesystem::path db;
  std::string key;
};

// The build's template (MIREL_DB_TEMPLATE_DIR); when it is missing, one made
// once for this process.
inline const DbTemplate& db_template() {
  static const DbTemplate made = [] {
    std::filesystem::path folder = MIREL_DB_TEMPLATE_DIR;
    static std::unique_ptr<TempDir> own;
    if (!std::filesystem::exists(template_db_file(folder)) || !std::filesystem::exists(template_key_file(folder))) {
      own = std::make_unique<TempDir>();
      folder = own->path;
      if (auto r = make_db_template(folder); !r) ADD_FAILURE() << "cannot make the database template: " << r.error();
    }
    return DbTemplate{template_db_file(folder), read_file(template_key_file(folder))};
  }();
  return made;
}

// Copies the template to `file` and opens it; a closed connection (and a
// failed test) when that fails.
inline DbConn open_synced_copy(const std::filesystem::path& file) {
  const DbTemplate& t = db_template();
  std::error_code ec;
  std::filesystem::copy_file(t.db, file, std::filesystem::copy_options::overwrite_existing, ec);
  if (ec) {
    ADD_FAILURE() << "cannot copy the database template: " << ec.message();
    return DbConn();
  }
  auto conn = open_encrypted(file, t.key);
  if (!conn) ADD_FAILURE() << "cannot open the copy of the database template: " << conn.error().text();
  return conn ? std::move(*conn) : DbConn();
}

// A synced database of the test's own in a temporary folder; `shop`, when
// given, is inserted as its one Shops row.
struct SyncedDb {
  TempDir dir;
  DbConn conn;

  explicit SyncedDb(const Json& shop = nullptr) : conn(open_synced_copy(path())) {
    if (shop.is_null() || !conn.is_open()) return;
    if (auto row = insert_row(conn, "Shops", shop); !row) ADD_FAILURE() << "Shops row: " << row.error().text();
  }
  std::filesystem::path path() const { return dir.path / "mirel.db"; }
};

// Gives a test server on `root` (see TestServer) the template as its
// database, with the key in its credential folder, as if an earlier run had
// made it: the server starts without a first sync.
inline void place_server_db(const std::filesystem::path& root) {
  namespace fs = std::filesystem;
  const fs::path data = root / "data";
  fs::create_directories(data);
  if (!open_synced_copy(data / "mirel.db").is_open()) return;
  const std::string account = sha256_hex((fs::canonical(data) / "mirel.db").string());
  const fs::path keys = root / "config" / platform::kAppIdentifier / "credentials" / platform::kCredentialService;
  fs::create_directories(keys);
  std::ofstream(keys / account) << db_template().key;
}

}  // namespace mirel::test
