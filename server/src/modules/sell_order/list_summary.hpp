#pragma once
// The first-page summary of the current sell-order list: the counters of
// the status tabs, the totals of the filtered orders and the paging total.
#include <vector>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "modules/sell_order/list_params.hpp"
#include "store/db.hpp"
#include "store/record_query.hpp"

namespace mirel {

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
