#pragma once
// Counts of rows kept up to date by triggers, where a count runs with every
// write of a busy road and a COUNT(*) would walk the shop's whole history.
// The table "LocalRowCounts" (tbl, shopId, type, n) holds, for each counted
// table, the number of its rows per shop and value of one integer column
// (named "type" in the counts whatever its name in the table). A module
// declares a count (KeptCount) beside the read that uses it and hands its
// sync to the schema sync as a derived structure
// (store/derived_structures.hpp); the counts are rebuilt from the rows at
// every sync and kept by triggers on every insert, delete and change of shop
// or value after that, whoever writes the rows.
#include <cstdint>
#include <string>
#include <string_view>

#include "base/api_error.hpp"
#include "store/db.hpp"

namespace mirel {

struct KeptCount {
  std::string_view table;     // the counted table
  std::string_view column;    // the integer column the rows are counted by
  std::string_view triggers;  // the triggers' names: <triggers>_insert, _delete, _update
};

// The counts' table, the count's triggers and the rebuild of its counts, as
// one script; sync_kept_count runs it.
std::string kept_count_sql(const KeptCount& count);

// Creates the table when it is missing, rebuilds the count from the rows
// and (re)creates its triggers. Run by the schema sync after the model
// tables exist.
Status sync_kept_count(DbConn& conn, const KeptCount& count);

// The number of the table's rows of the shop with that value: the same as
// COUNT(*) with shopId = ? AND <column> = ?, read from the kept counts. Runs
// in the caller's transaction, under the database lock.
Result<std::int64_t> read_kept_count(DbConn& conn, const KeptCount& count, std::string_view shop_id,
                                     std::int64_t value);

}  // namespace mirel
