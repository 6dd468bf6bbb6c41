#pragma once
// Export rows a page at a time, so that an export of any length keeps only
// one page of rows in memory while it fills its workbook row by row. Both
// readers run on the caller's connection: an export's read snapshot
// (store/read_snapshot.hpp), where every page sees the same committed moment,
// or the live connection under the database lock.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "store/db.hpp"
#include "store/records.hpp"

namespace mirel {

// Rows an export reads, enriches and writes at a time.
inline constexpr std::size_t kExportPageRows = 1000;

// One hand-written read statement and its values.
struct ExportStatement {
  std::string sql;
  std::vector<SqlValue> params;
};

// What a page goes to: it may change the rows (enrich them); its error ends
// the walk.
using ExportPageVisit = std::function<Status(std::vector<Json>&)>;

// The rows of one hand-written statement (query_json_rows' cells and order)
// through a cursor, `page_rows` at a time; the last page may be shorter and
// an empty result visits nothing. The first error of the statement or of a
// visit; after a visit fails the statement is not read further.
Status for_each_json_row_page(DbConn& conn, std::string_view sql, const std::vector<SqlValue>& params,
                              std::size_t page_rows, const ExportPageVisit& visit);

// The rows select_rows(table, query) gives, in its order and with its
// members, `page_rows` at a time (at most kStoreBatchSize a page): the row
// keys of every matching row first, in the query's order, then each page's
// rows by key. So only the keys of the whole result are held at once. The
// query takes no limit or offset. The first error of a read or of a visit.
Status for_each_store_page(DbConn& conn, std::string_view table, const StoreQuery& query, std::size_t page_rows,
                           const ExportPageVisit& visit);

}  // namespace mirel
