#pragma once
// The machinery every table of kept sums shares (the day totals, the kept
// totals, the kept order, line and revenue sums): the columns of the row a
// trigger sees, the day a row is kept under, the three triggers that keep a
// table in step with its source in the writer's own transaction, and the
// sync that builds a table from the rows only when its definition changed.
// What a kept row holds, and why its sums are exact, is each table's own
// (store/exact_sum.hpp states the numbers).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/api_error.hpp"
#include "store/db.hpp"

namespace mirel {

// Column `name` of the row under `prefix` ("NEW.", "OLD.", an alias such as
// "t." or "" for the statement's own table), quoted.
std::string row_column(std::string_view prefix, std::string_view name);

// The day a row is kept under: the first ten bytes of its clock text (the
// UTC date of a canonical time), as SQL over the row under `prefix`.
std::string day_of_sql(std::string_view prefix, std::string_view clock);

// How a reader takes the rows of the range [start, end] (or [start, end)
// with RangeEnd::Exclusive) of canonical texts from a table that keeps a row
// per day: the kept rows of the days [first, last) ("YYYY-MM-DD" texts),
// plus or minus the rows of each span of `spans` (at most two, one per edge
// day, none for an edge of no clock length), so that
//   range = kept [first, last) + the spans of sign +1 - the spans of sign -1.
// The rows whose clock lies in [first, last) are exactly the rows kept under
// those days (texts compare by their bytes, and a kept day is the clock's
// first ten bytes), so the identity holds for every text, canonical or not,
// but for the spans of no clock length, which the plan leaves out (a start
// at midnight, an exclusive end at midnight, an inclusive end at
// 23:59:59.999): the only texts such a span holds are no canonical times
// (a day's texts sorting before "<day>T00:00:00.000Z" or after
// "<day>T23:59:59.999Z"): such a row counts with its kept day, where a
// statement over the rows would leave it out. That is the price of not
// running, on every such read, a statement that reads nothing of the
// canonical clocks the store writes.
// An edge day is taken whole (its kept row) less its part outside the range
// when its part inside is the longer one by clock span, else its inside part
// is read from the rows: a local year at +7 ends at 16:59:59.999 UTC, and its
// last UTC day is its kept row less the seven hours after the end.
// std::nullopt when no whole day lies between the range's edge days (a
// local day, two UTC days at +7: its rows cost less read at once than a
// kept row and an edge read), for a bound that is no date, or start > end:
// the range is then read from the rows.
// A reader adds what subtracts exactly (counts, exact sums, odd flags), adds
// a subtracted span's magnitude rather than taking it off (a bound stays a
// bound); what does not subtract as such the reader settles on its own
// terms (a distinct count takes off the values taken off that keep no row
// on their day's part inside, inside_of; a greatest value stands when no
// row taken off holds it, else the day's part inside is read).
enum class RangeEnd { Inclusive, Exclusive };
struct DaySpan {
  std::string from, to;
  bool from_inclusive = true;  // clock >= from, else clock > from
  bool to_inclusive = false;   // clock <= to, else clock < to
  int sign = 1;                // +1 rows added, -1 rows taken off the kept rows

  // The span as SQL over the clock `column` (bound to `from`, then `to`).
  std::string sql(std::string_view column) const;
};
struct DayPlan {
  std::string first, last;
  std::vector<DaySpan> spans;
  std::string start, end;  // the range
  RangeEnd range_end = RangeEnd::Inclusive;

  bool subtracts() const;
  // The part of the range inside `day` (a day the plan keeps), as a span
  // to add: for a reader that must look at the rows a span taken off left
  // in its day (which of an order's lines lie inside).
  DaySpan inside_of(std::string_view day) const;
};
std::optional<DayPlan> day_plan(std::string_view start, std::string_view end, RangeEnd range_end = RangeEnd::Inclusive);

// The three triggers that keep a derived table in step with `source`, named
// `<name>_insert`, `<name>_delete` and `<name>_update` (each dropped first):
// after an insert `add_new`, after a delete `take_old`, after an update of
// any of `watched` both, but only when one of them changed its value or its
// type (a row written again as it was changes no kept row). The bodies are
// statements of the code, each ending in ";\n". With `kept_new` and
// `kept_old` (the condition that the NEW or the OLD row is one the table
// keeps), each trigger runs only for such rows: an insert of one, a delete
// of one, an update where either is. With `update_take_old`, the update
// takes OLD off by it instead of `take_old` (a table that keeps a greatest
// value reads it again after a delete, but not after an update that puts
// the row back as the newest).
struct KeptRowTriggers {
  std::string_view name;
  std::string_view source;
  std::vector<std::string_view> watched;
  std::string add_new;
  std::string take_old;
  std::string kept_new = {}, kept_old = {};
  std::string update_take_old = {};
};
std::string kept_row_triggers_sql(const KeptRowTriggers& t);

// The condition "one of `watched` changed its value or its type" between
// OLD and NEW, for an update trigger's WHEN.
std::string watched_values_changed_sql(const std::vector<std::string_view>& watched);

// A table kept by triggers: `declared` creates it (and its indexes), `fill`
// fills it from the rows, `triggers` drops and creates its triggers. With
// `fill_rows`, the build calls it instead of running `fill` (handing it
// `fill`, which it may run itself): code that fills the table with the
// very rows, in the very order, `fill` writes, only faster. `fill` stays
// the table's definition either way.
struct KeptTableSql {
  std::string_view name;
  std::string kv_key;
  std::string declared;
  std::string fill;
  std::string triggers;
  Status (*fill_rows)(DbConn& conn, const std::string& fill) = nullptr;
};

// Builds the table again (dropped, declared, filled) when it is missing or
// its whole definition (declaration, fill and triggers, kept in LocalKV
// under `kv_key`) differs from the one kept, then makes its triggers; a
// table whose definition is the kept one is left as it is. So a change of
// what a table keeps, or of how its triggers compute it, rebuilds it once
// at the next sync. Run by the schema sync outside any transaction (it
// opens its own).
Status sync_kept_table(DbConn& conn, const KeptTableSql& sql);

}  // namespace mirel
