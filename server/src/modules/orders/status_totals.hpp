#pragma once
// The order lists' status totals kept by triggers (store/kept_counts.hpp,
// KeptTotals): per shop, kind of order, status and sub-status (both cut
// toward zero, null 0), the number of orders and the sums of netAmount,
// moneyPay, moneyFromCustomer, noProduct and noQuantity. The first page of
// a sale, repair or rent list with no filter reads its counters and totals
// here instead of walking every order of its kind.
#include <optional>
#include <string_view>
#include <vector>

#include "base/api_error.hpp"
#include "modules/orders/list_summary.hpp"
#include "store/db.hpp"
#include "store/derived_structures.hpp"
#include "store/record_query.hpp"

namespace mirel {

// Builds the kept table when it is missing or declared otherwise, and its
// triggers (the schema sync, after the tables).
Status sync_order_status_totals(DbConn& conn);

// The groups group_order_statuses gives for `conditions` when they are the
// shop's and one integer kind's alone (the list with no filter) and the kept
// sums are exact, with the same counts and sums, in the order of their
// status and sub-status; std::nullopt otherwise (the caller walks the
// orders). `money_column` is one of the kept sums' (moneyPay or
// moneyFromCustomer). Reads only, under the caller's lock.
Result<std::optional<std::vector<OrderStatusGroup>>> kept_order_status_groups(
    DbConn& conn, const std::vector<StoreFilter>& conditions, bool by_sub_status, FieldName money_column);

inline constexpr std::string_view kOrderStatusTotalsObjects[] = {
    "LocalOrderStatusTotals", "LocalOrderStatusTotals_insert", "LocalOrderStatusTotals_delete",
    "LocalOrderStatusTotals_update"};

// The derived structure of the schema sync (lib/derived_structures.cpp).
inline constexpr DerivedStructure kOrderStatusTotals{"order status totals", DerivedStage::AfterTables,
                                                     sync_order_status_totals, kOrderStatusTotalsObjects,
                                                     kOrderStatusTotalsObjects};

}  // namespace mirel
