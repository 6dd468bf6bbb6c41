#pragma once
// Counts of rows kept up to date by triggers, where a count runs with every
// write of a busy road and a COUNT(*) would walk the shop's whole history:
// the stock vouchers of a shop by type (each sale's voucher code is that
// count + 1). The table "LocalRowCounts" (tbl, shopId, type, n) is rebuilt
// from the rows at every schema sync and kept by triggers on every insert,
// delete and change of shop or type after that, whoever writes the rows.
#include <cstdint>
#include <string_view>

#include "base/api_error.hpp"
#include "store/db.hpp"

namespace mirel {

// The table, its triggers and the rebuild of its counts; run by the schema
// sync after the model tables exist.
extern const char* const kKeptCountsSql;

// The number of "WareHouses" rows of the shop with that type: the same as
// COUNT(*) with shopId = ? AND type = ?, read from the kept counts. Runs in
// the caller's transaction, under the database lock.
Result<std::int64_t> count_vouchers_of_type(DbConn& conn, std::string_view shop_id, std::int64_t type);

}  // namespace mirel
