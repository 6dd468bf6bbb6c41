#pragma once
// The stock movement report's and chart's sums read from the vouchers'
// covering index (voucher_type_sums.hpp: shopId, time, type, netAmount,
// action) instead of the wide WareHouses rows: a year of a busy shop is
// 100,000 vouchers, whose rows outgrow a side reader's page cache, while
// their index entries fit it. Each group's amounts are added exactly
// (store/exact_sum.hpp): whenever the exact sum gives SQLite's SUM for
// certain, that is the grouped statement's answer whatever order the rows
// were read in. A value the exact sums do not take (an INTEGER, text or
// blob amount, a tiny or huge REAL), a group key that is neither an integer
// nor null (a bucket neither a text, an integer nor null), or an uncertain
// sum gives std::nullopt: the caller then runs the statement.
//
// Under the caller's lock or snapshot; write nothing; database errors
// unchanged.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "store/db.hpp"

namespace mirel {

// The rows of SELECT "type", "action", SUM("netAmount") AS "totalNetAmount",
// COUNT(*) AS "totalTurn" FROM "WareHouses" WHERE "shopId" = ? AND "time" >=
// ? AND "time" <= ? GROUP BY "type", "action", in its group order (by type,
// then action, null first).
Result<std::optional<std::vector<Json>>> stock_movement_groups_from_index(DbConn& conn, const std::string& shop_id,
                                                                          const std::string& start,
                                                                          const std::string& end);

// The rows of SELECT "type", <bucket_sql> AS "timeNormal", SUM("netAmount")
// AS "totalNetAmount" FROM "WareHouses" WHERE "shopId" = ? AND "time" >= ?
// AND "time" <= ? GROUP BY "timeNormal", "type" ORDER BY "timeNormal" ASC,
// by bucket, then type (null first), the bucket as the statement gives it.
// <bucket_sql> is bucket_sql_expr over "time" of `interval` and
// `client_gmt_offset`. The code makes the bucket of a canonical time itself
// (strftime per row was most of a year's read) and binds any other time to
// the expression; beyond a day's offset every row is read with it.
Result<std::optional<std::vector<Json>>> stock_movement_buckets_from_index(DbConn& conn, const std::string& shop_id,
                                                                           const std::string& start,
                                                                           const std::string& end,
                                                                           std::string_view interval,
                                                                           double client_gmt_offset);

}  // namespace mirel
