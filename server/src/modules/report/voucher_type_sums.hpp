#pragma once
// The stock vouchers' amounts of a period per type, for the dashboard.
//
// The kept day totals answer a range whose amounts they carry exactly (a
// whole number of 1/4096: store/exact_sum.hpp's whole units, one integer
// per amount in their triggers); a shop whose vouchers are valued at average
// costs has fractions everywhere, and then the statement over the vouchers
// read every wide WareHouses row of the range. Here the range is read
// instead from a covering index of the few
// columns the sums need, and each type's amounts are added exactly
// (store/exact_sum.hpp's ExactSum): whenever the exact sum gives SQLite's
// SUM for certain, that is the statement's answer whatever the order the
// rows were read in, so the index may order them its own way. Any other
// value (an INTEGER or text amount, a tiny or huge REAL, an uncertain sum)
// sends the range to the statement.
//
// The index also holds "action", for the stock movement report and chart
// (stock_movement_sums.hpp), which read it the same way.
//
// The index is partial, on a condition written as no other statement
// states it, so that only the statement that names it and states its
// condition reads it: as a plain index it would cover, and so draw, the
// voucher lists' reads of a range, whose row order must stay theirs.
#include <string>
#include <string_view>
#include <vector>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "store/db.hpp"
#include "store/derived_structures.hpp"

namespace mirel {

inline constexpr std::string_view kVoucherTypeSumsIndexName = "WareHouses_sums_shopId_time_type_netAmount_action";
// The index's declaration without "action" (the stock movement report's
// group), which a database synced before "action" joined may hold: its
// sync drops it.
inline constexpr std::string_view kShortVoucherTypeSumsIndexName = "WareHouses_sums_shopId_time_type_netAmount";
// The index's condition: every voucher of a shop meets it.
inline constexpr std::string_view kVoucherTypeSumsCondition = R"(("shopId" IS NOT NULL) IS TRUE)";

// The rows of `row_sql` (SELECT "type", SUM("netAmount") AS "totalNetAmount"
// FROM "WareHouses" WHERE "shopId" = ? AND "time" >= ? AND "time" <= ?
// GROUP BY "type", bound with the shop and the inclusive range) for its
// integer types, in type order: from the kept day totals, else summed
// exactly from the covering index, else from `row_sql` itself. Under the
// caller's lock; writes nothing; database errors unchanged.
Result<std::vector<Json>> voucher_type_sums(DbConn& conn, const std::string& shop_id, const std::string& start,
                                            const std::string& end, const char* row_sql);

// The exact read of the covering index alone, for the tests and the bench:
// std::nullopt when a value or a sum does not qualify.
Result<std::optional<std::vector<Json>>> voucher_type_sums_from_index(DbConn& conn, const std::string& shop_id,
                                                                      const std::string& start,
                                                                      const std::string& end);

// Creates the index when it is missing, and drops its short declaration;
// run by the schema sync.
Status sync_voucher_type_sums_index(DbConn& conn);

inline constexpr std::string_view kVoucherTypeSumsObjects[] = {kVoucherTypeSumsIndexName,
                                                              kShortVoucherTypeSumsIndexName};
inline constexpr std::string_view kVoucherTypeSumsChecked[] = {kVoucherTypeSumsIndexName};

// The derived structure of the schema sync (lib/derived_structures.cpp).
inline constexpr DerivedStructure kVoucherTypeSumsIndex{"voucher type sums index", DerivedStage::AfterTables,
                                                        sync_voucher_type_sums_index, kVoucherTypeSumsObjects,
                                                        kVoucherTypeSumsChecked};

}  // namespace mirel
