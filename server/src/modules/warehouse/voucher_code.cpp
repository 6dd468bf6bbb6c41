#include "modules/warehouse/voucher_code.hpp"

#include <limits>

#include "modules/events/warehouse.hpp"
#include "store/records.hpp"

namespace mirel {

using F = StoreFilter;

Result<std::optional<std::string>> voucher_code_for(DbConn& conn, const std::string& shop_id, std::int64_t type) {
  std::vector<StoreFilter> scope{F::Eq("shopId", shop_id), F::Eq("type", type)};
  if (type != kGoodsIn && type != kGoodsOut) {
    auto count = count_rows_where(conn, "WareHouses", scope);
    if (!count) return fail(count.error());
    return std::optional<std::string>{};
  }
  auto code = next_running_code(conn, "WareHouses", "warehouseCode",
                                type == kGoodsIn ? kGoodsInCodePrefix : kGoodsOutCodePrefix, scope);
  if (!code) return fail(code.error());
  return std::optional<std::string>(std::move(*code));
}

}  // namespace mirel
