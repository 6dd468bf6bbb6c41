#pragma once
// GET /notify/report/debtGoods/{actor}: goods owed between the shop and its
// contacts (out, in and their change) per contact, product or employee;
// GET /notify/report/debt/{actor}: one type of money-debt entries, one by
// one ("transaction") or per contact ("contact"). 20 rows a page, the
// records beside the rows, and on the first page the totals. Only live
// entries count (a closed entry has aliveStatus 0).
//
// Run under the caller's database lock, without a transaction; write
// nothing; database errors unchanged.
#include <cstdint>
#include <string>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "http/readers.hpp"
#include "modules/report/time_filters.hpp"
#include "store/db.hpp"

namespace mirel {

struct DebtReportQuery {
  std::string actor;
  std::int64_t type = 2;  // the pay-book entry type of the money-debt report
  ReportTimeRange range;
  std::string sort_type;
  std::int64_t page = 0;
  std::string sort_by;  // the goods-debt report's; the money-debt report reads it under the lock
  Json filter;
  QueryParams params;  // the money-debt report's, for its sortBy
};

// The actor ("contact", "product", "employee"), the range, sortType, page,
// sortBy ("in", "out", "change" (default)), filter; "validate" for a bad one.
Result<DebtReportQuery> read_goods_debt_query(std::string actor, const QueryParams& query);
// {result [{out, in, change, <actor's column>}], array (the records found,
// in the store's order), total {out, in, change, totalGroupBy}}.
Result<Json> goods_debt_report(DbConn& conn, const Session& session, const DebtReportQuery& query);

// type (1, 2, 11, 22, 33, 44; missing or empty 2), the range, sortType,
// page, filter; the actor and sortBy are checked by the report.
Result<DebtReportQuery> read_money_debt_query(std::string actor, const QueryParams& query);
// "transaction": {result [{payBookId, time, type, contactId, amount, paid,
// remain, note, aliveStatus}], array [], total {totalAmount, totalPaid,
// totalRemain, totalGroupBy}}; "contact": {result [{totalTransaction,
// totalAmount, totalPaid, totalRemain, lastTime, contactId}], array
// (contacts), total (the five sums, totalGroupBy)}. Any other actor or sortBy
// "validate".
Result<Json> money_debt_report(DbConn& conn, const Session& session, const DebtReportQuery& query);

}  // namespace mirel
