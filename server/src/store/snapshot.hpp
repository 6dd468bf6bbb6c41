#pragma once
// A checked copy of the open database.
#include <filesystem>
#include <optional>
#include <string>

#include "store/db.hpp"

namespace mirel {

// Writes a checked copy of the open database to `target` (which must not
// exist), encrypted with `key` when given. The connection stays usable.
Status snapshot_export(DbConn& conn, const std::filesystem::path& target, const std::optional<std::string>& key);

}  // namespace mirel
