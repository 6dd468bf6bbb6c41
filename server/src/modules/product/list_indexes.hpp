#pragma once
// The index of the listProduct page: ("shopId", "active", "groupId",
// "unitId") over the products that are neither toppings nor ingredients.
// The page groups its rows by group and unit; in this index's order the
// grouping needs no sort of the whole catalogue, and a page of 20 pairs
// stops after its rows. It is partial so that no other statement takes it:
// SQLite reads a partial index only for a statement whose WHERE holds its
// condition as written ("isTopping" = 0 AND "isIngredient" = 0, as the page
// writes it), so every other shop-wide statement keeps its own index and
// the order its ties come in.
#include <string_view>

#include "base/api_error.hpp"
#include "store/db.hpp"
#include "store/derived_structures.hpp"

namespace mirel {

// The page's two conditions as the index holds them.
inline constexpr std::string_view kNotToppingSql = "\"isTopping\" = 0";
inline constexpr std::string_view kNotIngredientSql = "\"isIngredient\" = 0";

inline constexpr std::string_view kListPageIndexSql =
    "CREATE INDEX IF NOT EXISTS \"Products_listPage_shopId_active_groupId_unitId\"\n"
    "  ON \"Products\" (\"shopId\", \"active\", \"groupId\", \"unitId\")\n"
    "  WHERE \"isTopping\" = 0 AND \"isIngredient\" = 0";
// Creates the index when it is missing (the schema sync, after the tables).
Status sync_list_page_index(DbConn& conn);

inline constexpr std::string_view kListPageIndexObjects[] = {"Products_listPage_shopId_active_groupId_unitId"};

// The derived structure of the schema sync (lib/derived_structures.cpp).
inline constexpr DerivedStructure kListPageIndex{"product list page index", DerivedStage::AfterTables,
                                                 sync_list_page_index, kListPageIndexObjects, kListPageIndexObjects};

}  // namespace mirel
