#pragma once
// Day totals of a table's amounts, kept by triggers in the writer's own
// transaction, whoever writes the rows: for each shop, clock column, day and
// group value, the number of rows, the sum and the number of non-null values
// of each amount, and the count of each counted column's non-null values. A
// year's report then reads ~366 total rows per group instead of every
// document of the year.
//
// The day of a row is its clock's (store/kept_table.hpp's day_of_sql); a
// range is read by its day plan (day_plan there): the days it keeps from
// the totals, its edge days' spans from the rows. Only rows whose shopId is set, whose clock is a text
// and whose group value is an integer are kept.
//
// Exactness: the amounts are kept in store/exact_sum.hpp's whole units (its
// special case of one integer per amount), REAL values only: a REAL of at
// most 2^40 in magnitude holding a whole number of 1/4096 is carried, any
// other non-null amount marks its row odd. While a range holds no odd row
// and its magnitudes are within whole_units_exact, the totals answer the
// very double SQLite's SUM over the rows gives; otherwise the reader must
// sum the rows.
//
// The tables are built from the rows when they are missing or their
// definition changed (store/kept_table.hpp's sync_kept_table; the
// definition is kept in LocalKV), not at every start.
//
// A module declares its tables (DayTotalsTable) beside the statements that
// read them (report/kept_day_totals) and hands their sync to the schema sync
// as derived structures (store/derived_structures.hpp):
//   const DayTotalsTable& t = ...{"LocalXDayTotals", "Source", {"time"}, "type", {"amount"}, {}};
//   Status sync_x(DbConn& conn) { return sync_day_totals(conn, t); }
//   inline constexpr std::string_view kXObjects[] = {"LocalXDayTotals", "LocalXDayTotals_insert",
//                                                    "LocalXDayTotals_delete", "LocalXDayTotals_update"};
//   inline constexpr DerivedStructure kX{"x day totals", DerivedStage::AfterTables, sync_x, kXObjects, kXObjects};
// and an entry in DERIVED_STRUCTURES (lib/derived_structures.cpp).
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/api_error.hpp"
#include "store/db.hpp"
#include "store/kept_table.hpp"

namespace mirel {

struct DayTotalsTable {
  std::string_view name;
  std::string_view source;
  std::vector<std::string_view> clocks;  // kept under "clock" = the index in this list
  std::string_view group;
  std::vector<std::string_view> amounts;
  std::vector<std::string_view> counted;
};

// The kept table's columns: "shopId", "clock", "day", "grp", "n" (rows),
// "odd" (rows with an amount not carried), "magnitude" (the sum of the
// carried amounts' absolute values), then per amount "<amount>" (sum) and
// "<amount>Count", then per counted column "<column>Count". Sums and
// magnitudes are integers in whole units (1/kWholeUnitsPerOne).
std::vector<std::string> day_totals_columns(const DayTotalsTable& t);

// SQL expressions over a row of the source, each column written as
// `prefix` + the quoted name (prefix "NEW.", "OLD.", "t." or ""): whether
// the row is kept under `clock`; the carried part of `amount` (an integer
// in whole units, 0 when not carried); its odd flag (0 or 1); its magnitude.
std::string kept_row_sql(const DayTotalsTable& t, std::string_view prefix, std::string_view clock);
std::string carried_amount_sql(std::string_view prefix, std::string_view amount);
std::string odd_row_sql(const DayTotalsTable& t, std::string_view prefix);
std::string magnitude_sql(const DayTotalsTable& t, std::string_view prefix);

// Creates the table (filled from the rows) when it is missing or its
// definition changed, then its triggers ("<name>_insert", "_delete",
// "_update"). Run by the schema sync after the model tables exist, outside
// any transaction (it opens its own).
Status sync_day_totals(DbConn& conn, const DayTotalsTable& t);

}  // namespace mirel
