#pragma once
// A checked copy of the open database.
#include <filesystem>
#include <optional>
#include <string>

#include "store/app_state.hpp"
#include "store/db.hpp"

namespace mirel {

// A second connection to the live database, opened like the server's own
// (open_encrypted with the state's key), for long reads that must not hold
// the database lock: each statement, or each transaction it opens, reads a
// committed snapshot while requests go on writing. Gives none when the state
// has no database path or the database does not use write-ahead logging
// (a long reader would then hold up every commit); the caller then works on
// the live connection under the lock. Takes the database lock only to read
// the key.
Result<std::optional<DbConn>> open_side_reader(AppState& state);

// Writes a checked copy of the open database to `target` (which must not
// exist), encrypted with `key` when given. The connection stays usable. The
// connection must not be inside a transaction (refused, nothing written).
Status snapshot_export(DbConn& conn, const std::filesystem::path& target, const std::optional<std::string>& key);

}  // namespace mirel
