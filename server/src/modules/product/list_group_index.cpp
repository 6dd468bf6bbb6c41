/*
 * Runs one CREATE INDEX IF NOT EXISTS, so a repeated sync changes nothing.
 */
#include "modules/product/list_group_index.hpp"

namespace mirel {

Status sync_list_group_index(DbConn& conn) { return conn.exec(kListGroupIndexSql); }

}  // namespace mirel
