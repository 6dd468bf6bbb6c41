#pragma once
// A shop's sell orders of a period summed per order status, its orders
// still waiting or in progress counted per kind and status, and its cash
// book of the period laid out per entry type and category (every category
// the shop defines listed, with 0 when it has no entry). Shared by the
// dashboard and the profit report, within the report module.
//
// Runs on the caller's connection under the database lock the caller holds,
// opens no transaction and writes nothing.
#include <string_view>
#include <vector>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "store/db.hpp"

namespace mirel {

struct SaleAggregation {
  // "1".."8": the status's row {statusOfOrder, totalProductAmount,
  // totalNetAmount, totalMoneyPay, totalTransportFee, totalOtherFee,
  // totalMoneyRedeem, totalMoneyPromotion, totalMoneyDiscount, totalOrder,
  // totalMoneyCost}, or for a status without orders the ten-key zero entry
  // (no totalMoneyRedeem; kept as the answers have always had it).
  Json statusTotals;
  // type text -> {category id text -> summed amount}.
  Json cashbookData;
  // [{kindOfOrder, statusOfOrder, count}] of the orders in status 4, 2 or 1,
  // whatever their time.
  Json processingCounter;
  // The period's cash book per entry type: {type, sum} as SELECT "type",
  // SUM("amount") AS "sum" ... GROUP BY "type" gives them (for its integer
  // types at least), from the same read as cashbookData.
  std::vector<Json> cashbookTypeSums;
};

// The period's cash-book sums as the two grouped statements give them: per
// entry type ({type, sum}) and per type and category ({type, classifyId,
// totalAmount}, in the GROUP BY order). One read of the covering index
// (shopId, time, type, classifyId, amount), each group's amounts added
// exactly (store/exact_sum.hpp), which is SQLite's SUM whatever the order of
// the rows whenever the exact sum says so for certain. A type that is no
// integer, a category neither text nor null, an amount the exact sums do
// not carry or an uncertain sum runs the two statements instead.
struct CashBookSums {
  std::vector<Json> per_type;
  std::vector<Json> per_category;
};
Result<CashBookSums> cash_book_period_sums(DbConn& conn, std::string_view shop_id, std::string_view start,
                                           std::string_view end);

// The orders of every kind whose chosen time lies in [start, end] (canonical
// UTC texts, both inclusive): the status-change time when `time_type` is
// exactly "changeStatusTime", else the creation time. `shop` is the Shops row
// (only incomeClassifies and feeClassifies are read). Gives the first
// database error, in the order: status sums, processing counts, cash book.
Result<SaleAggregation> aggregate_sales(DbConn& conn, std::string_view shop_id, const Json& shop,
                                        std::string_view start, std::string_view end, std::string_view time_type);

// "1".."8" in order: a copy of the first row whose statusOfOrder is that
// integer, else zero_entry(status). Rows of other statuses are dropped.
Json status_totals_by_status(const std::vector<Json>& rows, Json (*zero_entry)(int));

// The `id` of each element of the shop row's list `list_name`, in order
// (null for an element that is no object or has no id); empty when the
// member is no list.
std::vector<Json> collect_classify_ids(const Json& shop, std::string_view list_name);

}  // namespace mirel
