#pragma once
// The product lists' kept totals (store/kept_counts.hpp): a shop's active
// products, and the distinct groups among them, counted by triggers, so
// that the first page of the product management list with no filter reads
// its two totals instead of counting (and sorting the group ids of) the
// whole catalogue.
#include <cstdint>
#include <optional>
#include <string_view>

#include "base/api_error.hpp"
#include "store/db.hpp"
#include "store/derived_structures.hpp"
#include "store/sql_conditions.hpp"

namespace mirel {

// Rebuilds both counts and (re)creates their triggers (the schema sync,
// after the tables).
Status sync_product_list_counts(DbConn& conn);

struct ProductListCounts {
  std::int64_t groups = 0;    // COUNT(DISTINCT "groupId")
  std::int64_t products = 0;  // COUNT(*)
};

// The counts of the products under `conditions` when they are the shop's
// and "active" = 1 alone (the entries of product_base_conditions for that
// shop, compared entry by entry), read from the kept counts; std::nullopt
// for any other conditions (the caller counts the rows). Caller's lock.
Result<std::optional<ProductListCounts>> kept_product_list_counts(DbConn& conn, const SqlConditionList& conditions);

inline constexpr std::string_view kProductListCountObjects[] = {"LocalRowCounts",
                                                                "LocalKeyCounts",
                                                                "count_products_insert",
                                                                "count_products_delete",
                                                                "count_products_update",
                                                                "count_product_groups_insert",
                                                                "count_product_groups_delete",
                                                                "count_product_groups_update"};

// The derived structure of the schema sync (lib/derived_structures.cpp).
inline constexpr DerivedStructure kProductListCounts{"product list counts", DerivedStage::AfterTables,
                                                     sync_product_list_counts, kProductListCountObjects,
                                                     kProductListCountObjects};

}  // namespace mirel
