#pragma once
// GET /checkInventory/list: a page of the shop's stock checks, newest
// first, with the counts per status on the first page.
#include <cstdint>
#include <optional>
#include <string>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "http/readers.hpp"
#include "store/db.hpp"

namespace mirel {

inline constexpr std::int64_t kCheckListPageSize = 20;

struct CheckListQuery {
  std::int64_t page = 1;
  std::optional<std::string> startTime = {};
  std::optional<std::string> endTime = {};
  std::int64_t status = 1;  // 0: every status
  std::string textSearch = {};  // as sent; searched when 2 characters or more once trimmed
  Json filter = {};             // {productIds, employee} lists, or anything else (no condition)
};

// page (from 1; below 1 "validate"), startTime, endTime (times), status
// (a number, default 1), textSearch and filter (JSON text; unreadable text
// adds no condition). Unreadable numbers and times give "validate".
Result<CheckListQuery> read_check_list_query(const QueryParams& query);

// {records, countTotal, meta, countDataByStatus}. records: 20 checks of the
// page (every column) by time, then createdAt, newest first; the lines of
// checks in progress show the current stock of their products as
// appInventory where it is not 0 (the shop's active products only). On page
// 1: countDataByStatus {"0": the sum, "1".."3": the checks of each status
// under the same conditions}; meta {total: the count of the listed status
// (null for a status outside 0..3), then for status 1 and 2 with checks:
// status, totalNoProduct (their lines, a float)}; countTotal the total as
// an integer, or null. Later pages answer the three as null. Reads only,
// under the caller's lock.
Result<Json> list_check_inventories(DbConn& conn, const Session& session, const CheckListQuery& query);

}  // namespace mirel
