#pragma once
// The indexes the dashboard's counts read instead of whole tables: the two
// catalogue warnings, the overdue debts and the orders in progress. Without
// them each count reads every row it tests (every wide Products row of the
// shop's active catalogue, every active contact, and every order of the shop
// on the widest order index), thousands of pages a side reader decrypts again
// at each ask once they outgrow its cache. Each index holds just the columns
// its count tests, so the count is a walk of a few hundred index pages.
//
// Each index is partial, on a condition written as no other statement states
// it (a term wrapped in IS TRUE), so that only the statement that names it and
// states its condition reads it: as plain indexes they would cover, and so
// draw, the product, contact and order lists' own reads, whose plans and row
// order must stay theirs. A count's answer is its plain statement's: the
// condition holds for exactly the rows the count's WHERE takes.
#include <string_view>

#include "base/api_error.hpp"
#include "store/db.hpp"
#include "store/derived_structures.hpp"

namespace mirel {

// The active products of a shop with the columns of both warnings.
inline constexpr std::string_view kCatalogueWarningsIndexName = "Products_warnings_shopId_active_stock_prices";
inline constexpr std::string_view kCatalogueWarningsCondition = R"(("active" = 1) IS TRUE)";

// The active contacts that owe or are owed, by their debt reminder time.
inline constexpr std::string_view kOverdueDebtIndexName = "Contacts_debts_shopId_remindTimeDebt";
inline constexpr std::string_view kOverdueDebtCondition =
    R"(("active" = 1 AND ("debtFromSeller" > 0 OR "debtFromBuyer" > 0)) IS TRUE)";

// The orders waiting, in progress or pre-ordered (statuses 4, 2 and 1), by kind.
inline constexpr std::string_view kOrdersInProgressIndexName = "SellOrders_progress_shopId_kindOfOrder_statusOfOrder";
inline constexpr std::string_view kOrdersInProgressCondition = R"(("statusOfOrder" IN (4, 2, 1)) IS TRUE)";

// Creates the indexes that are missing; run by the schema sync.
Status sync_dashboard_indexes(DbConn& conn);

inline constexpr std::string_view kDashboardIndexObjects[] = {kCatalogueWarningsIndexName, kOverdueDebtIndexName,
                                                              kOrdersInProgressIndexName};

// The derived structure of the schema sync (lib/derived_structures.cpp).
inline constexpr DerivedStructure kDashboardIndexes{"dashboard indexes", DerivedStage::AfterTables,
                                                    sync_dashboard_indexes, kDashboardIndexObjects,
                                                    kDashboardIndexObjects};

}  // namespace mirel
