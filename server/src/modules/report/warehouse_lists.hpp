#pragma once
// The warehouse screen's two journals: the stock lines, newest first, with
// their product and movement record, and the movement records themselves,
// newest first, searchable, with the totals of every matching record on the
// first page. 20 a page.
//
// Each is an operation of the read road: run under the database lock its
// route holds, without a transaction, and give the payload or the database
// error unchanged. Nothing is written.
#include <cstdint>
#include <optional>
#include <string>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "http/readers.hpp"
#include "store/db.hpp"

namespace mirel {

// page (from 1) and filter ({productIds, timeFilter, type, action}; missing
// or not JSON: no filter; another JSON value: an empty object), in order.
struct StockLineListInput {
  std::int64_t page_index = 0;
  Json filter;
};
Result<StockLineListInput> read_stock_line_list_query(const QueryParams& query);

// GET /notify/warehouse/listTransactions: {"transactions": the page of
// whole stock lines by createdAt then time, each followed by its "Product"
// and "WareHouse" when found, "countTotal": the matching lines on the first
// page, else null}. Given products narrow to the lines of their classifies
// (products the shop does not have: no line).
Result<Json> list_stock_lines(DbConn& conn, const Session& session, const StockLineListInput& input);

// page, textSearch (at most 250 characters) and filter ({timeFilter, type,
// action}), in order.
struct StockRecordListInput {
  std::int64_t page_index = 0;
  std::optional<std::string> text_search;
  Json filter;
};
Result<StockRecordListInput> read_stock_record_list_query(const QueryParams& query);

// GET /notify/warehouse/listRecordV54: {"records": the page of movement
// records by time then createdAt, without validTax, "countTotal" and
// "statistic" ({countTotal, importNetAmount, exportNetAmount,
// totalNoProduct, totalNoQuantity}) over every matching record on the first
// page, else null}. A search of at least 2 characters (trimmed) is folded
// as the records' search texts are (normalize_search_text) and sought
// anywhere in them.
Result<Json> list_stock_records(DbConn& conn, const Session& session, const StockRecordListInput& input);

}  // namespace mirel
