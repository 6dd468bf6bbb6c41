// The derived structures of all modules: the schema sync
// (store/schema_sync.cpp) declares the list (store/derived_structures.hpp)
// and builds it; it stands here because only the top floor may know every
// module. Each entry is declared by the module that reads the structure.
#include <array>

#include "modules/accounting/kept_revenue_sums.hpp"
#include "modules/orders/order_text_index.hpp"
#include "modules/orders/status_totals.hpp"
#include "modules/product/list_counts.hpp"
#include "modules/product/list_indexes.hpp"
#include "modules/product/search_word_counts.hpp"
#include "modules/product/sku.hpp"
#include "modules/rent_order/deposit_leaf_index.hpp"
#include "modules/report/catalogue_keys.hpp"
#include "modules/report/dashboard_indexes.hpp"
#include "modules/report/debt_contact_groups.hpp"
#include "modules/report/kept_day_totals.hpp"
#include "modules/report/kept_line_sums.hpp"
#include "modules/report/kept_order_sums.hpp"
#include "modules/report/kept_person_sums.hpp"
#include "modules/report/line_groups.hpp"
#include "modules/report/narrow_order_indexes.hpp"
#include "modules/report/voucher_type_sums.hpp"
#include "modules/warehouse/voucher_counts.hpp"
#include "notify/notify_tables.hpp"
#include "store/derived_structures.hpp"

namespace mirel {

namespace {

// In build order within each stage.
constinit const std::array kStructures = {
    kDepositLeafIndex,     // with the tables, once Attrs exists
    kProductWordCounts,    // the rest after the tables
    kNotifyTables,  kSkuLengthIndex, kListPageIndex, kCompletedLinesIndex, kCatalogueKeysIndex, kVoucherTypeSumsIndex,
    kDebtContactIndex, kDashboardIndexes, kNarrowOrderIndexes,
    kVoucherCounts, kOrderTextIndex, kSaleDayTotals, kVoucherDayTotals, kKeptLineSums, kKeptEmployeeLineSums,
    kKeptOrderSums, kKeptPersonSums, kOrderStatusTotals, kProductListCounts, kRentalDepositRowIndex, kRentalTimeIndex, kKeptRevenueSums,
};

}  // namespace

constinit const std::span<const DerivedStructure> DERIVED_STRUCTURES = kStructures;

}  // namespace mirel
