/*
 * Rebuilds and reads a shop's voucher counts through one shared descriptor, so both work on the
 * same table and the same grouping column.
 */
#include "modules/warehouse/voucher_counts.hpp"

#include "store/kept_counts.hpp"

namespace mirel {

namespace {

constexpr KeptCount kVouchersByType{"WareHouses", "type", "count_warehouses"};

}  // namespace

Status sync_voucher_counts(DbConn& conn) { return sync_kept_count(conn, kVouchersByType); }

Result<std::int64_t> count_vouchers_of_type(DbConn& conn, std::string_view shop_id, std::int64_t type) {
  return read_kept_count(conn, kVouchersByType, shop_id, type);
}

}  // namespace mirel
