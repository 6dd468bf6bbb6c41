#pragma once
// Day totals of a table's amounts, kept by triggers in the writer's own
// transaction, whoever writes the rows: for each shop, clock column, day and
// group value, the number of rows, the integer sum and the number of
// non-null values of each amount, and the count of each counted column's
// non-null values. A year's report then reads ~366 total rows per group
// instead of every document of the year.
//
// The day of a row is the first ten bytes of its clock text (the UTC date of
// a canonical time). A range [start, end] of texts splits exactly: the rows
// whose clock lies in [next day of start's date, end's date) are exactly the
// rows of the whole days in that span (byte order of texts), and the rest of
// the range is read from the rows. Only rows whose shopId is set, whose clock
// is a text and whose group value is an integer are kept.
//
// Exactness: an amount is carried, as an integer count of 1/4096, only when
// it is a REAL of at most 2^40 in magnitude holding a whole number of 1/4096;
// any other non-null amount marks its row odd. While a range holds no odd
// row and the magnitudes of its amounts add up to less than 2^40, every
// partial sum in any order is exactly representable, so the totals answer
// the very double SQLite's SUM over the rows gives. Otherwise the reader
// must sum the rows.
//
// The tables are built from the rows when they are missing or their
// definition changed (the definition is kept in LocalKV), not at every start.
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
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/api_error.hpp"
#include "store/db.hpp"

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
// magnitudes are integers in units of 1/kDayTotalsScale.
std::vector<std::string> day_totals_columns(const DayTotalsTable& t);
inline constexpr int kDayTotalsScale = 4096;
// The bound of a range's magnitude, in those units (2^40 as an amount).
inline constexpr double kDayTotalsExactBound = 4503599627370496.0;  // 2^52

// SQL expressions over a row of the source, each column written as
// `prefix` + the quoted name (prefix "NEW.", "OLD.", "t." or ""):
// the row's day of `clock`; whether it is kept; its odd flag (0 or 1); its
// magnitude; the carried part of an amount (an integer, 0 when not carried).
std::string day_of_sql(std::string_view prefix, std::string_view clock);
std::string kept_row_sql(const DayTotalsTable& t, std::string_view prefix, std::string_view clock);
std::string odd_row_sql(const DayTotalsTable& t, std::string_view prefix);
std::string magnitude_sql(const DayTotalsTable& t, std::string_view prefix);
std::string carried_amount_sql(std::string_view prefix, std::string_view amount);

// The span of whole days [first, last) ("YYYY-MM-DD" texts) inside the
// range [start, end] of canonical texts: first is the day after start's
// date, last is end's date; std::nullopt when the range holds no whole day
// (or a bound is no date).
struct WholeDays {
  std::string first;
  std::string last;
};
std::optional<WholeDays> whole_days(std::string_view start, std::string_view end);

// Creates the table (filled from the rows) when it is missing or its
// definition changed, then its triggers ("<name>_insert", "_delete",
// "_update"). Run by the schema sync after the model tables exist, outside
// any transaction (it opens its own).
Status sync_day_totals(DbConn& conn, const DayTotalsTable& t);

// Any table kept by triggers the same way: `declared` creates it (and its
// indexes), `fill` fills it from the rows, `triggers` drops and creates its
// triggers; the whole definition is kept in LocalKV under `kv_key`, and the
// table is dropped and built again when it is missing or its definition
// changed. Outside any transaction (it opens its own).
// The three triggers that keep a derived table in step with `source`, named
// `<name>_insert`, `<name>_delete` and `<name>_update` (each dropped first):
// after an insert `add_new`, after a delete `take_old`, after an update of
// any of `watched` both, but only when one of them changed its value or its
// type (a row written again as it was changes no kept row). The bodies are
// statements of the code, each ending in ";\n". With `kept_new` and
// `kept_old` (the condition that the NEW or the OLD row is one the table
// keeps), each trigger runs only for such rows: an insert of one, a delete
// of one, an update where either is.
struct KeptRowTriggers {
  std::string_view name;
  std::string_view source;
  std::vector<std::string_view> watched;
  std::string add_new;
  std::string take_old;
  std::string kept_new = {}, kept_old = {};
};
std::string kept_row_triggers_sql(const KeptRowTriggers& t);
// The condition "one of `watched` changed its value or its type" between
// OLD and NEW, for an update trigger's WHEN.
std::string watched_values_changed_sql(const std::vector<std::string_view>& watched);

struct KeptTableSql {
  std::string_view name;
  std::string kv_key;
  std::string declared;
  std::string fill;
  std::string triggers;
};
Status sync_kept_table(DbConn& conn, const KeptTableSql& sql);

}  // namespace mirel
