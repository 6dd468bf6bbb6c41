#pragma once
// The machinery every kept table shares (the kept counts, the day totals,
// the kept totals, the kept order, line, person and revenue sums): the
// columns of the row a trigger sees, the day a row is kept under, the three
// triggers that keep a table in step with its source in the writer's own
// transaction, and the sync that builds a table from the rows only when its
// definition changed.
// What a kept row holds, and why its sums are exact, is each table's own
// (store/exact_sum.hpp states the numbers); how its key is described and
// written, how it is filled, and how a kept greatest text is kept, is said
// here once.
#include <optional>
#include <functional>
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

// The key of a kept table: the columns a kept row is found by, in the order
// of the table's first columns, its "<table>_key" index and its fill's
// GROUP BY. Each names its declared type, the value a source row gives it
// (`value` over the row under a prefix, from `source`: a column of the
// source, the column of the same name when empty, or a literal) and how a
// kept row matches that value: with = where a kept row never holds a null
// (the shop, the day), with IS where a null is a key of its own. One
// description makes the declaration, the values a fill or a trigger writes,
// the match a trigger writes by and the test that two rows share a key, so
// that they cannot disagree.
enum class KeyMatch { Equal, Is };
using KeyValueSql = std::string (*)(std::string_view prefix, std::string_view source);
// A literal value, whatever the row (`source` is its SQL text).
std::string key_literal(std::string_view prefix, std::string_view source);

struct KeptKeyColumn {
  std::string_view name;  // the kept table's column
  std::string_view type;  // its declared type
  KeyMatch match = KeyMatch::Is;
  KeyValueSql value = row_column;
  std::string source = {};

  // What the value is computed from, and the value of the row under `prefix`.
  std::string_view from() const { return source.empty() ? name : std::string_view(source); }
  std::string value_of(std::string_view prefix) const { return value(prefix, from()); }
};

struct KeptKey {
  std::string_view table;
  std::vector<KeptKeyColumn> columns;

  // The key's names, quoted and joined by ", ", and with their types.
  std::string names() const;
  std::string declared() const;
  // The source row's key values under `prefix`, joined by ", ".
  std::string values(std::string_view prefix) const;
  // The kept row of the source row under `prefix` (unqualified names are the
  // kept table's): "<name> = <value> AND <name> IS <value> ...".
  std::string match(std::string_view prefix) const;
  // Whether the source rows under `left` and `right` share the key from its
  // column `from` on: " AND "-joined, as match compares.
  std::string same(std::string_view left, std::string_view right, std::size_t from = 0) const;
  // The table's declaration: the key's columns, the counts "n" (source
  // rows) and "odd" (rows the kept values cannot take), the table's `own`
  // columns (SQL beginning with ", "), then `integers` (quoted names), every
  // count an INTEGER NOT NULL DEFAULT 0; and its index on the key,
  // "<table>_key".
  std::string declaration(std::string_view own, const std::vector<std::string>& integers) const;
  // The fill of the kept rows from the rows of `source` where `kept`
  // holds, grouped by the key: the key's columns then `kept_columns` (", "
  // then quoted names), of the values `aggregates` (", " then SQL, one for
  // one).
  std::string fill_sql(std::string_view source, std::string_view kept, std::string_view kept_columns,
                       std::string_view aggregates) const;
  // An insert of kept rows, the key's columns then `others` (quoted names),
  // by marks.
  std::string insert_sql(const std::vector<std::string>& others) const;
  // A trigger's statements that add the source row under `prefix`, when
  // `kept` holds, to its kept row by `sets` (the row made first when it is
  // missing), or take it off (the row deleted when its "n" falls to 0).
  std::string add_sql(std::string_view prefix, std::string_view kept, std::string_view sets) const;
  std::string take_sql(std::string_view prefix, std::string_view kept, std::string_view sets) const;
  // The update alone of take_sql, for a table that keeps a row of no rows.
  std::string update_sql(std::string_view prefix, std::string_view kept, std::string_view sets) const;
  // For a table whose key is its primary key: inserts the key of the source
  // row under `prefix`, when `kept` holds, with `kept_columns` (", " then
  // quoted names) of the values `kept_values` (", " then SQL), or sets
  // `sets` on the kept row of that key.
  std::string upsert_sql(std::string_view prefix, std::string_view kept, std::string_view kept_columns,
                         std::string_view kept_values, std::string_view sets) const;
};

// A trigger's SET terms of a kept row's counts, "n" (rows) and "odd" (rows
// the kept values cannot take, `odd` SQL of 1 or 0 over the row), adding
// (sign '+') or taking off (sign '-') one row.
std::string counts_sets(std::string_view odd, char sign);

// ", <name> = <name> <sign> <value>" for each of `names` and `values` (one
// for one): a trigger's SET terms of the kept amounts.
std::string moved_sets(const std::vector<std::string>& names, const std::vector<std::string>& values, char sign);

// A kept row's greatest text of a source column (a newest creation time):
// `kept` names the kept table's column, `column` the source's, a value that
// is no text counts as none. A greatest value adds, but does not take off:
// taking off a row that held it reads it again from the rows left
// (`reread`), unless an update puts the row back into its kept row, no
// older (`stays_sql`): the newest is then the new row's, which the addition
// keeps, and nothing is read.
struct KeptNewest {
  std::string_view kept;
  std::string_view column;

  // The source row's value under `prefix`, null for no text.
  std::string text_sql(std::string_view prefix) const;
  // The SET term that adds NEW's.
  std::string add_set() const;
  // The SET term that takes OLD's off: `reread` when OLD held it, but not
  // where `unless` (SQL, empty for never) holds.
  std::string take_set(std::string_view reread, std::string_view unless = {}) const;
  // Whether NEW, kept (`kept_new`), stays in OLD's kept row of `key` with a
  // value no older than OLD's.
  std::string stays_sql(const KeptKey& key, std::string_view kept_new) const;
};

// The same greatest text as a fill in code keeps it for a kept row: none
// until a text is met, then the greatest by its bytes, as MAX over the
// texts gives it.
struct NewestText {
  bool has = false;
  std::string text = {};

  // Keeps the row's column `col` when it is a text greater than the one kept.
  void keep(const Stmt& row, int col);
  // Binds it (null for none) to the insert's mark `at`, valid while it lives.
  void bind(Stmt& insert, int at) const;
};

// A table kept by triggers: `declared` creates it (and its indexes), `fill`
// fills it from the rows, `triggers` drops and creates its triggers. `fill`
// is the table's definition.
//
// A table may fill in code instead (`fill_rows`), where one statement over
// every row costs a first start too much: the rows read once, grouped on
// each table's own key (most on a few integers, store/text_ids.hpp: TextIds
// for texts, whose places give the GROUP BY's byte order, and KeyIndex; the
// order sums on their texts themselves, in that order), each value's parts
// added in integers (store/sqlite_sum.hpp), and the groups written in the
// order of `fill`'s GROUP BY, so that the rows are the very rows `fill`
// writes, rowids included. Every carried amount is an integer count or part
// that `fill`'s TOTAL sums exactly within exact_parts_total's bounds. The
// code gives false, having written nothing, for rows it does not take: a
// key the statement would group by its type (a text key that is no text,
// an integer key of another type), or a group past those bounds; `fill`
// then runs. As the statement stays the definition, a fill in code
// rebuilds no table.
struct KeptTableSql {
  std::string_view name;
  std::string kv_key;
  std::string declared;
  std::string fill;
  std::string triggers;
  std::function<Result<bool>(DbConn& conn)> fill_rows = nullptr;
};

// Fills the declared, empty table from the rows: as the build does
// (`in_code`: by `fill_rows`, and by `fill` where it declines or the table
// has none), or by `fill` alone, for the tests and benchmarks that hold the
// two to the same rows. In the caller's transaction.
Status fill_kept_table(DbConn& conn, const KeptTableSql& sql, bool in_code);

// Builds the table again (dropped, declared, filled) when it is missing or
// its whole definition (declaration, fill and triggers, kept in LocalKV
// under `kv_key`) differs from the one kept, then makes its triggers; a
// table whose definition is the kept one is left as it is. So a change of
// what a table keeps, or of how its triggers compute it, rebuilds it once
// at the next sync. Run by the schema sync outside any transaction (it
// opens its own).
Status sync_kept_table(DbConn& conn, const KeptTableSql& sql);

}  // namespace mirel
