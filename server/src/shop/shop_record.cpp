#include "shop/shop_record.hpp"

#include "store/records.hpp"

namespace mirel {

Result<Json> get_shop_or_not_exist(DbConn& conn, std::string_view shop_id) {
  auto row = select_row_by_pk(conn, "Shops", shop_id);
  if (!row) return fail(row.error());
  if (!*row) return fail_code("NOT_EXIST_SHOP");
  return std::move(**row);
}

Status update_shop_row(DbConn& conn, std::string_view shop_id, const Json& changes) {
  auto changed = update_rows(conn, kShopsTable, changes, {StoreFilter::Eq("shopId", Json(std::string(shop_id)))});
  if (!changed) return fail(changed.error());
  return {};
}

}  // namespace mirel
