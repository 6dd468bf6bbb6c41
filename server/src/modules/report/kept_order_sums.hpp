#pragma once
// Exact sums of the sale orders per shop, clock, day, hour, order status,
// order kind and order type, kept by triggers in the writer's own
// transaction (store/kept_table.hpp), so that the order-level sums of
// a year (the sales per order type and per time bucket, the order report's
// totals) read a few rows per key and hour instead of every order.
//
// "LocalKeptOrderSums" holds, for each clock ("clock" 0 the order's `time`,
// 1 its `changeStatusTime`) whose value is a text, one row per ("shopId",
// "clock", "day" (the clock's first ten bytes), "hour" (its UTC hour when
// the text is a canonical time "YYYY-MM-DDTHH:MM:SS.mmmZ", else null),
// "statusOfOrder", "kindOfOrder", "orderType") over the orders whose shopId
// is set. Per row:
// "n" (orders), "odd" (orders with a value the kept sums cannot take),
// "noProductSum" and "noProductCount" (an INTEGER sum and its count), and
// per amount (kKeptOrderAmounts: the four columns and the per-order
// difference netAmount - moneyPay the reports sum) the five parts of
// store/exact_sum.hpp. An order is odd when a kept amount is neither null
// nor carried (store/exact_sum.hpp), its noProduct is neither null nor an
// INTEGER below 2^31 in magnitude, its statusOfOrder is no integer, its kind
// or type is neither an integer nor null, or its orderId is null (the
// reports count orderId). Every key is a column of the order itself, so no
// edit of another record moves a kept row.
//
// The readers follow the range's day plan (store/kept_table.hpp): the kept
// rows of its days, the orders of an edge day's part inside added or of its
// part outside taken off, all exactly, and round each sum once
// (exact_sum_result): SQLite's own SUM over the orders wherever that is
// certain, else they answer "not certain" and the caller runs its
// statements.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "modules/report/sale_conditions.hpp"
#include "store/db.hpp"
#include "store/derived_structures.hpp"
#include "store/exact_sum.hpp"

namespace mirel {

inline constexpr std::string_view kKeptOrderSumsName = "LocalKeptOrderSums";

// The REAL amounts kept, by the names of their columns in the kept table;
// "moneyRemain" is the order's netAmount - moneyPay.
inline constexpr std::array<std::string_view, 5> kKeptOrderAmounts = {"noQuantity", "netAmount", "moneyPay",
                                                                      "moneyRemain", "moneyProfit"};

// The signed sums of a set of orders (+ for a kind of 1 or more, - for
// any other kind, null included), as the reports sum `x * S`.
struct KeptOrderSums {
  std::int64_t orders = 0;                             // COUNT(orderId)
  std::int64_t products = 0, product_count = 0;        // SUM(noProduct * S) and its values
  std::array<ExactSum, kKeptOrderAmounts.size()> amounts{};

  void add(const KeptOrderSums& other, std::int64_t sign);
};

// The value of kept amount `a` of the order under `prefix` (store/kept_table.hpp's
// row_column), its five exact parts per amount in kKeptOrderAmounts order, and
// the condition that one amount is neither null nor carried: the parts every
// table of kept order sums keeps.
std::string kept_order_amount_sql(std::string_view prefix, std::string_view a);
std::vector<std::string> kept_order_parts_sql(std::string_view prefix);
std::string kept_order_amounts_odd_sql(std::string_view prefix);

// `sums` to take off: every count and part negated, the magnitudes kept
// (added, they still bound the sums' errors).
KeptOrderSums negated(KeptOrderSums sums);

// A read of the kept sums for a report's conditions over SellOrders t: the
// kept rows answer conditions that name only the shop, the statuses
// ("statusOfOrder"), the kinds and the range of one clock.
struct KeptOrderQuery {
  const SaleConditions& conditions;
};

// What the orders are grouped by: `count` key expressions, as SQL over a
// kept row (`kept`, its columns under t: "day", "hour", "kindOfOrder",
// "orderType", ...) and over an order (`edge`, SellOrders t), each an
// INTEGER, a TEXT or null; `kept_valid`, SQL over a kept row that must be 1
// for the row to be read (else the read gives "not certain"); `clock`, when
// not empty, the one clock the range must be of.
struct KeptOrderKeys {
  std::string kept, edge;
  std::size_t count = 1;
  std::string kept_valid = "1";
  std::string_view clock = {};
};

// One group of a kept read: the key's cells and the orders' signed sums.
struct KeptOrderGroup {
  std::vector<Json> key;
  KeptOrderSums sums;
};

// The range's orders summed per key, in the key's ascending order (null
// first, by nlohmann's order of its cells: the GROUP BY order of integer
// and text keys), by the range's day plan (day_plan): the kept rows of its
// days, and the orders of each edge span added or taken off; a key whose
// orders all lay outside the range is no group. std::nullopt when the
// conditions are not ones the kept rows answer, the plan keeps no day, the
// range is of another clock, or a kept row or an order of a span does not
// qualify (the caller then runs its statements). Under the caller's lock or snapshot; database errors
// unchanged.
Result<std::optional<std::vector<KeptOrderGroup>>> read_kept_order_groups(DbConn& conn, const KeptOrderQuery& query,
                                                                          const KeptOrderKeys& keys);

// A time text of a kept row's day and hour (its first minute), as SQL over
// the row under t: the clock's buckets in a zone of whole hours are that
// text's. A row whose clock was no canonical time has a null hour.
std::string kept_clock_text_sql();

// SUM(noProduct * S) as the statements answer it: null over no value.
Json kept_product_cell(const KeptOrderSums& sums);

// Fills the declared, empty table from the orders: fill_kept_table
// (store/kept_table.hpp).
Status fill_kept_order_sums(DbConn& conn, bool in_code);

// Creates the table (filled from the orders) when it is missing or its
// definition changed, then its triggers; run by the schema sync after the
// model tables exist.
Status sync_kept_order_sums(DbConn& conn);

inline constexpr std::string_view kKeptOrderSumsObjects[] = {
    kKeptOrderSumsName, "LocalKeptOrderSums_key", "LocalKeptOrderSums_insert", "LocalKeptOrderSums_delete",
    "LocalKeptOrderSums_update"};

// The derived structure of the schema sync (lib/derived_structures.cpp).
inline constexpr DerivedStructure kKeptOrderSums{"kept order sums", DerivedStage::AfterTables, sync_kept_order_sums,
                                                 kKeptOrderSumsObjects, kKeptOrderSumsObjects};

}  // namespace mirel
