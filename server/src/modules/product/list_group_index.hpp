#pragma once
// The index the product lists' first pages walk instead of the shop's rows:
// ("shopId", "active", "groupId", "unitId") holds every column of the
// management list's totals (COUNT(DISTINCT "groupId"), COUNT(*)) and the
// listProduct page's grouping by group and unit in its own order, so the
// totals read the index alone and a page of 20 pairs stops after its rows
// instead of sorting the whole catalogue first.
#include <string_view>

#include "base/api_error.hpp"
#include "store/db.hpp"
#include "store/derived_structures.hpp"

namespace mirel {

inline constexpr std::string_view kListGroupIndexSql =
    "CREATE INDEX IF NOT EXISTS \"Products_shopId_active_groupId_unitId\"\n"
    "  ON \"Products\" (\"shopId\", \"active\", \"groupId\", \"unitId\")";
// Creates the index when it is missing (the schema sync, after the tables).
Status sync_list_group_index(DbConn& conn);

inline constexpr std::string_view kListGroupIndexObjects[] = {"Products_shopId_active_groupId_unitId"};

// The derived structure of the schema sync (lib/derived_structures.cpp).
inline constexpr DerivedStructure kListGroupIndex{"product list group index", DerivedStage::AfterTables,
                                                  sync_list_group_index, kListGroupIndexObjects,
                                                  kListGroupIndexObjects};

}  // namespace mirel
