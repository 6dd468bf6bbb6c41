/*
 * Numbers new stock vouchers per shop and type, starting from the kept count of that type instead
 * of counting rows. An empty optional means the type has no code; an error means the database work
 * failed.
 */
#include "modules/warehouse/voucher_code.hpp"

#include <limits>

#include "modules/events/warehouse.hpp"
#include "modules/warehouse/voucher_counts.hpp"
#include "store/records.hpp"

namespace mirel {

using F = StoreFilter;

Result<std::optional<std::string>> voucher_code_for(DbConn& conn, const std::string& shop_id, std::int64_t type) {
  if (type != kGoodsIn && type != kGoodsOut) return std::optional<std::string>{};
  // Scope and count must describe the same vouchers, since both feed one number.
  std::vector<StoreFilter> scope{F::Eq("shopId", shop_id), F::Eq("type", type)};
  auto count = count_vouchers_of_type(conn, shop_id, type);
  if (!count) return fail(count.error());
  auto code = next_running_code(conn, "WareHouses", "warehouseCode",
                                type == kGoodsIn ? kGoodsInCodePrefix : kGoodsOutCodePrefix, scope, *count);
  if (!code) return fail(code.error());
  return std::optional<std::string>(std::move(*code));
}

}  // namespace mirel
