#pragma once
// LocalKV: the installation's own key-value table.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "store/db.hpp"

namespace mirel {

Result<std::optional<std::string>> kv_get(DbConn& conn, std::string_view key);
Status kv_set(DbConn& conn, std::string_view key, std::string_view value);
// Removes the key (a key not stored is no error). Runs on the caller's
// connection, under its lock; gives the database's error unchanged.
Status kv_delete(DbConn& conn, std::string_view key);
// The stored schema version; none when LocalKV is missing or the text is not
// a signed 64-bit decimal number.
Result<std::optional<std::int64_t>> read_schema_version(DbConn& conn);

}  // namespace mirel
