/*
 * Creates the partial index; one already existing under that name is kept.
 */
#include "modules/product/list_indexes.hpp"

namespace mirel {

Status sync_list_page_index(DbConn& conn) { return conn.exec(kListPageIndexSql); }

}  // namespace mirel
