#pragma once
// The counters that sell orders, repair orders, rent orders and returns move
// (see counters.hpp): orders in each state, stock quantity and value,
// product rows by stock state, and the campaigns' use counts. Each takes the
// event's payload.
#include "base/api_error.hpp"
#include "base/json.hpp"
#include "store/db.hpp"

namespace mirel {

// kMergePreOrder (n pre-orders become one: n - 1 are cancelled) and
// kSplitPreOrder.
Status count_merged_pre_orders(DbConn& conn, const Json& payload);
Status count_split_pre_order(DbConn& conn, const Json& payload);
// kCreateSellOrder, kUpdateSellOrder, kChangeStatusSellOrder,
// kChangeSubStatus (a repair order in status 4 reaching or leaving the
// fixed sub-status) and
// kDeleteSellOrder (a deleted cancelled or rejected sell order).
Status count_new_sell_order(DbConn& conn, const Json& payload);
Status count_updated_sell_order(DbConn& conn, const Json& payload);
Status count_sell_order_status_change(DbConn& conn, const Json& payload);
Status count_repair_sub_status_change(DbConn& conn, const Json& payload);
Status count_deleted_sell_order(DbConn& conn, const Json& payload);
// kCreateRentOrder, kUpdateRentOrder, kProcessCancelRentOrder:
// campaign use only.
Status count_new_rent_order(DbConn& conn, const Json& payload);
Status count_updated_rent_order(DbConn& conn, const Json& payload);
Status count_cancelled_rent_order(DbConn& conn, const Json& payload);
// kCreateReturnOrder (goods come back) and kCancelReturnOrder.
Status count_new_return_order(DbConn& conn, const Json& payload);
Status count_cancelled_return_order(DbConn& conn, const Json& payload);

}  // namespace mirel
