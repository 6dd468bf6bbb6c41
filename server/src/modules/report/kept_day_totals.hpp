#pragma once
// The day totals the reports read (store/day_totals.hpp): which amounts of
// which documents a report may sum from kept totals instead of the rows.
// The statements that read them are report/day_total_sums (through
// DaySumsQuery), sale_aggregation and shop_overview.
#include <string_view>

#include "base/api_error.hpp"
#include "store/day_totals.hpp"
#include "store/derived_structures.hpp"

namespace mirel {

// "LocalSaleDayTotals": SellOrders by time (clock 0) and changeStatusTime
// (clock 1), grouped by statusOfOrder.
const DayTotalsTable& sale_day_totals();
// "LocalVoucherDayTotals": WareHouses by time, grouped by type.
const DayTotalsTable& voucher_day_totals();
// Both, in the order the sync builds them.
std::vector<const DayTotalsTable*> report_day_totals_tables();

Status sync_sale_day_totals(DbConn& conn);
Status sync_voucher_day_totals(DbConn& conn);

inline constexpr std::string_view kSaleDayTotalsObjects[] = {"LocalSaleDayTotals", "LocalSaleDayTotals_insert",
                                                             "LocalSaleDayTotals_delete", "LocalSaleDayTotals_update"};
inline constexpr std::string_view kVoucherDayTotalsObjects[] = {
    "LocalVoucherDayTotals", "LocalVoucherDayTotals_insert", "LocalVoucherDayTotals_delete",
    "LocalVoucherDayTotals_update"};

// The derived structures of the schema sync (lib/derived_structures.cpp).
inline constexpr DerivedStructure kSaleDayTotals{"sale day totals", DerivedStage::AfterTables, sync_sale_day_totals,
                                                 kSaleDayTotalsObjects, kSaleDayTotalsObjects};
inline constexpr DerivedStructure kVoucherDayTotals{"voucher day totals", DerivedStage::AfterTables,
                                                    sync_voucher_day_totals, kVoucherDayTotalsObjects,
                                                    kVoucherDayTotalsObjects};

}  // namespace mirel
