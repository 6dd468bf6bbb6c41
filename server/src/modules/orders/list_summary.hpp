#pragma once
// The first-page summary of the current sell-order list: the counters of
// the status tabs, the totals of the filtered orders and the paging total.
#include <cstdint>
#include <string>
#include <vector>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "modules/orders/list_params.hpp"
#include "store/db.hpp"
#include "store/record_query.hpp"

namespace mirel {

// The orders of one status (and, for repairs, one sub-status) with their
// count and the sums the totals read.
struct OrderStatusGroup {
  std::int64_t status = 0;
  std::int64_t sub_status = 0;
  double count = 0;
  double net_amount = 0;
  double money = 0;  // the sum of the money column asked for
  double no_product = 0;
  double no_quantity = 0;
};

// The orders under `conditions` grouped by status (and sub-status), in the
// order of each group's first stored row: statuses read as numbers cut
// toward zero (null 0), with the sums of netAmount, `money_column`,
// noProduct and noQuantity (a null counts 0). One grouped statement, or,
// for the shop's orders of one kind with no other condition, the kept
// totals (status_totals.hpp) in status order when at most one group falls
// outside the counters' fixed statuses (or repair tabs), so that the
// summaries made of them are the same. Reads only, under the caller's
// lock; a store error is passed on.
Result<std::vector<OrderStatusGroup>> group_order_statuses(DbConn& conn, const std::vector<StoreFilter>& conditions,
                                                           bool by_sub_status, FieldName money_column);

// The status tab counters of an order list: "0" (every status but 3 and 6),
// "5", "4", "6", "2", "1", "3", then any other status met, in that order.
Json order_status_counters(const std::vector<OrderStatusGroup>& groups);

// {total: the counter of the tab `key`}, or null when there is no such
// counter or it holds no number.
Json status_tab_meta(const Json& count_data, const std::string& key);

struct SellOrderListSummary {
  Json count_data;      // the status counters
  Json statistic_info;  // the totals
  Json meta;            // {total} of the chosen tab, or null
};

// For a sale list (kind 1) or a repair list (kind 2) under `conditions`
// (the list's conditions without the status ones). Sale counters: "0" (every
// status but 3 and 6), "5", "4", "6", "2", "1", "3", then any other status
// met; repair counters: "00" (all), "50", "5111", "40", "4111", "60", "6111",
// "20", status 5 and 6 counted under their digit and "0", others under
// status and sub-status, a pair outside those keys shown as null. Statuses
// are read as numbers cut toward zero (null as 0). One grouped statement;
// reads only, under the caller's lock; a store error is passed on.
Result<SellOrderListSummary> summarize_sell_order_statuses(DbConn& conn, const std::vector<StoreFilter>& conditions,
                                                           const SellOrderListParams& params, bool repair);

}  // namespace mirel
