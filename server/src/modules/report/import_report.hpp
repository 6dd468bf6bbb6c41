#pragma once
// GET /notify/report/import/{actor}: goods received from suppliers and
// returned to them (kindOfOrder -1, counted negative), 20 groups a page per
// product, product group, category, document, employee or supplier, with the
// records beside the rows and, on the first page, the totals.
//
// Runs under the caller's database lock, without a transaction; writes
// nothing; database errors unchanged.
#include <cstdint>
#include <string>
#include <vector>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "http/readers.hpp"
#include "modules/report/time_filters.hpp"
#include "store/db.hpp"

namespace mirel {

struct ImportReportQuery {
  std::string actor;
  Json filter;  // the request's object, or {contactId, employeeId, timeType "time", arrayStatus [17]}
  std::int64_t page = 0;
  std::string sort_type;
  std::string sort_by;
  ReportTimeRange range;
  std::vector<std::int64_t> statuses;
};

// In the order filter, page, sortType, actor ("product", "productGroup",
// "category", "order", "employee", "supplier", exactly), sortBy (the actor's
// words), startTime/endTime, status ("completed" [1, 7], "received" [1],
// "processing" [2]); a filter's arrayStatus array replaces the word's list
// (headed by 17: [1, 7]). The first bad one fails with "validate".
Result<ImportReportQuery> read_import_report_query(std::string actor, const QueryParams& query);

// {result, array, total (null past the first page)}.
Result<Json> import_report(DbConn& conn, const Session& session, const ImportReportQuery& query);

}  // namespace mirel
