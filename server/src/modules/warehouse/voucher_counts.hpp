#pragma once
// The kept counts of a shop's stock vouchers by type (store/kept_counts.hpp):
// each voucher's code is the count of its type + 1, and a COUNT(*) would
// walk the shop's whole history with every sale.
#include <cstdint>
#include <string_view>

#include "base/api_error.hpp"
#include "store/db.hpp"
#include "store/derived_structures.hpp"

namespace mirel {

// Rebuilds the counts of "WareHouses" by type and (re)creates their triggers.
Status sync_voucher_counts(DbConn& conn);

// The number of "WareHouses" rows of the shop with that type: the same as
// COUNT(*) with shopId = ? AND type = ?, read from the kept counts. Runs in
// the caller's transaction, under the database lock.
Result<std::int64_t> count_vouchers_of_type(DbConn& conn, std::string_view shop_id, std::int64_t type);

inline constexpr std::string_view kVoucherCountObjects[] = {"LocalRowCounts", "count_warehouses_insert",
                                                            "count_warehouses_delete", "count_warehouses_update"};

// The derived structure of the schema sync (lib/derived_structures.cpp).
inline constexpr DerivedStructure kVoucherCounts{"voucher counts", DerivedStage::AfterTables, sync_voucher_counts,
                                                 kVoucherCountObjects, kVoucherCountObjects};

}  // namespace mirel
