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
// or value after that, whoever writes the rows (store/kept_table.hpp's
// trigger maker, over the key ("tbl", "shopId", "type") as a KeptKey).
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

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

// The number of distinct values of a second column (`key`) among the rows
// of each shop and value of the integer column, kept the same way: the
// table "LocalKeyCounts" (tbl, shopId, type, key, n) holds the rows per
// shop, value and key (a key's row goes when its last row goes), so a
// COUNT(DISTINCT key) reads the shop's keys, never the table's rows. Rows
// whose key is null are not counted, as COUNT(DISTINCT) leaves them out;
// keys compare as the table stores them (BINARY collation).
struct KeptKeyCount {
  std::string_view table;
  std::string_view column;    // the integer column, as in KeptCount
  std::string_view key;       // the column whose distinct values are counted
  std::string_view triggers;  // the triggers' names: <triggers>_insert, _delete, _update
};

// The table, the triggers and the rebuild, as one script; sync_kept_key_count
// runs it.
std::string kept_key_count_sql(const KeptKeyCount& count);

// As sync_kept_count.
Status sync_kept_key_count(DbConn& conn, const KeptKeyCount& count);

// The same as COUNT(DISTINCT key) with shopId = ? AND <column> = ?, read
// from the kept keys. Caller's transaction and lock.
Result<std::int64_t> read_kept_key_count(DbConn& conn, const KeptKeyCount& count, std::string_view shop_id,
                                         std::int64_t value);

// Totals of a table's amounts per shop, value of one column (kept as it is
// stored) and values of integer columns (kept cut toward zero, null as 0),
// kept by triggers in a table of their own, whoever writes the rows: the
// number of rows and each amount's sum, so that a summary grouped by those
// columns reads a few kept rows instead of every row of the shop.
//
// Exactness: the amounts are kept in store/exact_sum.hpp's whole units (its
// special case of one integer per amount), INTEGER and REAL values alike:
// an integer or a REAL of at most 2^40 in magnitude holding a whole number
// of 1/4096 is carried, any other non-null amount marks its row odd. While
// the groups read hold no odd row and their magnitudes are within
// whole_units_exact, the kept sums are the very doubles SQLite's TOTAL over
// the rows gives; otherwise the reader must sum the rows.
//
// The table is built from the rows when it is missing or its definition
// changed (store/kept_table.hpp's sync_kept_table), its triggers at every
// sync.
struct KeptTotals {
  std::string_view name;                       // the kept table; its triggers <name>_insert, _delete, _update
  std::string_view table;                      // the summed table
  std::string_view column;                     // kept as stored; a row where it is null is not kept
  std::span<const std::string_view> cut_keys;  // CAST(COALESCE(key, 0) AS INTEGER)
  std::span<const std::string_view> amounts;
};

// The groups of one shop and value of `column`, in the order of their cut
// keys: each key's value, the rows and each amount's sum (a null counts 0),
// in declaration order. Groups whose rows are all gone are left out.
struct KeptTotalsGroup {
  std::vector<std::int64_t> keys;
  std::int64_t rows = 0;
  std::vector<double> sums;
};

// Creates the table (filled from the rows) when it is missing or its
// definition changed, then its triggers. Outside any transaction (it opens
// its own); run by the schema sync after the model tables exist.
Status sync_kept_totals(DbConn& conn, const KeptTotals& totals);

// The groups of the shop's rows whose `column` equals `value` (compared as
// SQLite compares), or std::nullopt when a kept sum may differ from TOTAL
// over the rows (an odd row, or magnitudes past the bound): the caller then
// sums the rows. Caller's transaction and lock.
Result<std::optional<std::vector<KeptTotalsGroup>>> read_kept_totals(DbConn& conn, const KeptTotals& totals,
                                                                     std::string_view shop_id, const SqlValue& value);

}  // namespace mirel
