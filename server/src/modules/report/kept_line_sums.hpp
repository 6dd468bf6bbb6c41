#pragma once
// Exact sums of the completed sale lines per shop, day, order status, order
// kind and product (or line employee), kept by triggers in the writer's own
// transaction (store/kept_table.hpp), so that the sales per product,
// product group, category or line employee over a year read a few rows per
// key and day instead of every line.
//
// "LocalKeptLineSums" holds one row per ("shopId", "time" (the day of the
// line's time: its first ten bytes), "orderStatus", "kindOfOrder",
// "productId") over the lines of completed_lines_condition (statuses 5 and
// 7) whose shopId is set and whose time is a text. The key columns are named
// and typed as SellLines' own, so a report's conditions over the lines read
// the kept rows unchanged. Per row: "n" (lines), "odd" (lines with a value
// the kept sums cannot take), "maxCreatedAt" (the greatest text) and, per
// amount (quantity, netAmount, moneyProfit), "<a>Count" (non-null values),
// "<a>Whole", "<a>High", "<a>Low" (the exact sum, below) and
// "<a>Magnitude". "LocalKeptEmployeeLineSums" is the same over the same
// lines, "employeeId" in place of "productId". Neither keeps a key an edit
// of another record moves (a product's group or category): the readers
// join the kept product to the catalogue as it is when they read.
//
// Exactness: each amount is kept in store/exact_sum.hpp's five parts
// ("<a>Count", "<a>Whole", "<a>High", "<a>Low", "<a>Magnitude"); a row
// whose magnitude reaches 2^53 (2^41 as an amount in one day) is not read.
// A value the parts do not carry (an INTEGER, a text, a blob, a tiny or
// huge REAL), a key that is no text, a kindOfOrder that is no integer or a
// createdAt that is no text marks its line odd. The readers give each sum
// exactly (ExactSum) and the double SQLite's SUM gives whenever
// exact_sum_result is certain of it.
//
// The triggers add and take off; a row's maxCreatedAt, which cannot be taken
// off, is read again from the lines of its product (the (shopId, productId)
// index) or of its employee's day (the (shopId, time, ...) covering index)
// when the line taken off held it. A row left with no line is
// deleted. The table is built and filled as every kept table is
// (store/kept_table.hpp: sync_kept_table, KeptTableSql).
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/api_error.hpp"
#include "modules/report/memory_groups.hpp"
#include "modules/report/sale_conditions.hpp"
#include "store/db.hpp"
#include "store/derived_structures.hpp"
#include "store/exact_sum.hpp"

namespace mirel {

inline constexpr std::string_view kKeptLineSumsName = "LocalKeptLineSums";
inline constexpr std::string_view kKeptEmployeeLineSumsName = "LocalKeptEmployeeLineSums";

// A table of kept line sums and the line column its rows are keyed by
// besides the shop, day, status and kind: the product ("LocalKeptLineSums")
// or the line's employee ("LocalKeptEmployeeLineSums"). Both hold the same
// sums of the same lines.
struct KeptLineKey {
  std::string_view table;
  std::string_view column;
};
inline constexpr KeptLineKey kKeptProductLines{kKeptLineSumsName, "productId"};
inline constexpr KeptLineKey kKeptEmployeeLines{kKeptEmployeeLineSumsName, "employeeId"};
// The amounts kept, in the order of the row's columns.
inline constexpr std::array<std::string_view, 3> kKeptLineAmounts = {"quantity", "netAmount", "moneyProfit"};

// A kept row as the readers take it, from the columns kept_line_columns
// names (under the alias t); the texts are views of the row, valid until the
// next step.
struct KeptLineRow {
  std::optional<std::string_view> key, max_created;
  KindFactors kind;
  std::int64_t lines = 0, odd = 0;
  std::array<ExactSum, kKeptLineAmounts.size()> amounts{};
};
std::string kept_line_columns(const KeptLineKey& key);
// The row at the statement's first column into `out`; false when a value is
// not one the kept sums take (a key of another type, a sum that ran past the
// integers).
bool read_kept_line_row(const Stmt& row, KeptLineRow& out);

// The sums of one product's lines (or of all lines) from the kept rows:
// per amount (kKeptLineAmounts order) the exact sum of the sale lines'
// values (kind >= 1), of the return lines' (kind -1) and of the signed
// values (+ for a sale, - otherwise), as KindFactors scales them; and the
// greatest creation time.
enum KindSum : std::size_t { kSaleValues, kReturnValues, kSignedValues };
struct KeptProductSums {
  std::array<std::array<ExactSum, 3>, kKeptLineAmounts.size()> sums{};
  std::optional<std::string> max_created;
};
using KeptProductGroups = KeyedGroups<KeptProductSums>;

// The lines a kept read covers: a report's conditions over SellLines t that
// name only the shop, the statuses, the order kinds and the range
// `t."time" >= ? AND t."time" <= ?`, as the text before the range
// (`where_head`, from " WHERE ") and after it, the values of all their marks
// (the range's bounds at `range_mark` and the next); and the statement that
// reads such lines on the completed lines' index: `lines_head` ("SELECT
// t.rowid, t."time", t."productId", t."kindOfOrder", t."quantity",
// t."netAmount", t."moneyProfit", t."createdAt" FROM ..."), the conditions,
// then `lines_tail`.
struct KeptLinesRead {
  const KeptLineKey* key;
  std::string where_head, where_tail;
  std::vector<SqlValue> params;
  std::size_t range_mark;
  std::string lines_head, lines_tail;
};

// The read of `key`'s kept rows for a report's conditions over SellLines t
// with the lines' statement around them (its third column `key`'s);
// std::nullopt when they name anything but the shop, the statuses
// ("orderStatus"), the kinds and a range of "time".
std::optional<KeptLinesRead> kept_lines_read(const KeptLineKey& key, const SaleConditions& conditions,
                                             std::string lines_head, std::string_view lines_tail);

// The range's sums per key by its day plan (store/kept_table.hpp): the kept
// rows of its days, the lines of each edge span added or taken off (a key
// whose lines all lay outside is no group). A greatest creation time does
// not subtract: a taken day stands whole less its lines outside only when
// no line taken off holds a group's (or the total's) greatest creation
// time; else its part inside is read from the lines. False (groups left
// partial) when the plan keeps no day or a row or line does not qualify; the caller
// then sums the lines. Under the caller's lock; database errors unchanged.
Result<bool> read_kept_product_sums(DbConn& conn, const KeptLinesRead& read, KeptProductGroups& groups,
                                    KeptProductSums& total);

// Creates the table (filled from the lines) when it is missing or its
// definition changed, then its triggers; run by the schema sync after the
// model tables and the completed lines' index exist.
Status sync_kept_line_sums(DbConn& conn);
Status sync_kept_employee_line_sums(DbConn& conn);
// Fills `key`'s table (declared, empty) from the lines: fill_kept_table
// (store/kept_table.hpp).
Status fill_kept_line_sums(DbConn& conn, const KeptLineKey& key, bool in_code);

inline constexpr std::string_view kKeptLineSumsObjects[] = {
    kKeptLineSumsName, "LocalKeptLineSums_key", "LocalKeptLineSums_insert", "LocalKeptLineSums_delete",
    "LocalKeptLineSums_update"};

inline constexpr std::string_view kKeptEmployeeLineSumsObjects[] = {
    kKeptEmployeeLineSumsName, "LocalKeptEmployeeLineSums_key", "LocalKeptEmployeeLineSums_insert",
    "LocalKeptEmployeeLineSums_delete", "LocalKeptEmployeeLineSums_update"};

// The derived structures of the schema sync (lib/derived_structures.cpp).
inline constexpr DerivedStructure kKeptLineSums{"kept line sums", DerivedStage::AfterTables, sync_kept_line_sums,
                                                kKeptLineSumsObjects, kKeptLineSumsObjects};
inline constexpr DerivedStructure kKeptEmployeeLineSums{"kept employee line sums", DerivedStage::AfterTables,
                                                        sync_kept_employee_line_sums, kKeptEmployeeLineSumsObjects,
                                                        kKeptEmployeeLineSumsObjects};

}  // namespace mirel
