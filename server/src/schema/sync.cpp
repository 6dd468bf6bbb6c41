#include "schema/sync.hpp"

#include "store/kv.hpp"

namespace mirel {

Status sync_schema(DbConn& conn, const std::optional<std::string>& key) {
  if (auto r = conn.exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"); !r) return r;
  auto version = read_schema_version(conn);
  if (!version) return fail(version.error());
  if (*version && **version >= 2) return fail(ApiError::db(DbError{SQLITE_ERROR, kNewerSchemaMessage}));
  if (auto r = conn.exec("CREATE TABLE IF NOT EXISTS \"LocalKV\" (\"key\" TEXT PRIMARY KEY, \"value\" TEXT)"); !r) return r;
  return kv_set(conn, "schemaVersion", std::to_string(kSchemaVersion));
}

}  // namespace mirel
